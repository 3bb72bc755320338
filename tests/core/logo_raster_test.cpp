#include "core/escpos.hpp"
#include "core/logo/image_decode.hpp"
#include "core/logo/jpeg_structure.hpp"
#include "core/logo/lanczos_resize.hpp"
#include "core/logo/logo_raster.hpp"
#include "support/address_space_limit.hpp"
#include "support/hex.hpp"
#include "support/image_fixtures.hpp"
#include "support/jpeg_fixtures.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

namespace velquor {
namespace {

using testing::encode_jpeg;
using testing::encode_png;
using testing::grey_png;
using testing::hex;
using testing::to_hex;

// The raster framed as the job builder frames it, so that its size fields show too.
std::string block_of(std::string_view image, std::optional<std::uint32_t> width) {
    auto raster = logo_raster_from_image(image, width);
    EXPECT_TRUE(raster.has_value()) << raster.error();
    return raster ? build_logo_block(*raster) : "";
}

// The memory estimate's refusal of an image, which logo_raster_from_image refuses the same way.
std::string peak_refusal(std::string_view image, std::optional<std::uint32_t> width) {
    const auto peak = logo_peak_bytes(image, width);
    return peak ? "(an estimate of " + std::to_string(*peak) + " bytes)" : peak.error();
}

// The framing around a raster of B bytes a row and H rows.
std::string framed(std::uint32_t B, std::uint32_t H, std::string_view raster) {
    std::string out = hex("0A 1B 61 01 1D 76 30 00");
    out += static_cast<char>(B);
    out += '\0';
    out += static_cast<char>(H & 0xff);
    out += static_cast<char>(H >> 8);
    out += raster;
    out += hex("0A 0A 1B 61 00");
    return out;
}

TEST(LogoSize, ClampsTheWidthAndRoundsTheHeight) {
    const std::pair<std::optional<std::uint32_t>, std::uint32_t> widths[] = {
        {std::nullopt, 576}, {0, 1}, {1, 1}, {576, 576}, {577, 576}, {100000, 576}};
    for (const auto& [requested, W] : widths) {
        EXPECT_EQ(logo_target_width(requested), W) << requested.value_or(0);
    }
    struct HeightCase {
        std::uint32_t W, w, h, H;
    };
    const HeightCase heights[] = {
        {80, 100, 50, 40}, {2, 4, 1, 1}, // 0.5 rounds away from zero
        {576, 2000, 1, 0}, {576, 1000, 1, 1}, {576, 1, 4294967295u, 4294967295u},
        {576, 3, 1, 192},  {576, 7, 5, 411}, // 411.428…
    };
    for (const auto& c : heights) {
        EXPECT_EQ(logo_target_height(c.W, c.w, c.h), c.H) << c.W << " " << c.w << "x" << c.h;
    }
}

TEST(LogoBlock, FramesTheRasterRowByRowMostSignificantBitLeftmost) {
    // W = 10 keeps the image as it is: dots at x = 0, 3, 8, 9 in row 0 and x = 9 in row 1.
    std::vector<std::uint8_t> px(20, 255);
    px[0] = px[3] = px[8] = px[9] = 0;
    px[19] = 0;
    EXPECT_EQ(to_hex(block_of(grey_png(10, 2, px), 10)), to_hex(framed(2, 2, hex("90 C0 00 40"))));

    // 100 × 50 at 80: H = 40, B = 10, 400 raster bytes.
    const std::string black = block_of(grey_png(100, 50, std::vector<std::uint8_t>(5000, 0)), 80);
    EXPECT_EQ(black, framed(10, 40, std::string(400, '\xff')));

    // The default width: B = 72; a white image prints nothing.
    const std::string white = block_of(grey_png(3, 1, {255, 255, 255}), std::nullopt);
    EXPECT_EQ(white, framed(72, 192, std::string(72 * 192, '\0')));

    // 4 × 1 at 2: H = round(0.5) = 1. 2000 × 1 at 576: H = 0, the block has no raster.
    EXPECT_EQ(block_of(grey_png(4, 1, {0, 0, 0, 0}), 2), framed(1, 1, hex("C0")));
    EXPECT_EQ(to_hex(block_of(grey_png(2000, 1, std::vector<std::uint8_t>(2000, 0)), 576)),
              "0A 1B 61 01 1D 76 30 00 48 00 00 00 0A 0A 1B 61 00");
}

TEST(LogoBlock, ThresholdsTheRoundedRec709Grey) {
    // grey 127 is a dot, 128 is not
    EXPECT_EQ(block_of(grey_png(2, 1, {127, 128}), 2), framed(1, 1, hex("80")));
    // RGB: (13, 163, 113) has luma 127.5 exactly, which rounds to 128: no dot.
    // (12, 162, 112) has 126.5, rounding to 127: a dot. Pure red and blue are dark, green light.
    const std::string rgb =
        encode_png({6,
                    1,
                    SPNG_COLOR_TYPE_TRUECOLOR,
                    8,
                    {13, 163, 113, 12, 162, 112, 255, 0, 0, 0, 255, 0, 0, 0, 255, 127, 127, 127}});
    EXPECT_EQ(to_hex(block_of(rgb, 6)), to_hex(framed(1, 1, hex("6C"))));
}

TEST(LogoBlock, IgnoresTransparencyAndPrintsTheStoredColour) {
    // transparent black, transparent white, opaque black, opaque white
    const std::string rgba =
        encode_png({4,
                    1,
                    SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                    8,
                    {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255}});
    EXPECT_EQ(block_of(rgba, 4), framed(1, 1, hex("A0")));
    const std::string grey_alpha =
        encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {0, 0, 255, 0, 0, 255, 255, 255}});
    EXPECT_EQ(block_of(grey_alpha, 4), framed(1, 1, hex("A0")));
}

