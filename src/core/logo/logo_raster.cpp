#include "core/logo/logo_raster.hpp"

#include "core/escpos.hpp"
#include "core/logo/image_decode.hpp"
#include "core/logo/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace velquor {
namespace {

constexpr std::string_view RASTER_COMMAND{"\x1d\x76\x30\x00", 4};

std::string decode_error(std::string_view text) {
    return "failed to decode logo image: " + std::string(text);
}

void append_u16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// Rec. 709 luma of 8-bit samples, rounded: exact in integers, weights scaled by 10000.
bool is_dot_rgb(const std::uint8_t* p) {
    const std::uint32_t scaled = 2126u * p[0] + 7152u * p[1] + 722u * p[2];
    return (scaled + 5000u) / 10000u < LOGO_THRESHOLD;
}

// Sets the bits of one raster row from a resized row of 1 or 3 channels.
void threshold_row(const std::uint8_t* samples, int channels, std::uint32_t width,
                   char* raster_row) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = samples + std::size_t{x} * channels;
        const bool dot = channels == 1 ? *p < LOGO_THRESHOLD : is_dot_rgb(p);
        if (dot) {
            raster_row[x / 8] = static_cast<char>(raster_row[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

std::expected<std::string, std::string> logo_block(std::string_view image,
                                                   std::optional<std::uint32_t> width) {
    const std::uint32_t W = logo_target_width(width);
    auto header = read_image_header(image);
    if (!header) {
        return std::unexpected(decode_error(header.error()));
    }
    // The pixel bound is reported first; the decoder below checks it before allocating.
    if (header->decoded_bytes <= MAX_DECODED_IMAGE_BYTES) {
        const std::uint32_t H = logo_target_height(W, header->width, header->height);
        if (H > MAX_LOGO_HEIGHT) {
            return std::unexpected(decode_error(
                "the logo would be " + std::to_string(H) + " dots high at " + std::to_string(W) +
                " dots wide (at most " + std::to_string(MAX_LOGO_HEIGHT) + ")"));
        }
    }
    auto decoded = decode_image(image, MAX_DECODED_IMAGE_BYTES);
    if (!decoded) {
        return std::unexpected(decode_error(decoded.error()));
    }
    const std::uint32_t H = logo_target_height(W, decoded->width, decoded->height);
    const std::uint32_t B = (W + 7) / 8;

    std::string block;
    block.reserve(1 + 3 + 4 + 4 + std::size_t{B} * H + 2 + 3);
    block += '\n';
    block += ALIGN_CENTER;
    block += RASTER_COMMAND;
    append_u16(block, B);
    append_u16(block, H);
    const std::size_t raster_at = block.size();
    block.append(std::size_t{B} * H, '\0');
    if (H > 0) {
        Lanczos3Resizer resizer(*decoded, W, H);
        const auto row =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{W} * decoded->channels);
        for (std::uint32_t y = 0; y < H; ++y) {
            resizer.resize_row(y, row.get());
            threshold_row(row.get(), decoded->channels, W, &block[raster_at + std::size_t{y} * B]);
        }
    }
    block += "\n\n";
    block += ALIGN_LEFT;
    return block;
}

} // namespace

std::uint32_t logo_target_width(std::optional<std::uint32_t> requested) {
    return std::clamp<std::uint32_t>(requested.value_or(MAX_LOGO_WIDTH), 1, MAX_LOGO_WIDTH);
}

std::uint32_t logo_target_height(std::uint32_t target_width, std::uint32_t source_width,
                                 std::uint32_t source_height) {
    const double ratio = static_cast<double>(source_height) / static_cast<double>(source_width);
    const double height = std::round(target_width * ratio);
    if (!(height > 0.0)) {
        return 0;
    }
    if (height >= 4294967295.0) {
        return 0xffffffffu;
    }
    return static_cast<std::uint32_t>(height);
}

std::expected<std::string, std::string> logo_block_from_image(std::string_view image,
                                                              std::optional<std::uint32_t> width) {
    // An image within the bounds may still need more memory than the machine has left.
    try {
        return logo_block(image, width);
    } catch (const std::bad_alloc&) {
        return std::unexpected(decode_error("not enough memory to decode the image"));
    }
}

} // namespace velquor
