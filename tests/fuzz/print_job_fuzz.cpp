// Fuzzes the whole job from body to ESC/POS bytes: the request reader, then the builder with the
// logo the handler would have fetched and rastered (fixture PNG or JPEG bytes, bytes that are no
// image, or a failed download). No crash; a failure is one of the builder's texts; a job is its
// blocks in their order, each framed by its own header: drawer pulse, logo raster, Base64 bytes,
// text, QR code, line feeds, form feed, cut.
#include "core/base64.hpp"
#include "core/escpos.hpp"
#include "core/logo/logo_raster.hpp"
#include "core/print_request.hpp"
#include "fuzz/fuzz_check.hpp"
#include "support/image_fixtures.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using velquor::fuzz::check;

// What a logo download gives: the body, or the download's error text.
using Fetched = std::expected<std::string, std::string>;

const std::array<Fetched, 4>& logos() {
    static const std::array<Fetched, 4> fetched = [] {
        std::vector<std::uint8_t> grey(12 * 5);
        std::vector<std::uint8_t> rgb(9 * 7 * 3);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            grey[i] = static_cast<std::uint8_t>(i * 37);
        }
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = static_cast<std::uint8_t>(i * 91);
        }
        return std::array<Fetched, 4>{
            velquor::testing::grey_png(12, 5, grey),
            velquor::testing::encode_jpeg(9, 7, 3, rgb),
            std::string("GIF89a\x01\x00\x01\x00"),
            Fetched(std::unexpect, "failed to download logo (http://127.0.0.1:9/l.png): "
                                   "http://127.0.0.1:9/l.png: Connection Failed: "
                                   "Could not connect to server"),
        };
    }();
    return fetched;
}

std::size_t field16(std::string_view bytes, std::size_t at) {
    return std::uint8_t(bytes[at]) | std::size_t(std::uint8_t(bytes[at + 1])) << 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto& logo_choice = logos()[data[0] % logos().size()];
    const auto request = velquor::read_print_request(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!request) {
        return 0;
    }
    // Fetched and rastered only for a request that names a logo, as the handler does.
    std::optional<std::expected<velquor::LogoRaster, std::string>> logo;
    if (request->logo) {
        logo = logo_choice ? velquor::logo_raster_from_image(*logo_choice, request->logo_width)
                           : std::unexpected(logo_choice.error());
    }
    const auto job = velquor::build_print_job(*request, logo);
    if (!job) {
        const std::string& e = job.error();
        check(e.starts_with("invalid base64: ") || e.starts_with("failed to decode logo image: ") ||
                  e.starts_with("qr data too long: ") || (logo && !*logo && e == logo->error()),
              "a failure is one of the builder's texts");
        return 0;
    }
    const std::string_view j = *job;
    std::size_t at = 0;
    const auto take = [&](std::string_view expected, const char* what) {
        check(at <= j.size() && j.substr(at, expected.size()) == expected, what);
        at += expected.size();
    };
    if (request->drawer) {
        take(velquor::DRAWER_PULSE, "the drawer pulse comes first");
    }
    if (request->logo) {
        check(logo && *logo, "a logo block only from fetched bytes");
        take(std::string_view("\n\x1b\x61\x01\x1d\x76\x30\x00", 8), "the logo's raster command");
        check(j.size() >= at + 4, "the raster's size fields");
        const std::size_t row_bytes = field16(j, at);
        const std::size_t rows = field16(j, at + 2);
        check(row_bytes == (velquor::logo_target_width(request->logo_width) + 7) / 8,
              "raster rows as wide as the logo width");
        at += 4 + row_bytes * rows;
        take(std::string_view("\n\n\x1b\x61\x00", 5), "the logo block's end");
    }
    if (request->base64) {
        const auto bytes = velquor::decode_base64(*request->base64);
        check(bytes.has_value(), "Base64 bytes only when they decode");
        take(*bytes, "the Base64 bytes");
    }
    if (request->data) {
        take(*request->data, "data, whatever text says");
    } else if (request->text) {
        take(*request->text, "text when there is no data");
    }
    if (request->qr) {
        const std::size_t qr_at = at;
        take(velquor::ALIGN_CENTER, "the QR block is centred");
        at = qr_at + 3 + 9 + 8 + 8; // past the model, module size and error correction
        take(std::string_view("\x1d\x28\x6b", 3), "the QR store command");
        check(j.size() >= at + 2 && field16(j, at) == request->qr->size() + 3,
              "the store length counts the content");
        at += 2;
        take(std::string_view("\x31\x50\x30", 3), "store function");
        take(*request->qr, "the QR content");
        at += 8; // print
        take(velquor::ALIGN_LEFT, "the QR block ends aligned left");
    }
    take(std::string(request->feed, '\n'), "the line feeds");
    if (request->formfeed) {
        take("\f", "the form feed");
    }
    if (request->cut) {
        take(velquor::PAPER_CUT, "the cut comes last");
    }
    check(at == j.size(), "nothing else in the job");
    return 0;
}