// 16-bit samples as a PNG fixture takes them, in host order.
std::vector<std::uint8_t> u16(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> out(values.size() * 2);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

TEST(LogoBlock, DecodesEveryPngLayoutAndJpeg) {
    // Each image is black, white, black, white.
    const std::pair<const char*, std::string> images[] = {
        {"grey 1-bit", encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE, 1, {0x50}})},
        {"grey 16-bit",
         encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE, 16, u16({0, 65535, 0, 65535})})},
        {"grey alpha 16-bit", encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16,
                                          u16({0, 0, 65535, 0, 0, 65535, 65535, 65535})})},
        {"palette",
         encode_png({4, 1, SPNG_COLOR_TYPE_INDEXED, 8, {1, 0, 1, 0}, {255, 255, 255, 0, 0, 0}})},
        {"rgb 16-bit",
         encode_png({4, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16,
                     u16({0, 0, 0, 65535, 65535, 65535, 0, 0, 0, 65535, 65535, 65535})})},
        {"interlaced",
         encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {0, 255, 0, 255}, {}, true})},
    };
    for (const auto& [name, png] : images) {
        EXPECT_EQ(to_hex(block_of(png, 4)), to_hex(framed(1, 1, hex("A0")))) << name;
    }
    // JPEG, grey and colour: the left 8 columns black, the right 8 white.
    std::vector<std::uint8_t> grey(16 * 8), rgb(16 * 8 * 3);
    for (int i = 0; i < 16 * 8; ++i) {
        grey[i] = (i % 16) < 8 ? 0 : 255;
        std::memset(&rgb[3 * i], grey[i], 3);
    }
    const std::string rows = hex("FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00");
    EXPECT_EQ(block_of(encode_jpeg(16, 8, 1, grey), 16), framed(2, 8, rows));
    EXPECT_EQ(block_of(encode_jpeg(16, 8, 3, rgb), 16), framed(2, 8, rows));
    // Progressive ones too, in the scans libjpeg's own progression writes.
    EXPECT_EQ(block_of(encode_jpeg(16, 8, 1, grey, 100, TJFLAG_PROGRESSIVE), 16),
              framed(2, 8, rows));
    EXPECT_EQ(block_of(encode_jpeg(16, 8, 3, rgb, 100, TJFLAG_PROGRESSIVE), 16),
              framed(2, 8, rows));
}

int jpeg_colorspace(const std::string& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = -1;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                        static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                        &colorspace);
    tjDestroy(handle);
    return colorspace;
}

