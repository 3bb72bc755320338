#include "core/logo/png_decode.hpp"

#include <spng.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace velquor {
namespace {

// libspng's inflate state, its context and the odd small table.
constexpr std::uint64_t PNG_FIXED_BYTES = 64u << 10;

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

// The whole file is in memory already; ancillary chunks may add at most this much to it.
std::size_t chunk_cache_limit(std::size_t file_bytes) {
    return 2 * file_bytes + (1u << 20);
}

// What libspng keeps of the ancillary chunks it stores: their bytes, and for the ones it inflates
// the text they inflate to (zlib makes at most 1032 bytes of one) in a buffer that doubles as it
// grows. Within the cache limit, which it checks as it goes.
std::uint64_t stored_chunk_bytes(std::string_view bytes) {
    const std::uint64_t cache = chunk_cache_limit(bytes.size());
    std::uint64_t total = 0;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint64_t length = std::uint64_t{static_cast<std::uint8_t>(bytes[at])} << 24 |
                                     std::uint64_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16 |
                                     std::uint64_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8 |
                                     static_cast<std::uint8_t>(bytes[at + 3]);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "tEXt" || type == "eXIf" || type == "sPLT") {
            total += length;
        } else if (type == "zTXt" || type == "iTXt" || type == "iCCP") {
            total += length + 3 * std::min(1032 * length, cache) + (8u << 10);
        }
        at += 12 + static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size()));
    }
    return std::min(total, 3 * cache);
}

std::expected<SpngContext, std::string> open_png(std::string_view bytes, spng_ihdr& ihdr) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) {
        return std::unexpected(std::string("out of memory"));
    }
    spng_set_chunk_limits(ctx.get(), bytes.size(), chunk_cache_limit(bytes.size()));
    int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    if (rc == 0) {
        rc = spng_get_ihdr(ctx.get(), &ihdr);
    }
    if (rc != 0) {
        return std::unexpected(std::string(spng_strerror(rc)));
    }
    return ctx;
}

std::uint32_t samples_per_pixel(const spng_ihdr& ihdr) {
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
    case SPNG_COLOR_TYPE_INDEXED:
        return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default:
        return 3;
    }
}

// Bytes of w × h pixels of bytes_per_pixel each, saturated instead of wrapping.
std::uint64_t pixel_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t bytes_per_pixel) {
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (pixels > std::numeric_limits<std::uint64_t>::max() / bytes_per_pixel) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return pixels * bytes_per_pixel;
}

bool is_grey(const spng_ihdr& ihdr) {
    return ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
           ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
}

// How libspng hands over the samples: 8-bit colour (palettes expanded, alpha left out) and
// low-depth grey come as RGB8 and G8; 16-bit images and grey with alpha come as stored, in host
// order, for the alpha to be dropped here.
int output_format(const spng_ihdr& ihdr) {
    if (ihdr.bit_depth == 16 || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
        return SPNG_FMT_PNG;
    }
    return is_grey(ihdr) ? SPNG_FMT_G8 : SPNG_FMT_RGB8;
}

std::uint32_t output_bytes_per_pixel(const spng_ihdr& ihdr) {
    return output_format(ihdr) == SPNG_FMT_PNG
               ? samples_per_pixel(ihdr) * (ihdr.bit_depth == 16 ? 2 : 1)
               : (is_grey(ihdr) ? 1 : 3);
}

// Fills `samples` as libspng hands them over in `format`, then keeps only the first `kept` of
// every pixel's `stored`, moved to the front in place. Libspng's text on failure.
template <typename Sample>
std::optional<std::string> decode_samples(spng_ctx* ctx, int format, std::size_t size,
                                          std::size_t pixels, int stored, int kept,
                                          std::unique_ptr<Sample[]>& samples) {
    samples = std::make_unique_for_overwrite<Sample[]>(size / sizeof(Sample));
    if (const int rc = spng_decode_image(ctx, samples.get(), size, format, 0); rc != 0) {
        return std::string(spng_strerror(rc));
    }
    if (stored > kept) {
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int c = 0; c < kept; ++c) {
                samples[i * kept + c] = samples[i * stored + c];
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::expected<ImageHeader, std::string> read_png_header(std::string_view bytes) {
    spng_ihdr ihdr{};
    auto ctx = open_png(bytes, ihdr);
    if (!ctx) {
        return std::unexpected(ctx.error());
    }
    const std::uint32_t sample_bytes = ihdr.bit_depth == 16 ? 2 : 1;
    // A palette entry is counted as the RGB triple it stands for.
    const std::uint32_t own_samples =
        ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ? 3 : samples_per_pixel(ihdr);
    const std::uint64_t scanline =
        (std::uint64_t{ihdr.width} * samples_per_pixel(ihdr) * ihdr.bit_depth + 7) / 8 + 1;
    const std::uint64_t output_row = std::uint64_t{ihdr.width} * output_bytes_per_pixel(ihdr);
    ImageHeader header;
    header.width = ihdr.width;
    header.height = ihdr.height;
    header.decoded_bytes = pixel_bytes(ihdr.width, ihdr.height, own_samples * sample_bytes);
    header.channels = is_grey(ihdr) ? 1 : 3;
    header.sample_bytes = static_cast<int>(sample_bytes);
    header.buffer_bytes = pixel_bytes(ihdr.width, ihdr.height, output_bytes_per_pixel(ihdr));
    // Two scanlines, a row for the interlaced passes, and the ancillary chunks.
    header.decoder_working_bytes = 2 * (scanline + 32) + (ihdr.interlace_method ? output_row : 0) +
                                   stored_chunk_bytes(bytes) + PNG_FIXED_BYTES;
    header.decode_samples = pixel_bytes(ihdr.width, ihdr.height, own_samples);
    return header;
}

std::expected<DecodedImage, std::string> decode_png(std::string_view bytes) {
    spng_ihdr ihdr{};
    auto ctx = open_png(bytes, ihdr);
    if (!ctx) {
        return std::unexpected(ctx.error());
    }
    const int format = output_format(ihdr);
    std::size_t size = 0;
    if (const int rc = spng_decoded_image_size(ctx->get(), format, &size); rc != 0) {
        return std::unexpected(std::string(spng_strerror(rc)));
    }
    DecodedImage image{ihdr.width, ihdr.height, is_grey(ihdr) ? 1 : 3, nullptr};
    const std::size_t pixels = std::size_t{ihdr.width} * ihdr.height;
    const int stored = format == SPNG_FMT_PNG ? static_cast<int>(samples_per_pixel(ihdr)) : 0;
    const auto failed = ihdr.bit_depth == 16
                            ? decode_samples(ctx->get(), format, size, pixels, stored,
                                             image.channels, image.wide_pixels)
                            : decode_samples(ctx->get(), format, size, pixels, stored,
                                             image.channels, image.pixels);
    if (failed) {
        return std::unexpected(*failed);
    }
    return image;
}

} // namespace velquor
