#include "core/logo/image_decode.hpp"

#include "core/logo/jpeg_decode.hpp"
#include "core/logo/png_decode.hpp"

#include <array>

namespace velquor {
namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view format;
};

constexpr std::array<Signature, 22> SIGNATURES{{
    {0, {"\x89PNG\r\n\x1a\n", 8}, "Png"},
    {0, {"\xff\xd8\xff", 3}, "Jpeg"},
    {0, "GIF87a", "Gif"},
    {0, "GIF89a", "Gif"},
    {8, "WEBP", "WebP"},
    {0, {"II*\0", 4}, "Tiff"},
    {0, {"MM\0*", 4}, "Tiff"},
    {0, "DDS ", "Dds"},
    {0, "BM", "Bmp"},
    {0, {"\0\0\1\0", 4}, "Ico"},
    {0, "#?RADIANCE", "Hdr"},
    {0, "P1", "Pnm"},
    {0, "P2", "Pnm"},
    {0, "P3", "Pnm"},
    {0, "P4", "Pnm"},
    {0, "P5", "Pnm"},
    {0, "P6", "Pnm"},
    {0, "P7", "Pnm"},
    {0, "farbfeld", "Farbfeld"},
    {4, "ftypavif", "Avif"},
    {0, {"\x76\x2f\x31\x01", 4}, "OpenExr"},
    {0, "qoif", "Qoi"},
}};

std::string unsupported(std::string_view format) {
    return "The image format " + std::string(format) + " is not supported";
}

} // namespace

std::string_view image_format_name(std::string_view bytes) {
    for (const Signature& s : SIGNATURES) {
        if (bytes.size() >= s.offset + s.bytes.size() &&
            bytes.substr(s.offset, s.bytes.size()) == s.bytes &&
            (s.format != "WebP" || bytes.starts_with("RIFF"))) {
            return s.format;
        }
    }
    return {};
}

std::expected<ImageHeader, std::string> read_image_header(std::string_view bytes) {
    const std::string_view format = image_format_name(bytes);
    if (format == "Png") {
        return read_png_header(bytes);
    }
    if (format == "Jpeg") {
        return read_jpeg_header(bytes);
    }
    if (format.empty()) {
        return std::unexpected(std::string("The image format could not be determined"));
    }
    return std::unexpected(unsupported(format));
}

std::optional<std::string> decoded_size_refusal(const ImageHeader& header,
                                                std::uint64_t max_decoded_bytes) {
    if (header.decoded_bytes <= max_decoded_bytes) {
        return std::nullopt;
    }
    return "The image is too large to decode: " + std::to_string(header.decoded_bytes) +
           " bytes of pixels (at most " + std::to_string(max_decoded_bytes) + ")";
}

std::optional<std::string> decode_work_refusal(const ImageHeader& header) {
    if (header.scans > MAX_JPEG_SCANS) {
        return "The image has too many scans to decode: " + std::to_string(header.scans) +
               " (at most " + std::to_string(MAX_JPEG_SCANS) + ")";
    }
    if (header.decode_samples > MAX_DECODE_SAMPLES) {
        return "The image takes too much work to decode: " + std::to_string(header.decode_samples) +
               " samples over " + std::to_string(header.scans) + " scans (at most " +
               std::to_string(MAX_DECODE_SAMPLES) + ")";
    }
    return std::nullopt;
}

std::expected<DecodedImage, std::string> decode_image(std::string_view bytes,
                                                      std::uint64_t max_decoded_bytes) {
    auto header = read_image_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    if (auto refusal = decoded_size_refusal(*header, max_decoded_bytes)) {
        return std::unexpected(std::move(*refusal));
    }
    if (auto refusal = decode_work_refusal(*header)) {
        return std::unexpected(std::move(*refusal));
    }
    return decode_admitted_image(bytes);
}

std::expected<DecodedImage, std::string> decode_admitted_image(std::string_view bytes) {
    return image_format_name(bytes) == "Png" ? decode_png(bytes) : decode_jpeg(bytes);
}

} // namespace velquor
