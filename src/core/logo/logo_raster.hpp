// The logo as a 1-bit raster from image bytes: decode, Lanczos3 resize, grey, threshold. Framing
// it as a printer command is the job builder's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::uint32_t MAX_LOGO_WIDTH = 576;
inline constexpr std::uint8_t LOGO_THRESHOLD = 128;
// The raster command's height field is 16 bits; a taller logo is refused, not wrapped.
inline constexpr std::uint32_t MAX_LOGO_HEIGHT = 0xffff;

// width_bytes × height bytes, rows from the top; in each byte the most significant bit is the
// leftmost dot. A set bit is a printed dot; the bits beyond the width in a row's last byte are 0.
struct LogoRaster {
    std::uint32_t width_bytes = 0;
    std::uint32_t height = 0;
    std::string bits;
};

// W: the requested width, or MAX_LOGO_WIDTH when none, kept within 1 to MAX_LOGO_WIDTH.
std::uint32_t logo_target_width(std::optional<std::uint32_t> requested);

// H: round(W × (h ÷ w)) in double precision, half away from zero, saturated to 32 bits.
std::uint32_t logo_target_height(std::uint32_t target_width, std::uint32_t source_width,
                                 std::uint32_t source_height);

// The raster of an image at the requested width, or "failed to decode logo image: …".
std::expected<LogoRaster, std::string> logo_raster_from_image(std::string_view image,
                                                              std::optional<std::uint32_t> width);

// From the image's header and markers alone, with no pixel decoded: the most memory that
// logo_raster_from_image holds at once for it beside the image bytes themselves (decoded pixels,
// the decoder's own, the resize buffers, the raster), or the error it gives for an image it
// refuses before decoding.
std::expected<std::uint64_t, std::string> logo_peak_bytes(std::string_view image,
                                                          std::optional<std::uint32_t> width);

} // namespace velquor
