// Fuzzes the logo raster from image bytes (format detection, PNG and JPEG decoding, resize,
// threshold) with the product's limits: no crash, every refusal carries the decode prefix, an
// image refused before decoding is refused in the same words by the memory estimate, and every
// raster is as wide as the requested width, with no dot beyond it.
#include "core/logo/logo_raster.hpp"
#include "fuzz/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the requested width, so that small and default widths both run.
    const std::uint32_t requested = data[0] < 200 ? data[0] : 576;
    const std::string_view image(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto peak = velquor::logo_peak_bytes(image, requested);
    const auto raster = velquor::logo_raster_from_image(image, requested);
    if (!peak) {
        check(!raster && raster.error() == peak.error(), "refused before decoding in one text");
    }
    if (!raster) {
        check(raster.error().starts_with("failed to decode logo image: "), "decode prefix");
        return 0;
    }
    check(peak.has_value(), "a rastered image has a memory estimate");
    check(raster->width_bytes == (velquor::logo_target_width(requested) + 7) / 8,
          "row bytes follow W");
    check(raster->height <= velquor::MAX_LOGO_HEIGHT, "height within the command's field");
    check(raster->bits.size() == std::size_t{raster->width_bytes} * raster->height,
          "raster size matches its rows");
    check(*peak >= raster->bits.size(), "the estimate holds the raster");
    const std::uint32_t W = velquor::logo_target_width(requested);
    if (W % 8 != 0) {
        const auto unused = static_cast<std::uint8_t>(0xff >> (W % 8));
        for (std::size_t row = 0; row < raster->height; ++row) {
            const auto last = static_cast<std::uint8_t>(
                raster->bits[row * raster->width_bytes + raster->width_bytes - 1]);
            check((last & unused) == 0, "no dots beyond the width");
        }
    }
    return 0;
}
