// Turns a PrintRequest into one ESC/POS byte job; the command bytes shared with the test print.
#pragma once

#include "core/print_request.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view DRAWER_PULSE{"\x1b\x70\x00\x19\xfa", 5};
inline constexpr std::string_view ALIGN_CENTER{"\x1b\x61\x01", 3};
inline constexpr std::string_view ALIGN_LEFT{"\x1b\x61\x00", 3};
inline constexpr std::string_view PAPER_CUT{"\x1d\x56\x41\x03", 4};
inline constexpr std::uint8_t DEFAULT_QR_SIZE = 6;
inline constexpr std::uint8_t MAX_QR_SIZE = 16;

// The QR block: 47 bytes plus the content. The caller keeps the content within the length field.
std::string build_qr_block(std::string_view content, std::uint8_t module_size);

// What the request's logo URL gave: the image bytes, or the download's error text.
using LogoDownload = std::expected<std::string, std::string>;

// The job bytes in their fixed block order, or the first error text. `logo` is what the
// request's logo URL gave, fetched by the caller: the builder itself does no I/O.
std::expected<std::string, std::string> build_print_job(const PrintRequest& request,
                                                        const std::optional<LogoDownload>& logo);

} // namespace velquor
