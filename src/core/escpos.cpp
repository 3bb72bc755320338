#include "core/escpos.hpp"

#include "core/base64.hpp"
#include "core/logo/logo_raster.hpp"

#include <algorithm>
#include <string>

namespace velquor {
namespace {

// The store command's 16-bit length field counts the content plus its three function bytes.
constexpr std::size_t MAX_QR_CONTENT = 0xffff - 3;

void append_qr_function(std::string& out, std::string_view function) {
    const std::size_t length = function.size();
    out += "\x1d\x28\x6b";
    out.push_back(static_cast<char>(length & 0xff));
    out.push_back(static_cast<char>(length >> 8));
    out += function;
}

} // namespace

std::string build_qr_block(std::string_view content, std::uint8_t module_size) {
    std::string out;
    out.reserve(47 + content.size());
    out += ALIGN_CENTER;
    append_qr_function(out, std::string_view("\x31\x41\x32\x00", 4));
    append_qr_function(out, std::string{'\x31', '\x43', static_cast<char>(module_size)});
    append_qr_function(out, "\x31\x45\x31");
    std::string store = "\x31\x50\x30";
    store += content;
    append_qr_function(out, store);
    append_qr_function(out, "\x31\x51\x30");
    out += ALIGN_LEFT;
    return out;
}

std::expected<std::string, std::string> build_print_job(const PrintRequest& request,
                                                        const std::optional<LogoDownload>& logo) {
    std::string job;
    if (request.drawer) {
        job += DRAWER_PULSE;
    }
    if (request.logo) {
        if (!logo) {
            return std::unexpected("failed to download logo (" + *request.logo + "): not fetched");
        }
        if (!*logo) {
            return std::unexpected(logo->error());
        }
        auto block = logo_block_from_image(**logo, request.logo_width);
        if (!block) {
            return std::unexpected(std::move(block.error()));
        }
        job += *block;
    }
    if (request.base64) {
        auto bytes = decode_base64(*request.base64);
        if (!bytes) {
            return std::unexpected("invalid base64: " + bytes.error());
        }
        job += *bytes;
    }
    if (request.data) {
        job += *request.data;
    } else if (request.text) {
        job += *request.text;
    }
    if (request.qr) {
        if (request.qr->size() > MAX_QR_CONTENT) {
            return std::unexpected("qr data too long: " + std::to_string(request.qr->size()) +
                                   " bytes (at most " + std::to_string(MAX_QR_CONTENT) + ")");
        }
        const std::uint8_t size = request.qr_size.value_or(DEFAULT_QR_SIZE);
        job += build_qr_block(*request.qr, std::clamp<std::uint8_t>(size, 1, MAX_QR_SIZE));
    }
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