TEST(LogoBlock, ConvertsCmykAndYcckToRgbBeforeTheGrey) {
    // Four 8 × 8 blocks of inks (C, M, Y, K): black ink alone, no ink, magenta, cyan. In RGB they
    // are black, white, (255, 0, 255) of grey 73 and (0, 255, 255) of grey 201: dots in the
    // first and third block only. Read with the wrong polarity, or without the black ink, the
    // pattern changes.
    const std::uint8_t inks[4][4] = {{0, 0, 0, 255}, {0, 0, 0, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    std::vector<std::vector<std::uint8_t>> plain(4), inverted(4);
    std::vector<std::uint8_t> inverted_pixels;
    for (int c = 0; c < 4; ++c) {
        for (const auto& block : inks) {
            plain[c].push_back(block[c]);
            inverted[c].push_back(static_cast<std::uint8_t>(255 - block[c]));
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 4; ++c) {
                inverted_pixels.push_back(inverted[c][x / 8]);
            }
        }
    }
    struct Case {
        const char* name;
        std::string jpeg;
        int colorspace;
    };
    const Case cases[] = {
        {"CMYK as inks", testing::flat_block_jpeg(32, 8, plain), TJCS_CMYK},
        // Photoshop's polarity, which Adobe's marker announces.
        {"CMYK inverted, Adobe's marker", testing::flat_block_jpeg(32, 8, inverted, 0), TJCS_CMYK},
        // libjpeg's own CMYK output: YCCK under Adobe's marker.
        {"YCCK", encode_jpeg(32, 8, 4, inverted_pixels), TJCS_YCCK},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(jpeg_colorspace(c.jpeg), c.colorspace) << c.name;
        std::string rows;
        for (int y = 0; y < 8; ++y) {
            rows += hex("FF 00 FF 00");
        }
        EXPECT_EQ(to_hex(block_of(c.jpeg, 32)), to_hex(framed(4, 8, rows))) << c.name;
    }
}

TEST(LogoBlock, ResizesSixteenBitImagesAtTheirOwnDepth) {
    // Shrunk to 2 × 1 at 16 bits these greys come to 32677 and 32690, which narrow to 127: two
    // dots. Narrowed to 8 bits before the resize, the same pixels give 128 twice: none.
    const std::uint16_t v[4] = {31744, 31487, 37450, 28155};
    const std::pair<const char*, std::string> images[] = {
        {"grey", encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE, 16, u16({v[0], v[1], v[2], v[3]})})},
        {"grey alpha", encode_png({4, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16,
                                   u16({v[0], 0, v[1], 0, v[2], 0, v[3], 0})})},
        {"rgb", encode_png({4, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16,
                            u16({v[0], v[0], v[0], v[1], v[1], v[1], v[2], v[2], v[2], v[3], v[3],
                                 v[3]})})},
        {"rgba", encode_png({4, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16,
                             u16({v[0], v[0], v[0], 9, v[1], v[1], v[1], 9, v[2], v[2], v[2], 9,
                                  v[3], v[3], v[3], 9})})},
    };
    for (const auto& [name, png] : images) {
        EXPECT_EQ(to_hex(block_of(png, 2)), to_hex(framed(1, 1, hex("C0")))) << name;
    }
    // Narrowing rounds to the nearest 8-bit value: green 45850 is 178.40, of grey 127, a dot;
    // 45875 is 178.50, which rounds to 179, of grey 128. Cut to its high byte, 45850 would be 179.
    EXPECT_EQ(
        to_hex(block_of(
            encode_png({2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16, u16({0, 45850, 0, 0, 45875, 0})}), 2)),
        to_hex(framed(1, 1, hex("80"))));
}

