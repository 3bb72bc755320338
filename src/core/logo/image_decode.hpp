// Decoding of a logo image from memory: the format found from the leading bytes, PNG and JPEG
// decoded to 8-bit grey or RGB, and a bound on the decoded size checked before any pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::size_t MAX_DECODED_IMAGE_BYTES = 512u << 20;

struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The size of the decoded pixels in the image's own layout (alpha and 16-bit samples count).
    std::uint64_t decoded_bytes = 0;
};

// 8-bit samples, row after row, `channels` of them per pixel: 1 (grey) or 3 (R, G, B).
// Alpha is not kept: the logo prints the stored colour whatever its transparency.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

// The format's name ("Png", "Jpeg", "Gif", …) from the leading bytes, or empty when none matches.
std::string_view image_format_name(std::string_view bytes);

// The image library's texts: "The image format could not be determined",
// "The image format {} is not supported", or the decoder's own.
std::expected<ImageHeader, std::string> read_image_header(std::string_view bytes);

// Refuses an image whose decoded pixels would take more than max_decoded_bytes.
std::expected<DecodedImage, std::string>
decode_image(std::string_view bytes, std::uint64_t max_decoded_bytes = MAX_DECODED_IMAGE_BYTES);

} // namespace velquor
