#include "core/logo/jpeg_decode.hpp"

#include "core/logo/jpeg_structure.hpp"

#include <turbojpeg.h>

namespace velquor {
namespace {

// libjpeg's tables, its state and TurboJPEG's own.
constexpr std::uint64_t JPEG_FIXED_BYTES = 256u << 10;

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

const unsigned char* data_of(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

std::expected<OpenJpeg, std::string> open_jpeg(std::string_view bytes) {
    OpenJpeg jpeg{TjHandle(tjInitDecompress())};
    if (!jpeg.handle) {
        return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    }
    int subsampling = 0;
    if (tjDecompressHeader3(jpeg.handle.get(), data_of(bytes),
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

bool is_cmyk(const OpenJpeg& jpeg) {
    return jpeg.colorspace == TJCS_CMYK || jpeg.colorspace == TJCS_YCCK;
}

// TurboJPEG's output: grey as grey, CMYK and YCCK (which libjpeg turns into CMYK) as CMYK,
// everything else as RGB.
int pixel_format(const OpenJpeg& jpeg) {
    return jpeg.colorspace == TJCS_GRAY ? TJPF_GRAY : is_cmyk(jpeg) ? TJPF_CMYK : TJPF_RGB;
}

// a × b / 255, rounded.
std::uint8_t scale(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// Each colour is what its ink leaves of white, times what the black ink leaves. The samples are
// ink amounts, or what the inks leave (255 is no ink) where Adobe's marker says they are stored
// inverted, as Photoshop writes them. In place: RGB triples from the front of the CMYK quadruples.
void cmyk_to_rgb(std::uint8_t* samples, std::size_t pixels, bool inverted) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t left[4];
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t v = samples[4 * i + c];
            left[c] = inverted ? v : static_cast<std::uint8_t>(255 - v);
        }
        for (int c = 0; c < 3; ++c) {
            samples[3 * i + c] = scale(left[c], left[3]);
        }
    }
}

} // namespace

std::expected<ImageHeader, std::string> read_jpeg_header(std::string_view bytes) {
    auto jpeg = open_jpeg(bytes);
    if (!jpeg) {
        return std::unexpected(jpeg.error());
    }
    const JpegStructure s = read_jpeg_structure(bytes);
    const auto w = static_cast<std::uint32_t>(jpeg->width);
    const auto h = static_cast<std::uint32_t>(jpeg->height);
    const std::uint32_t output_samples = tjPixelSize[pixel_format(*jpeg)];
    // Upsampling and colour conversion work on a few MCU rows at a time, a few bytes a sample.
    const std::uint64_t padded_width = div_up(w, 8 * s.max_h_samples) * 8 * s.max_h_samples;
    const std::uint64_t rows = padded_width * s.components * s.max_v_samples * 8 * 4;
    ImageHeader header;
    header.width = w;
    header.height = h;
    header.decoded_bytes = std::uint64_t{w} * h * output_samples;
    header.channels = jpeg->colorspace == TJCS_GRAY ? 1 : 3;
    header.buffer_bytes = header.decoded_bytes;
    // TurboJPEG's row pointers beside libjpeg's own.
    header.decoder_working_bytes =
        s.coefficient_bytes + rows + std::uint64_t{h} * sizeof(void*) + JPEG_FIXED_BYTES;
    header.scans = s.scans;
    header.decode_samples = s.scan_samples;
    return header;
}

std::expected<DecodedImage, std::string> decode_jpeg(std::string_view bytes) {
    auto jpeg = open_jpeg(bytes);
    if (!jpeg) {
        return std::unexpected(jpeg.error());
    }
    const auto w = static_cast<std::uint32_t>(jpeg->width);
    const auto h = static_cast<std::uint32_t>(jpeg->height);
    const int format = pixel_format(*jpeg);
    const std::size_t pixels = std::size_t{w} * h;
    DecodedImage image{
        w, h, format == TJPF_GRAY ? 1 : 3,
        std::make_unique_for_overwrite<std::uint8_t[]>(pixels * tjPixelSize[format])};
    // libjpeg only warns about truncated or corrupt data and fills in the rest, which would print
    // a garbled logo (and spends the time of a full decode on a few bytes): refuse it instead.
    // Its own scan limit stays on behind the count of scans made before.
    if (tjDecompress2(jpeg->handle.get(), data_of(bytes), static_cast<unsigned long>(bytes.size()),
                      image.pixels.get(), jpeg->width, 0, jpeg->height, format,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        return std::unexpected(std::string(tjGetErrorStr2(jpeg->handle.get())));
    }
    if (format == TJPF_CMYK) {
        cmyk_to_rgb(image.pixels.get(), pixels, read_jpeg_structure(bytes).adobe);
    }
    return image;
}

} // namespace velquor