TEST(LogoBlock, RefusesWhatItCannotDecode) {
    const std::string png = grey_png(2, 1, {0, 0});
    const std::pair<std::string, std::string_view> cases[] = {
        {"GIF89a\x01\x00\x01\x00", "The image format Gif is not supported"},
        {"BM\x3a\x00\x00\x00", "The image format Bmp is not supported"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "The image format WebP is not supported"},
        {std::string("II*\0", 4), "The image format Tiff is not supported"},
        {std::string("\0\0\1\0\1\0", 6), "The image format Ico is not supported"},
        {"<html>not found</html>", "The image format could not be determined"},
        {"", "The image format could not be determined"},
        {std::string("RIFF\x10\0\0\0WAVE", 12), "The image format could not be determined"},
    };
    for (const auto& [bytes, error] : cases) {
        auto block = logo_raster_from_image(bytes, 8);
        ASSERT_FALSE(block.has_value()) << error;
        EXPECT_EQ(block.error(), "failed to decode logo image: " + std::string(error));
        EXPECT_EQ(peak_refusal(bytes, 8), block.error()) << "refused at the header in one text";
    }
    // Broken PNG and JPEG data carry the decoder's own text; a truncated JPEG is refused rather
    // than printed with made-up rows.
    std::vector<std::uint8_t> noise(64 * 64);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    }
    const std::string jpeg = encode_jpeg(64, 64, 1, noise);
    const std::pair<std::string, std::string_view> broken[] = {
        {png.substr(0, 40), "end of stream"},
        {png.substr(0, 8) + std::string(40, 'x'), "invalid IHDR chunk size"},
        {jpeg.substr(0, jpeg.size() / 2), "Premature end of JPEG file"},
        {jpeg.substr(0, 30), "JPEG datastream contains no image"},
    };
    for (const auto& [bytes, error] : broken) {
        auto block = logo_raster_from_image(bytes, 8);
        ASSERT_FALSE(block.has_value()) << error;
        EXPECT_EQ(block.error(), "failed to decode logo image: " + std::string(error));
    }
    EXPECT_TRUE(logo_raster_from_image(jpeg, 8).has_value());
}

// A PNG whose header claims w × h pixels of 8-bit RGBA, with no image data behind it.
std::string png_claiming(std::uint32_t w, std::uint32_t h) {
    std::string ihdr = "IHDR";
    for (std::uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr += static_cast<char>((v >> shift) & 0xff);
        }
    }
    ihdr += hex("08 06 00 00 00");
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size())));
    std::string png = hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D") + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) {
        png += static_cast<char>((crc >> shift) & 0xff);
    }
    return png;
}

// A JPEG whose frame header is rewritten to claim w × h pixels.
std::string jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    std::string jpeg = encode_jpeg(8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 0));
    const std::size_t sof = jpeg.find("\xff\xc0");
    jpeg[sof + 5] = static_cast<char>(h >> 8);
    jpeg[sof + 6] = static_cast<char>(h & 0xff);
    jpeg[sof + 7] = static_cast<char>(w >> 8);
    jpeg[sof + 8] = static_cast<char>(w & 0xff);
    return jpeg;
}

TEST(LogoBlock, RefusesOversizeImagesBeforeDecodingThem) {
    struct Case {
        std::string image;
        std::uint32_t width;
        std::string_view error;
    };
    const Case cases[] = {
        {png_claiming(12000, 12000), 576,
         "The image is too large to decode: 576000000 bytes of pixels (at most 536870912)"},
        {png_claiming(100000, 100000), 576,
         "The image is too large to decode: 40000000000 bytes of pixels (at most 536870912)"},
        {jpeg_claiming(65000, 65000), 576,
         "The image is too large to decode: 12675000000 bytes of pixels (at most 536870912)"},
        // 1 × 114 at 576 would be 65664 dots high, beyond the 16-bit height field.
        {grey_png(1, 114, std::vector<std::uint8_t>(114, 0)), 576,
         "the logo would be 65664 dots high at 576 dots wide (at most 65535)"},
        {png_claiming(1, 258), 255,
         "the logo would be 65790 dots high at 255 dots wide (at most 65535)"},
    };
    for (const auto& c : cases) {
        auto block = logo_raster_from_image(c.image, c.width);
        ASSERT_FALSE(block.has_value()) << c.error;
        EXPECT_EQ(block.error(), "failed to decode logo image: " + std::string(c.error));
        EXPECT_EQ(peak_refusal(c.image, c.width), block.error()) << c.error;
    }
    // The tallest block the height field holds: 1 × 257 at 255 gives H = 65535.
    const std::string tallest = block_of(grey_png(1, 257, std::vector<std::uint8_t>(257, 0)), 255);
    EXPECT_EQ(to_hex(tallest.substr(8, 4)), "20 00 FF FF");
    EXPECT_EQ(tallest.size(), 17u + 32u * 65535u);
}

