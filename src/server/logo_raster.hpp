// The logo block: download, decode, Lanczos3 resize, grey, threshold, framed as one GS v 0.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::uint32_t MAX_LOGO_WIDTH = 576;
inline constexpr std::uint8_t LOGO_THRESHOLD = 128;

std::expected<std::string, std::string> build_logo_block(std::string_view url,
                                                         std::optional<std::uint32_t> width);

} // namespace velquor
