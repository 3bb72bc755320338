// A JSON print job: the record and its strict reader (object or array form).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

struct PrintRequest {
    std::optional<std::string> printer;
    std::optional<std::string> data;
    std::optional<std::string> text;
    std::optional<std::string> base64;
    bool cut = false;
    bool drawer = false;
    std::uint8_t feed = 0;
    bool formfeed = false;
    std::optional<std::string> qr;
    std::optional<std::uint8_t> qr_size;
    std::optional<std::string> logo;
    std::optional<std::uint32_t> logo_width;

    bool operator==(const PrintRequest&) const = default;
};

// Reads the whole body as one JSON text; the error text ends with " at line L column C".
std::expected<PrintRequest, std::string> read_print_request(std::string_view body);

} // namespace velquor