TEST(LogoBlock, RefusesJpegsWhoseScansWouldHoldTheDecoder) {
    const auto start = std::chrono::steady_clock::now();
    const std::pair<std::string, std::string_view> cases[] = {
        // Two megabytes that held the decoder for over two minutes.
        {testing::repeated_scan_jpeg(8192, 8192, 20000),
         "The image has too many scans to decode: 20001 (at most 500)"},
        {testing::repeated_scan_jpeg(64, 64, 500),
         "The image has too many scans to decode: 501 (at most 500)"},
        // 2^26 samples a scan: 64 scans are the most.
        {testing::repeated_scan_jpeg(8192, 8192, 64),
         "The image takes too much work to decode: 4362076160 samples over 65 scans (at most "
         "4294967296)"},
    };
    for (const auto& [jpeg, error] : cases) {
        auto block = logo_raster_from_image(jpeg, 576);
        ASSERT_FALSE(block.has_value()) << error;
        EXPECT_EQ(block.error(), "failed to decode logo image: " + std::string(error));
        EXPECT_EQ(peak_refusal(jpeg, 576), block.error()) << error;
    }
    // Refused from the markers, before a single scan is decoded.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // At both bounds the image is taken: mid grey, no dots.
    EXPECT_EQ(block_of(testing::repeated_scan_jpeg(64, 64, 499), 64),
              framed(8, 64, std::string(8 * 64, '\0')));
    EXPECT_TRUE(logo_peak_bytes(testing::repeated_scan_jpeg(8192, 8192, 63), 576).has_value());
}

