#include "core/logo/image_decode.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>
#include <limits>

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

// Bytes of w × h pixels of bytes_per_pixel each, saturated instead of wrapping.
std::uint64_t pixel_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t bytes_per_pixel) {
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (pixels > std::numeric_limits<std::uint64_t>::max() / bytes_per_pixel) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return pixels * bytes_per_pixel;
}

// ---- PNG ----

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

std::expected<SpngContext, std::string> open_png(std::string_view bytes, spng_ihdr& ihdr) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) {
        return std::unexpected(std::string("out of memory"));
    }
    // The whole file is in memory already; bound what ancillary chunks may add to it.
    spng_set_chunk_limits(ctx.get(), bytes.size(), 2 * bytes.size() + (1u << 20));
    int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    if (rc == 0) {
        rc = spng_get_ihdr(ctx.get(), &ihdr);
    }
    if (rc != 0) {
        return std::unexpected(std::string(spng_strerror(rc)));
    }
    return ctx;
}

std::uint32_t png_bytes_per_pixel(const spng_ihdr& ihdr) {
    const std::uint32_t sample = ihdr.bit_depth == 16 ? 2 : 1;
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        return sample;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2 * sample;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4 * sample;
    default: // truecolour, and palette entries expanded to RGB
        return 3 * sample;
    }
}

std::expected<DecodedImage, std::string> decode_png(std::string_view bytes) {
    spng_ihdr ihdr{};
    auto ctx = open_png(bytes, ihdr);
    if (!ctx) {
        return std::unexpected(ctx.error());
    }
    const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                      ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    // Grey images keep one channel. libspng expands only low-depth grey to G8; the other grey
    // layouts are decoded as stored and narrowed here, in place.
    const bool expand_grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8;
    const int format = !grey ? SPNG_FMT_RGB8 : expand_grey ? SPNG_FMT_G8 : SPNG_FMT_PNG;

    std::size_t size = 0;
    int rc = spng_decoded_image_size(ctx->get(), format, &size);
    if (rc != 0) {
        return std::unexpected(std::string(spng_strerror(rc)));
    }
    DecodedImage image{ihdr.width, ihdr.height, grey ? 1 : 3,
                       std::make_unique_for_overwrite<std::uint8_t[]>(size)};
    rc = spng_decode_image(ctx->get(), image.pixels.get(), size, format, 0);
    if (rc != 0) {
        return std::unexpected(std::string(spng_strerror(rc)));
    }
    if (grey && !expand_grey) {
        // Samples are host-endian; keep the grey sample's high byte, drop alpha.
        const std::size_t step = size / (std::size_t{ihdr.width} * ihdr.height);
        std::uint8_t* p = image.pixels.get();
        const std::size_t count = std::size_t{ihdr.width} * ihdr.height;
        for (std::size_t i = 0; i < count; ++i) {
            if (ihdr.bit_depth == 16) {
                std::uint16_t sample;
                std::memcpy(&sample, p + i * step, 2);
                p[i] = static_cast<std::uint8_t>(sample >> 8);
            } else {
                p[i] = p[i * step];
            }
        }
    }
    return image;
}

// ---- JPEG ----

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct OpenJpeg {
    TjHandle handle;
    int width = 0;
    int height = 0;
    int colorspace = 0;
};

std::expected<OpenJpeg, std::string> open_jpeg(std::string_view bytes) {
    OpenJpeg jpeg{TjHandle(tjInitDecompress())};
    if (!jpeg.handle) {
        return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    }
    int subsampling = 0;
    if (tjDecompressHeader3(jpeg.handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &jpeg.width, &jpeg.height,
                            &subsampling, &jpeg.colorspace) != 0) {
        return std::unexpected(std::string(tjGetErrorStr2(jpeg.handle.get())));
    }
    // A stream of tables alone passes the header read with a size of 0 × 0.
    if (jpeg.width <= 0 || jpeg.height <= 0) {
        return std::unexpected(std::string("JPEG datastream contains no image"));
    }
    return jpeg;
}

std::uint32_t jpeg_bytes_per_pixel(const OpenJpeg& jpeg) {
    switch (jpeg.colorspace) {
    case TJCS_GRAY:
        return 1;
    case TJCS_CMYK:
    case TJCS_YCCK:
        return 4;
    default:
        return 3;
    }
}

std::expected<DecodedImage, std::string> decode_jpeg(std::string_view bytes) {
    auto jpeg = open_jpeg(bytes);
    if (!jpeg) {
        return std::unexpected(jpeg.error());
    }
    const auto w = static_cast<std::uint32_t>(jpeg->width);
    const auto h = static_cast<std::uint32_t>(jpeg->height);
    const bool grey = jpeg->colorspace == TJCS_GRAY;
    DecodedImage image{w, h, grey ? 1 : 3,
                       std::make_unique_for_overwrite<std::uint8_t[]>(
                           static_cast<std::size_t>(pixel_bytes(w, h, grey ? 1 : 3)))};
    // libjpeg only warns about truncated or corrupt data and fills in the rest, which would print
    // a garbled logo (and spends the time of a full decode on a few bytes): refuse it instead.
    if (tjDecompress2(jpeg->handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned long>(bytes.size()), image.pixels.get(), jpeg->width, 0,
                      jpeg->height, grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING) != 0) {
        return std::unexpected(std::string(tjGetErrorStr2(jpeg->handle.get())));
    }
    return image;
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
        spng_ihdr ihdr{};
        auto ctx = open_png(bytes, ihdr);
        if (!ctx) {
            return std::unexpected(ctx.error());
        }
        return ImageHeader{ihdr.width, ihdr.height,
                           pixel_bytes(ihdr.width, ihdr.height, png_bytes_per_pixel(ihdr))};
    }
    if (format == "Jpeg") {
        auto jpeg = open_jpeg(bytes);
        if (!jpeg) {
            return std::unexpected(jpeg.error());
        }
        const auto w = static_cast<std::uint32_t>(jpeg->width);
        const auto h = static_cast<std::uint32_t>(jpeg->height);
        return ImageHeader{w, h, pixel_bytes(w, h, jpeg_bytes_per_pixel(*jpeg))};
    }
    if (format.empty()) {
        return std::unexpected(std::string("The image format could not be determined"));
    }
    return std::unexpected(unsupported(format));
}

std::expected<DecodedImage, std::string> decode_image(std::string_view bytes,
                                                      std::uint64_t max_decoded_bytes) {
    auto header = read_image_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    if (header->decoded_bytes > max_decoded_bytes) {
        return std::unexpected(
            "The image is too large to decode: " + std::to_string(header->decoded_bytes) +
            " bytes of pixels (at most " + std::to_string(max_decoded_bytes) + ")");
    }
    return image_format_name(bytes) == "Png" ? decode_png(bytes) : decode_jpeg(bytes);
}

} // namespace velquor
