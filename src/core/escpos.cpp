/*
 * Builds ESC/POS byte sequences. Small helpers assemble the GS ( k QR functions and the raster
 * image header. build_print_job joins a request's parts into one job in a fixed order: drawer
 * pulse, logo, decoded Base64, raw data or else text, QR code, line feeds, form feed, cut. The
 * first problem found (a missing or failed logo, bad Base64 or QR content that is too long) ends
 * the job with an error text and no bytes.
 */
#include "core/escpos.hpp"

#include "core/base64.hpp"

#include <algorithm>
#include <string>

namespace velquor {
namespace {

// The store command's 16-bit length field counts the content plus its three function bytes.
constexpr std::size_t MAX_QR_CONTENT = 0xffff - 3;

// Little-endian, low byte first: 300 gives 0x2C then 0x01. Bits above 16 are dropped.
void append_u16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// GS ( k with the parameter length, cn 49 and the function's own bytes; `extra` more bytes
// follow the command and are counted in its length.
std::string qr_function(std::string_view function, std::size_t extra = 0) {
    std::string out = "\x1d\x28\x6b";
    // The length counts cn, the function bytes and the extra content: storing 100 bytes gives 1 +
    // 2 + 100 = 103.
    append_u16(out, 1 + function.size() + extra);
    out += '\x31';
    out += function;
    return out;
}

} // namespace

std::string raster_bit_image(std::uint32_t width_bytes, std::uint32_t height) {
    std::string out{"\x1d\x76\x30\x00", 4};
    append_u16(out, width_bytes);
    append_u16(out, height);
    return out;
}

std::string qr_select_model_2() {
    return qr_function(std::string_view("\x41\x32\x00", 3));
}

std::string qr_module_size(std::uint8_t size) {
    return qr_function(std::string{'\x43', static_cast<char>(size)});
}

std::string qr_error_correction_m() {
    return qr_function("\x45\x31");
}

std::string qr_store(std::size_t content_bytes) {
    return qr_function("\x50\x30", content_bytes);
}

std::string qr_print_stored() {
    return qr_function("\x51\x30");
}

std::string build_qr_block(std::string_view content, std::uint8_t module_size) {
    std::string out;
    // 47 is the fixed part: 3 bytes of ALIGN_CENTER, then 9 for the model (6 header bytes plus 3
    // function bytes), 8 each for module size, error correction, store and print, and 3 bytes of
    // ALIGN_LEFT.
    out.reserve(47 + content.size());
    out += ALIGN_CENTER;
    out += qr_select_model_2();
    out += qr_module_size(module_size);
    out += qr_error_correction_m();
    out += qr_store(content.size());
    out += content;
    out += qr_print_stored();
    out += ALIGN_LEFT;
    return out;
}

std::string build_logo_block(const LogoRaster& raster) {
    std::string out;
    // One newline, 3 alignment bytes, the 8-byte raster header, the bits, two newlines and 3 more
    // alignment bytes.
    out.reserve(1 + 3 + 8 + raster.bits.size() + 2 + 3);
    out += '\n';
    out += ALIGN_CENTER;
    out += raster_bit_image(raster.width_bytes, raster.height);
    out += raster.bits;
    out += "\n\n";
    out += ALIGN_LEFT;
    return out;
}

std::expected<std::string, std::string>
build_print_job(const PrintRequest& request,
                const std::optional<std::expected<LogoRaster, std::string>>& logo) {
    std::string job;
    if (request.drawer) {
        job += DRAWER_PULSE;
    }
    if (request.logo) {
        // A request that names a logo but comes without a logo result is refused, and the error
        // names the logo.
        if (!logo) {
            return std::unexpected("no raster was made of the logo (" + *request.logo + ")");
        }
        if (!*logo) {
            return std::unexpected(logo->error());
        }
        job += build_logo_block(**logo);
    }
    if (request.base64) {
        auto bytes = decode_base64(*request.base64);
        if (!bytes) {
            return std::unexpected("invalid base64: " + bytes.error());
        }
        job += *bytes;
    }
    // data takes precedence over text: when both are set, text is left out.
    if (request.data) {
        job += *request.data;
    } else if (request.text) {
        job += *request.text;
    }
    if (request.qr) {
        // MAX_QR_CONTENT keeps the store function's 16-bit length field from overflowing: 65532
        // bytes give 1 + 2 + 65532 = 65535.
        if (request.qr->size() > MAX_QR_CONTENT) {
            return std::unexpected("qr data too long: " + std::to_string(request.qr->size()) +
                                   " bytes (at most " + std::to_string(MAX_QR_CONTENT) + ")");
        }
        const std::uint8_t size = request.qr_size.value_or(DEFAULT_QR_SIZE);
        // Sizes out of range are pulled into range rather than refused: 0 prints at 1 and 40 at
        // 16.
        job += build_qr_block(*request.qr, std::clamp<std::uint8_t>(size, 1, MAX_QR_SIZE));
    }
    // Adds feed line feeds after the QR code, before the optional form feed and cut.
    job.append(request.feed, '\n');
    if (request.formfeed) {
        job += '\f';
    }
    if (request.cut) {
        job += PAPER_CUT;
    }
    return job;
}

} // namespace velquor
