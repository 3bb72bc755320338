#include "core/escpos.hpp"
#include "support/hex.hpp"
#include "support/image_fixtures.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using testing::hex;
using testing::to_hex;

std::string job_of(const PrintRequest& request) {
    auto job = build_print_job(request, std::nullopt);
    EXPECT_TRUE(job.has_value()) << job.error();
    return job.value_or("");
}

TEST(EscposConstants, HaveTheirCommandBytes) {
    EXPECT_EQ(to_hex(DRAWER_PULSE), "1B 70 00 19 FA");
    EXPECT_EQ(to_hex(ALIGN_CENTER), "1B 61 01");
    EXPECT_EQ(to_hex(ALIGN_LEFT), "1B 61 00");
    EXPECT_EQ(to_hex(PAPER_CUT), "1D 56 41 03");
}

TEST(QrBlock, FramesContentWithItsLengthAndModuleSize) {
    EXPECT_EQ(to_hex(build_qr_block("abc", 6)), "1B 61 01 "
                                                "1D 28 6B 04 00 31 41 32 00 "
                                                "1D 28 6B 03 00 31 43 06 "
                                                "1D 28 6B 03 00 31 45 31 "
                                                "1D 28 6B 06 00 31 50 30 61 62 63 "
                                                "1D 28 6B 03 00 31 51 30 "
                                                "1B 61 00");
    EXPECT_EQ(to_hex(build_qr_block("", 1)), "1B 61 01 "
                                             "1D 28 6B 04 00 31 41 32 00 "
                                             "1D 28 6B 03 00 31 43 01 "
                                             "1D 28 6B 03 00 31 45 31 "
                                             "1D 28 6B 03 00 31 50 30 "
                                             "1D 28 6B 03 00 31 51 30 "
                                             "1B 61 00");
    // The length field's high byte, and the largest content it can describe.
    const std::string long_content(300, 'q');
    const std::string block = build_qr_block(long_content, 6);
    ASSERT_EQ(block.size(), 47 + long_content.size());
    EXPECT_EQ(to_hex(block.substr(28, 8)), "1D 28 6B 2F 01 31 50 30");
    const std::string largest(65532, 'q');
    EXPECT_EQ(to_hex(build_qr_block(largest, 6).substr(28, 8)), "1D 28 6B FF FF 31 50 30");
}

// Designated initializers would trip -Wmissing-field-initializers under g++ 12.
using Fill = void (*)(PrintRequest&);

PrintRequest request_with(Fill fill) {
    PrintRequest request;
    fill(request);
    return request;
}

struct JobCase {
    const char* name;
    Fill fill;
    std::string bytes;
};

