#include "core/logo/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace velquor {
namespace {

constexpr double LANCZOS_RADIUS = 3.0;

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double a = std::numbers::pi * x;
    return std::sin(a) / a;
}

double lanczos3(double x) {
    return std::abs(x) < LANCZOS_RADIUS ? sinc(x) * sinc(x / LANCZOS_RADIUS) : 0.0;
}

double scale_of(std::uint32_t source_size, std::uint32_t target_size) {
    return std::max(static_cast<double>(source_size) / target_size, 1.0);
}

// Weights kept per target sample: the widened support on both sides, and two for the ends.
std::size_t taps_stride(double scale) {
    return static_cast<std::size_t>(std::ceil(2.0 * LANCZOS_RADIUS * scale)) + 2;
}

template <typename Sample> Sample round_sample(float v) {
    constexpr float top = std::numeric_limits<Sample>::max();
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= top - 0.5f) {
        return std::numeric_limits<Sample>::max();
    }
    return static_cast<Sample>(v + 0.5f);
}

// One target row from the column sums of its source rows, C channels per pixel.
template <int C, typename Sample>
void horizontal_pass(const FilterTaps& taps, const float* sums, std::uint32_t width, Sample* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float* w = &taps.weights[x * taps.stride];
        const float* in = sums + std::size_t{taps.first[x]} * C;
        float acc[C] = {};
        for (std::uint32_t k = 0; k < taps.count[x]; ++k) {
            for (int c = 0; c < C; ++c) {
                acc[c] += w[k] * in[k * C + c];
            }
        }
        for (int c = 0; c < C; ++c) {
            out[x * C + c] = round_sample<Sample>(acc[c]);
        }
    }
}

template <typename Sample>
void resize_all(const Sample* samples, const DecodedImage& source, Sample* out,
                std::uint32_t target_width, std::uint32_t target_height) {
    Lanczos3Resizer<Sample> resizer(samples, source.width, source.height, source.channels,
                                    target_width, target_height);
    const std::size_t row = std::size_t{target_width} * source.channels;
    for (std::uint32_t y = 0; y < target_height; ++y) {
        resizer.resize_row(y, out + y * row);
    }
}

} // namespace

FilterTaps lanczos3_taps(std::uint32_t source_size, std::uint32_t target_size) {
    FilterTaps taps;
    const double ratio = static_cast<double>(source_size) / target_size;
    const double scale = scale_of(source_size, target_size);
    const double support = LANCZOS_RADIUS * scale;
    taps.stride = taps_stride(scale);
    taps.first.resize(target_size);
    taps.count.resize(target_size);
    taps.weights.assign(taps.stride * target_size, 0.0f);

    std::vector<double> w(taps.stride);
    for (std::uint32_t o = 0; o < target_size; ++o) {
        const double center = (o + 0.5) * ratio;
        const auto lo = static_cast<std::int64_t>(
            std::clamp(std::floor(center - support), 0.0, source_size - 1.0));
        const auto hi = static_cast<std::int64_t>(
            std::clamp(std::ceil(center + support), lo + 1.0, double(source_size)));
        double sum = 0.0;
        std::size_t n = 0;
        for (std::int64_t i = lo; i < hi && n < taps.stride; ++i, ++n) {
            w[n] = lanczos3((i + 0.5 - center) / scale);
            sum += w[n];
        }
        // Drop the zero weights at both ends: they only cost time.
        std::size_t begin = 0;
        while (begin + 1 < n && w[begin] == 0.0) {
            ++begin;
        }
        while (n > begin + 1 && w[n - 1] == 0.0) {
            --n;
        }
        taps.first[o] = static_cast<std::uint32_t>(lo + static_cast<std::int64_t>(begin));
        taps.count[o] = static_cast<std::uint32_t>(n - begin);
        float* out = &taps.weights[o * taps.stride];
        for (std::size_t k = begin; k < n; ++k) {
            out[k - begin] = static_cast<float>(sum != 0.0 ? w[k] / sum : 0.0);
        }
    }
    return taps;
}

template <typename Sample>
Lanczos3Resizer<Sample>::Lanczos3Resizer(const Sample* samples, std::uint32_t width,
                                         std::uint32_t height, int channels,
                                         std::uint32_t target_width, std::uint32_t target_height)
    : samples_(samples), channels_(channels), target_width_(target_width),
      vertical_(lanczos3_taps(height, target_height)),
      horizontal_(lanczos3_taps(width, target_width)), column_sums_(std::size_t{width} * channels) {
}

template <typename Sample> void Lanczos3Resizer<Sample>::resize_row(std::uint32_t y, Sample* out) {
    const std::size_t n = column_sums_.size();
    const float* w = &vertical_.weights[y * vertical_.stride];
    const Sample* row = samples_ + std::size_t{vertical_.first[y]} * n;
    float* sums = column_sums_.data();
    for (std::size_t i = 0; i < n; ++i) {
        sums[i] = w[0] * row[i];
    }
    for (std::uint32_t k = 1; k < vertical_.count[y]; ++k) {
        row += n;
        const float wk = w[k];
        for (std::size_t i = 0; i < n; ++i) {
            sums[i] += wk * row[i];
        }
    }
    if (channels_ == 1) {
        horizontal_pass<1>(horizontal_, sums, target_width_, out);
    } else {
        horizontal_pass<3>(horizontal_, sums, target_width_, out);
    }
}

template class Lanczos3Resizer<std::uint8_t>;
template class Lanczos3Resizer<std::uint16_t>;

std::uint64_t lanczos3_resizer_bytes(std::uint32_t width, std::uint32_t height, int channels,
                                     int sample_bytes, std::uint32_t target_width,
                                     std::uint32_t target_height) {
    const auto taps = [](std::uint32_t source_size, std::uint32_t target_size) {
        const std::size_t stride = taps_stride(scale_of(source_size, target_size));
        // first and count per target sample, the weights, and the weights' working copy
        return std::uint64_t{target_size} * (2 * sizeof(std::uint32_t) + stride * sizeof(float)) +
               stride * sizeof(double);
    };
    return taps(height, target_height) + taps(width, target_width) +
           std::uint64_t{width} * channels * sizeof(float) +
           std::uint64_t{target_width} * channels * sample_bytes;
}

DecodedImage resize_lanczos3(const DecodedImage& source, std::uint32_t target_width,
                             std::uint32_t target_height) {
    const std::size_t samples = std::size_t{target_width} * target_height * source.channels;
    DecodedImage out{target_width, target_height, source.channels, nullptr};
    if (source.wide_pixels) {
        out.wide_pixels = std::make_unique_for_overwrite<std::uint16_t[]>(samples);
    } else {
        out.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(samples);
    }
    if (samples == 0) {
        return out;
    }
    if (source.wide_pixels) {
        resize_all(source.wide_pixels.get(), source, out.wide_pixels.get(), target_width,
                   target_height);
    } else {
        resize_all(source.pixels.get(), source, out.pixels.get(), target_width, target_height);
    }
    return out;
}

} // namespace velquor
