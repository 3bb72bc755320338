// Decoding of a logo image from memory: the format found from the leading bytes, PNG and JPEG
// decoded to grey or RGB at the image's own depth, and the bounds on its size and on the work of
// decoding it, checked from its header before any pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::size_t MAX_DECODED_IMAGE_BYTES = 512u << 20;
// libjpeg-turbo's own limit on progressive scans, fifty times the ten that libjpeg's
// progression writes. Each scan has a cost of its own however small the image.
inline constexpr std::uint32_t MAX_JPEG_SCANS = 500;
// The samples one decode may visit: every scan of a JPEG visits all the samples of its
// components, even a scan of a few bytes. Eight passes over the largest image the size bound lets
// in; libjpeg's progression takes five to six.
inline constexpr std::uint64_t MAX_DECODE_SAMPLES = std::uint64_t{8} * MAX_DECODED_IMAGE_BYTES;

struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The size of the decoded pixels in the image's own layout (alpha and 16-bit samples count).
    std::uint64_t decoded_bytes = 0;
    // What the decoded image keeps: 1 (grey) or 3 (R, G, B) channels of 1 or 2 bytes.
    int channels = 0;
    int sample_bytes = 1;
    // The decoded image's buffer as the decoder fills it, and what the decoder holds beside it
    // while it runs.
    std::uint64_t buffer_bytes = 0;
    std::uint64_t decoder_working_bytes = 0;
    // A JPEG's scans (0 for a PNG), and the samples the whole decode visits.
    std::uint32_t scans = 0;
    std::uint64_t decode_samples = 0;
};

// Samples row after row, `channels` of them per pixel: 1 (grey) or 3 (R, G, B). An 8-bit image
// has `pixels`, a 16-bit one `wide_pixels`, in the image's own range. Alpha is not kept: the logo
// prints the stored colour whatever its transparency.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::unique_ptr<std::uint16_t[]> wide_pixels = nullptr;
};

// The format's name ("Png", "Jpeg", "Gif", …) from the leading bytes, or empty when none matches.
std::string_view image_format_name(std::string_view bytes);

// The image library's texts: "The image format could not be determined",
// "The image format {} is not supported", or the decoder's own.
std::expected<ImageHeader, std::string> read_image_header(std::string_view bytes);

// The refusal of an image whose decoded pixels would take more than max_decoded_bytes.
std::optional<std::string> decoded_size_refusal(const ImageHeader& header,
                                                std::uint64_t max_decoded_bytes);

// The refusal of an image beyond MAX_JPEG_SCANS or MAX_DECODE_SAMPLES.
std::optional<std::string> decode_work_refusal(const ImageHeader& header);

// Reads the header, refuses what the bounds refuse, then decodes.
std::expected<DecodedImage, std::string>
decode_image(std::string_view bytes, std::uint64_t max_decoded_bytes = MAX_DECODED_IMAGE_BYTES);

// Decodes an image whose header the caller has read and held against the bounds already.
std::expected<DecodedImage, std::string> decode_admitted_image(std::string_view bytes);

} // namespace velquor