TEST(PrintJob, BuildsOnlyWhatTheRequestAsksFor) {
    const JobCase cases[] = {
        {"defaults", [](PrintRequest&) {}, ""},
        {"drawer", [](PrintRequest& r) { r.drawer = true; }, hex("1B 70 00 19 FA")},
        {"feed, formfeed, cut",
         [](PrintRequest& r) {
             r.feed = 3;
             r.formfeed = true;
             r.cut = true;
         },
         hex("0A 0A 0A 0C 1D 56 41 03")},
        {"feed 255", [](PrintRequest& r) { r.feed = 255; }, std::string(255, '\n')},
        {"text", [](PrintRequest& r) { r.text = "x"; }, "x"},
        {"empty data hides text",
         [](PrintRequest& r) {
             r.data = "";
             r.text = "x";
         },
         ""},
        {"data wins over text",
         [](PrintRequest& r) {
             r.data = "d\x1b";
             r.text = "x";
         },
         hex("64 1B")},
        {"base64", [](PrintRequest& r) { r.base64 = " AAH/\n"; }, hex("00 01 FF")},
        {"empty base64", [](PrintRequest& r) { r.base64 = ""; }, ""},
        {"base64 before text",
         [](PrintRequest& r) {
             r.data = "T";
             r.base64 = "Qg==";
         },
         "BT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(job_of(request_with(c.fill))), to_hex(c.bytes)) << c.name;
    }
}

TEST(PrintJob, ClampsTheQrModuleSize) {
    const std::pair<std::optional<std::uint8_t>, std::uint8_t> sizes[] = {
        {std::nullopt, 6}, {0, 1}, {1, 1}, {16, 16}, {17, 16}, {200, 16}, {255, 16}};
    for (const auto& [requested, sent] : sizes) {
        PrintRequest request;
        request.qr = "abc";
        request.qr_size = requested;
        EXPECT_EQ(job_of(request), build_qr_block("abc", sent)) << int(requested.value_or(99));
    }
}

TEST(PrintJob, PutsEveryBlockInItsFixedOrder) {
    PrintRequest request;
    request.printer = "P";
    request.data = "D";
    request.text = "T";
    request.base64 = "Qg==";
    request.cut = true;
    request.drawer = true;
    request.feed = 2;
    request.formfeed = true;
    request.qr = "q";
    request.qr_size = 3;
    EXPECT_EQ(to_hex(job_of(request)), "1B 70 00 19 FA "
                                       "42 44 "
                                       "1B 61 01 "
                                       "1D 28 6B 04 00 31 41 32 00 "
                                       "1D 28 6B 03 00 31 43 03 "
                                       "1D 28 6B 03 00 31 45 31 "
                                       "1D 28 6B 04 00 31 50 30 71 "
                                       "1D 28 6B 03 00 31 51 30 "
                                       "1B 61 00 "
                                       "0A 0A 0C 1D 56 41 03");
}

TEST(PrintJob, RefusesWhatItCannotEncode) {
    const std::pair<Fill, std::string_view> cases[] = {
        {[](PrintRequest& r) { r.base64 = "Zg"; }, "invalid base64: Invalid padding"},
        {[](PrintRequest& r) { r.base64 = "Zm9v\nYmFy"; },
         "invalid base64: Invalid symbol 10, offset 4."},
        {[](PrintRequest& r) { r.base64 = "QR=="; },
         "invalid base64: Invalid last symbol 82, offset 1."},
        // Beyond the store command's 16-bit length field the content would wrap around.
        {[](PrintRequest& r) { r.qr = std::string(65533, 'q'); },
         "qr data too long: 65533 bytes (at most 65532)"},
        {[](PrintRequest& r) {
             r.drawer = true;
             r.base64 = "!";
             r.qr = std::string(70000, 'q');
         },
         "invalid base64: Invalid symbol 33, offset 0."},
    };
    for (const auto& [fill, error] : cases) {
        auto job = build_print_job(request_with(fill), std::nullopt);
        ASSERT_FALSE(job.has_value());
        EXPECT_EQ(job.error(), error);
    }
    PrintRequest largest;
    largest.qr = std::string(65532, 'q');
    EXPECT_EQ(job_of(largest).size(), 47u + 65532u);
}

// What the caller makes of a logo: the raster of the fetched bytes at the request's width.
std::expected<LogoRaster, std::string> rastered(std::string_view image,
                                                const PrintRequest& request) {
    return logo_raster_from_image(image, request.logo_width);
}

TEST(PrintJob, PutsTheFetchedLogoInItsPlaceAndItsFailureFirst) {
    // Two pixels, black then white, drawn 2 dots wide.
    const std::string logo = testing::grey_png(2, 1, {0, 255});
    PrintRequest request;
    request.printer = "P";
    request.drawer = true;
    request.logo = "http://logo.test/logo.png";
    request.logo_width = 2;
    request.base64 = "Qg==";
    request.text = "T";
    request.qr = "q";
    request.qr_size = 200;
    request.feed = 1;
    request.formfeed = true;
    request.cut = true;
    auto job = build_print_job(request, rastered(logo, request));
    ASSERT_TRUE(job.has_value()) << job.error();
    EXPECT_EQ(to_hex(*job), "1B 70 00 19 FA "
                            "0A 1B 61 01 1D 76 30 00 01 00 01 00 80 0A 0A 1B 61 00 "
                            "42 54 "
                            "1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 10 "
                            "1D 28 6B 03 00 31 45 31 1D 28 6B 04 00 31 50 30 71 "
                            "1D 28 6B 03 00 31 51 30 1B 61 00 "
                            "0A 0C 1D 56 41 03");

    // The logo's failure comes first and ends the building.
    request.base64 = "!";
    const std::string download_error = "failed to download logo (u): status code 404";
    job = build_print_job(request, std::unexpected(download_error));
    ASSERT_FALSE(job.has_value());
    EXPECT_EQ(job.error(), download_error);
    job = build_print_job(request, rastered("not an image", request));
    ASSERT_FALSE(job.has_value());
    EXPECT_EQ(job.error(), "failed to decode logo image: The image format could not be determined");
    // Without a logo in the request the fetched bytes are not looked at.
    request.logo.reset();
    request.base64 = "Qg==";
    job = build_print_job(request, rastered("not an image", request));
    ASSERT_TRUE(job.has_value()) << job.error();
    EXPECT_EQ(to_hex(*job).substr(0, 20), "1B 70 00 19 FA 42 54");
}

} // namespace
} // namespace velquor
