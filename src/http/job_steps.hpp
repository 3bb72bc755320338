// The steps of a print job that the logo library, the job builder and the printer output carry
// out, each called from this one place: the logo's raster and the memory rastering takes, the
// job built around the rastered logo, and the job on its way to the printer.
#pragma once

#include "core/logo/logo_raster.hpp"
#include "core/print_request.hpp"
#include "http/connection_set.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// The logo rastered for its job, or the text of its download's or decoder's failure.
using PreparedLogo = std::expected<LogoRaster, std::string>;

// The most memory rastering the image at the requested width holds beside the image, from its
// header alone, or the decoder's failure text ("failed to decode logo image: …").
std::expected<std::uint64_t, std::string> raster_bytes(std::string_view image,
                                                       std::optional<std::uint32_t> width);

// The image's raster at the requested width, or the decoder's failure text.
PreparedLogo raster_logo(std::string_view image, std::optional<std::uint32_t> width);

// The job's bytes in their fixed block order with the rastered logo in its place, or the first
// failure text. The builder does no I/O and decodes nothing.
std::expected<std::string, std::string> build_job(const PrintRequest& request,
                                                  const std::optional<PreparedLogo>& logo);

// Hands the job to the printer or port; the failure text of printer output. The thread that
// sends it shares the job, and `held` counts its bytes until that share goes, after the call
// when the time bound has passed.
std::expected<void, std::string> print_job(std::string_view printer, std::string job,
                                           HeldBytes held);

} // namespace velquor