TEST(JpegStructure, CountsTheScansAndTheSamplesEachCoversAsLibjpegLaysThemOut) {
    std::vector<std::uint8_t> rgb(24 * 24 * 3, 200);
    std::vector<std::uint8_t> grey(20 * 12, 50);
    struct Case {
        const char* name;
        std::string jpeg;
        std::uint32_t scans;
        std::uint64_t samples;
        bool multiple_scans;
    };
    // 24 × 24 at 4:2:0 is 2 × 2 MCUs of 16 × 16: four luma blocks and one of each chroma a MCU
    // in an interleaved scan, 3 × 3 luma and 2 × 2 chroma blocks in a scan of its own.
    const Case cases[] = {
        {"baseline 4:2:0", encode_jpeg(24, 24, 3, rgb, 90, 0, TJSAMP_420), 1, 4 * 6 * 64, false},
        // libjpeg's progression: DC of all three twice, luma AC in four scans, chroma in two each
        {"progressive 4:2:0", encode_jpeg(24, 24, 3, rgb, 90, TJFLAG_PROGRESSIVE, TJSAMP_420), 10,
         2 * 4 * 6 * 64 + 4 * 9 * 64 + 2 * 2 * 4 * 64, true},
        // 20 × 12 grey: 3 × 2 blocks, in six scans
        {"progressive grey", encode_jpeg(20, 12, 1, grey, 90, TJFLAG_PROGRESSIVE), 6, 6 * 6 * 64,
         true},
    };
    for (const auto& c : cases) {
        const JpegStructure s = read_jpeg_structure(c.jpeg);
        EXPECT_EQ(s.scans, c.scans) << c.name;
        EXPECT_EQ(s.scan_samples, c.samples) << c.name;
        EXPECT_EQ(s.multiple_scans, c.multiple_scans) << c.name;
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// A picture with some detail, so that compressed data is not trivially small.
std::vector<std::uint8_t> pattern(std::size_t samples) {
    std::vector<std::uint8_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        out[i] =
            static_cast<std::uint8_t>((((i * 2654435761u) >> 24) & 0x3f) | ((i / 4096 % 4) << 6));
    }
    return out;
}

#endif

TEST(LogoPeakBytes, IsAsMuchMemoryAsRasteringTakes) {
#if !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs a bound on the address space, which the sanitizers' shadow fills";
#else
    const std::pair<const char*, std::string (*)()> images[] = {
        {"baseline RGB JPEG",
         [] {
             return encode_jpeg(2000, 1500, 3, pattern(2000 * 1500 * 3), 90);
         }},
        {"progressive grey JPEG",
         [] {
             return encode_jpeg(2000, 2000, 1, pattern(2000 * 2000), 90, TJFLAG_PROGRESSIVE);
         }},
        {"CMYK JPEG",
         [] {
             const std::vector<std::vector<std::uint8_t>> cmyk(4, pattern(128 * 128));
             return testing::flat_block_jpeg(1024, 1024, cmyk, 0);
         }},
        {"16-bit RGBA PNG",
         [] {
             return encode_png(
                 {800, 600, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, pattern(800 * 600 * 8)});
         }},
        {"interlaced grey alpha PNG",
         [] {
             return encode_png({2000,
                                2000,
                                SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                                8,
                                pattern(2000 * 2000 * 2),
                                {},
                                true});
         }},
        // Mostly raster and resize taps: 576 × 65088 dots.
        {"tall thin PNG",
         [] {
             return grey_png(1, 113, pattern(113));
         }},
    };
    // Each in a fresh child process, for an allocator with nothing kept from before. Exit code 1:
    // the estimate was not enough; 2: the image fits in three quarters of it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [name, make] : images) {
        EXPECT_EXIT(
            {
                testing::map_large_blocks_on_their_own();
                const std::string image = make();
                const std::uint64_t peak = logo_peak_bytes(image, 576).value_or(0);
                {
                    // What the allocator keeps beside what is asked of it.
                    const testing::AddressSpaceLimit limit(peak + (1u << 20));
                    if (!limit.applied() || !logo_raster_from_image(image, 576)) {
                        std::_Exit(1);
                    }
                }
                const testing::AddressSpaceLimit limit(peak * 3 / 4);
                std::_Exit(logo_raster_from_image(image, 576) ? 2 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
#endif
}

TEST(ImageDecode, BoundsTheDecodedSizeInTheImagesOwnLayout) {
    // 10 × 10 RGBA takes 400 bytes decoded, though the logo keeps only RGB.
    const std::string png =
        encode_png({10, 10, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, std::vector<std::uint8_t>(400, 7)});
    EXPECT_TRUE(decode_image(png, 400).has_value());
    auto refused = decode_image(png, 399);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "The image is too large to decode: 400 bytes of pixels (at most 399)");
}

DecodedImage image_of(std::uint32_t w, std::uint32_t h, int channels,
                      const std::vector<std::uint8_t>& samples) {
    DecodedImage image{w, h, channels, std::make_unique<std::uint8_t[]>(samples.size())};
    std::memcpy(image.pixels.get(), samples.data(), samples.size());
    return image;
}

std::vector<std::uint8_t> samples_of(const DecodedImage& image) {
    return {image.pixels.get(),
            image.pixels.get() + std::size_t{image.width} * image.height * image.channels};
}

TEST(Lanczos3, MatchesAnIndependentDoublePrecisionReference) {
    // Expected values from a plain double-precision implementation of the same filter.
    EXPECT_EQ(samples_of(resize_lanczos3(image_of(4, 1, 1, {0, 255, 0, 255}), 2, 1)),
              (std::vector<std::uint8_t>{101, 154}));
    // Enlarging a step edge rings: the overshoot is clamped at both ends.
    EXPECT_EQ(samples_of(resize_lanczos3(image_of(6, 1, 1, {0, 0, 0, 255, 255, 255}), 12, 1)),
              (std::vector<std::uint8_t>{0, 2, 7, 0, 0, 54, 201, 255, 255, 248, 253, 255}));

    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c) {
                rgb.push_back(static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53) % 256));
            }
        }
    }
    const DecodedImage source = image_of(5, 3, 3, rgb);
    EXPECT_EQ(samples_of(resize_lanczos3(source, 3, 2)),
              (std::vector<std::uint8_t>{36, 96, 167, 114, 179, 139, 181, 169, 173, //
                                         178, 151, 113, 98, 113, 85, 117, 119, 119}));
    EXPECT_EQ(
        samples_of(resize_lanczos3(source, 7, 4)),
        (std::vector<std::uint8_t>{
            0,   47,  94,  13,  62,  110, 44,  92,  152, 64,  117, 194, 88,  138, 220, 121, 185,
            250, 140, 219, 255, 39,  89,  176, 53,  129, 219, 99,  182, 184, 150, 203, 71,  177,
            254, 82,  207, 174, 133, 226, 79,  147, 137, 201, 135, 170, 155, 178, 164, 121, 143,
            109, 162, 30,  126, 215, 41,  169, 133, 92,  185, 38,  106, 177, 255, 17,  232, 110,
            32,  166, 0,   74,  0,   39,  116, 0,   63,  142, 51,  108, 173, 62,  141, 192}));
    // The same size is the identity.
    EXPECT_EQ(samples_of(resize_lanczos3(source, 5, 3)), rgb);
}

} // namespace
} // namespace velquor
