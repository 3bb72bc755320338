// The logo block from image bytes: decode, Lanczos3 resize, grey, threshold, framed as one GS v 0.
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

// W: the requested width, or MAX_LOGO_WIDTH when none, kept within 1 to MAX_LOGO_WIDTH.
std::uint32_t logo_target_width(std::optional<std::uint32_t> requested);

// H: round(W × (h ÷ w)) in double precision, half away from zero, saturated to 32 bits.
std::uint32_t logo_target_height(std::uint32_t target_width, std::uint32_t source_width,
                                 std::uint32_t source_height);

// The logo block for an image at the requested width, or "failed to decode logo image: …".
std::expected<std::string, std::string> logo_block_from_image(std::string_view image,
                                                              std::optional<std::uint32_t> width);

} // namespace velquor
