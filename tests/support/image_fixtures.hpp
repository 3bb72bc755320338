// Small PNG and JPEG images made by the tests themselves.
#pragma once

#include <spng.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquor::testing {

struct PngImage {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    int bit_depth = 8;
    std::vector<std::uint8_t> samples;      // as stored; 16-bit samples host-endian
    std::vector<std::uint8_t> palette = {}; // R G B triples for indexed images
    bool interlaced = false;
};

inline std::string encode_png(const PngImage& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{image.width,
                   image.height,
                   static_cast<std::uint8_t>(image.bit_depth),
                   static_cast<std::uint8_t>(image.color_type),
                   0,
                   0,
                   static_cast<std::uint8_t>(image.interlaced ? SPNG_INTERLACE_ADAM7 : 0)};
    spng_set_ihdr(ctx, &ihdr);
    if (!image.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(image.palette.size() / 3);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
            plte.entries[i] = {image.palette[3 * i], image.palette[3 * i + 1],
                               image.palette[3 * i + 2], 255};
        }
        spng_set_plte(ctx, &plte);
    }
    int rc = spng_encode_image(ctx, image.samples.data(), image.samples.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    void* buffer = rc == 0 ? spng_get_png_buffer(ctx, &size, &rc) : nullptr;
    spng_ctx_free(ctx);
    if (rc != 0 || !buffer) {
        throw std::runtime_error(std::string("spng: ") + spng_strerror(rc));
    }
    std::string png(static_cast<const char*>(buffer), size);
    std::free(buffer);
    return png;
}

// An 8-bit grey PNG of one row per entry of `rows`.
inline std::string grey_png(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& samples) {
    return encode_png({width, height, SPNG_COLOR_TYPE_GRAYSCALE, 8, samples});
}

// A JPEG of 8-bit samples, 1 (grey), 3 (RGB) or 4 (CMYK, which TurboJPEG writes as YCCK with
// Adobe's marker) per pixel, colour without chroma subsampling unless told. `flags` are
// TurboJPEG's (TJFLAG_PROGRESSIVE, …).
inline std::string encode_jpeg(int width, int height, int channels,
                               const std::vector<std::uint8_t>& samples, int quality = 100,
                               int flags = 0, int subsampling = TJSAMP_444) {
    const int format = channels == 1 ? TJPF_GRAY : channels == 3 ? TJPF_RGB : TJPF_CMYK;
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, samples.data(), width, 0, height, format, &buffer, &size,
                               channels == 1 ? TJSAMP_GRAY : subsampling, quality, flags);
    std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(buffer), size) : "";
    tjFree(buffer);
    tjDestroy(handle);
    if (rc != 0) {
        throw std::runtime_error("turbojpeg could not encode the fixture");
    }
    return jpeg;
}

} // namespace velquor::testing
