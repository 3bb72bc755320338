// The ESC/POS commands the program sends, by name, and the job builder that puts a PrintRequest's
// blocks into one byte job in their fixed order.
#pragma once

#include "core/logo/logo_raster.hpp"
#include "core/print_request.hpp"

#include <cstddef>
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

// GS v 0 with m = 0: a raster bit image at normal scale; width_bytes × height bytes follow.
std::string raster_bit_image(std::uint32_t width_bytes, std::uint32_t height);

// The QR code functions of GS ( k (cn 49).
// Function 165: model 2.
std::string qr_select_model_2();
// Function 167: the module size in dots.
std::string qr_module_size(std::uint8_t size);
// Function 169: error correction level M.
std::string qr_error_correction_m();
// Function 180: store the symbol's data, m = 48; `content_bytes` of content follow, at most
// 65532 (the length field counts them with the function's three bytes).
std::string qr_store(std::size_t content_bytes);
// Function 181: print the stored symbol, m = 48.
std::string qr_print_stored();

// The QR block: 47 bytes plus the content. The caller keeps the content within the length field.
std::string build_qr_block(std::string_view content, std::uint8_t module_size);

// The logo block: the raster centred on a line of its own, two line feeds after it.
std::string build_logo_block(const LogoRaster& raster);

// The job bytes in their fixed block order, or the first error text. `logo` is what became of
// the request's logo, fetched and rastered by the caller (its raster, or the failure's text) and
// given whenever the request names one: the builder itself does no I/O.
std::expected<std::string, std::string>
build_print_job(const PrintRequest& request,
                const std::optional<std::expected<LogoRaster, std::string>>& logo);

} // namespace velquor
