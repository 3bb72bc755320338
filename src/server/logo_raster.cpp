#include "logo_raster.hpp"

#include <string>

namespace velquor {

std::expected<std::string, std::string> build_logo_block(std::string_view url,
                                                         std::optional<std::uint32_t>) {
    return std::unexpected("failed to download logo (" + std::string(url) +
                           "): logo download is not available yet");
}

} // namespace velquor
