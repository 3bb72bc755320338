// Exact Lanczos3 resampling of 8-bit and 16-bit images: a vertical pass, then a horizontal one,
// every channel filtered on its own, results rounded and clamped to the sample's range. Works one
// output row at a time.
#pragma once

#include "core/logo/image_decode.hpp"

#include <cstdint>
#include <vector>

namespace velquor {

// The source samples each target sample is made of, with their normalised weights.
struct FilterTaps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights; // `stride` per target sample, the unused ones zero
    std::size_t stride = 0;
};

// The Lanczos3 kernel, its support widened by the scale factor when shrinking.
FilterTaps lanczos3_taps(std::uint32_t source_size, std::uint32_t target_size);

// Sample is std::uint8_t or std::uint16_t.
template <typename Sample> class Lanczos3Resizer {
public:
    // Both target sizes at least 1. The samples must outlive the resizer.
    Lanczos3Resizer(const Sample* samples, std::uint32_t width, std::uint32_t height, int channels,
                    std::uint32_t target_width, std::uint32_t target_height);

    // Writes target row y: target_width × channels samples.
    void resize_row(std::uint32_t y, Sample* out);

private:
    const Sample* samples_;
    int channels_;
    std::uint32_t target_width_;
    FilterTaps vertical_;
    FilterTaps horizontal_;
    std::vector<float> column_sums_;
};

// What a resizer for these sizes holds: its taps, its column sums and one target row.
std::uint64_t lanczos3_resizer_bytes(std::uint32_t width, std::uint32_t height, int channels,
                                     int sample_bytes, std::uint32_t target_width,
                                     std::uint32_t target_height);

// The whole resized image, at the source's depth; target sizes may be 0.
DecodedImage resize_lanczos3(const DecodedImage& source, std::uint32_t target_width,
                             std::uint32_t target_height);

} // namespace velquor
