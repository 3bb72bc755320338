#include "core/logo/logo_raster.hpp"

#include "core/logo/image_decode.hpp"
#include "core/logo/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace velquor {
namespace {

std::string decode_error(std::string_view text) {
    return "failed to decode logo image: " + std::string(text);
}

// An image that passed every check made before decoding, with the logo's size.
struct LogoPlan {
    ImageHeader header;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t width_bytes = 0;
};

std::expected<LogoPlan, std::string> plan_logo(std::string_view image,
                                               std::optional<std::uint32_t> width) {
    const std::uint32_t W = logo_target_width(width);
    auto header = read_image_header(image);
    if (!header) {
        return std::unexpected(decode_error(header.error()));
    }
    if (auto refusal = decoded_size_refusal(*header, MAX_DECODED_IMAGE_BYTES)) {
        return std::unexpected(decode_error(*refusal));
    }
    const std::uint32_t H = logo_target_height(W, header->width, header->height);
    if (H > MAX_LOGO_HEIGHT) {
        return std::unexpected(decode_error(
            "the logo would be " + std::to_string(H) + " dots high at " + std::to_string(W) +
            " dots wide (at most " + std::to_string(MAX_LOGO_HEIGHT) + ")"));
    }
    if (auto refusal = decode_work_refusal(*header)) {
        return std::unexpected(decode_error(*refusal));
    }
    return LogoPlan{*header, W, H, (W + 7) / 8};
}

// 16-bit samples narrow to the nearest 8-bit value: round(v × 255 / 65535).
std::uint8_t to_8bit(std::uint16_t v) {
    return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}
std::uint8_t to_8bit(std::uint8_t v) {
    return v;
}

// Rec. 709 luma of 8-bit samples, rounded: exact in integers, weights scaled by 10000.
bool is_dot_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t scaled = 2126u * r + 7152u * g + 722u * b;
    return (scaled + 5000u) / 10000u < LOGO_THRESHOLD;
}

// Sets the bits of one raster row from a resized row of 1 or 3 channels, each narrowed to 8 bits
// before the grey is taken.
template <typename Sample>
void threshold_row(const Sample* samples, int channels, std::uint32_t width, char* raster_row) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const Sample* p = samples + std::size_t{x} * channels;
        const bool dot = channels == 1 ? to_8bit(p[0]) < LOGO_THRESHOLD
                                       : is_dot_rgb(to_8bit(p[0]), to_8bit(p[1]), to_8bit(p[2]));
        if (dot) {
            raster_row[x / 8] = static_cast<char>(raster_row[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

// The image is resized at its own depth, row by row, and each row thresholded at once.
template <typename Sample>
void fill_raster(const Sample* samples, const DecodedImage& image, const LogoPlan& plan,
                 LogoRaster& raster) {
    Lanczos3Resizer<Sample> resizer(samples, image.width, image.height, image.channels, plan.width,
                                    plan.height);
    const auto row =
        std::make_unique_for_overwrite<Sample[]>(std::size_t{plan.width} * image.channels);
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        resizer.resize_row(y, row.get());
        threshold_row(row.get(), image.channels, plan.width,
                      &raster.bits[std::size_t{y} * plan.width_bytes]);
    }
}

std::expected<LogoRaster, std::string> logo_raster(std::string_view image,
                                                   std::optional<std::uint32_t> width) {
    auto plan = plan_logo(image, width);
    if (!plan) {
        return std::unexpected(std::move(plan.error()));
    }
    // The plan has read the header and held it against every bound.
    auto decoded = decode_admitted_image(image);
    if (!decoded) {
        return std::unexpected(decode_error(decoded.error()));
    }
    LogoRaster raster{plan->width_bytes, plan->height,
                      std::string(std::size_t{plan->width_bytes} * plan->height, '\0')};
    if (plan->height > 0) {
        if (decoded->wide_pixels) {
            fill_raster(decoded->wide_pixels.get(), *decoded, *plan, raster);
        } else {
            fill_raster(decoded->pixels.get(), *decoded, *plan, raster);
        }
    }
    return raster;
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

std::expected<LogoRaster, std::string> logo_raster_from_image(std::string_view image,
                                                              std::optional<std::uint32_t> width) {
    // An image within the bounds may still need more memory than the machine has left.
    try {
        return logo_raster(image, width);
    } catch (const std::bad_alloc&) {
        return std::unexpected(decode_error("not enough memory to decode the image"));
    }
}

std::expected<std::uint64_t, std::string> logo_peak_bytes(std::string_view image,
                                                          std::optional<std::uint32_t> width) {
    auto plan = plan_logo(image, width);
    if (!plan) {
        return std::unexpected(std::move(plan.error()));
    }
    const ImageHeader& h = plan->header;
    // The decoder lets go of its own memory before the raster and the resizer are made.
    const std::uint64_t raster = std::uint64_t{plan->width_bytes} * plan->height;
    const std::uint64_t resizer =
        plan->height == 0 ? 0
                          : lanczos3_resizer_bytes(h.width, h.height, h.channels, h.sample_bytes,
                                                   plan->width, plan->height);
    return h.buffer_bytes + std::max(h.decoder_working_bytes, resizer + raster);
}

} // namespace velquor
