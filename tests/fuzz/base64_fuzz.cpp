// Fuzzes the Base64 decoder: no crash; whatever it accepts encodes back to exactly the trimmed
// text (the decoding is canonical); every refusal is one of the decoder's messages, with offsets
// inside the text.
#include "core/base64.hpp"
#include "fuzz/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                                std::uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += alphabet[(v >> shift) & 63];
        }
    }
    if (bytes.size() - i == 1) {
        const std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// The number that follows `prefix` in `text`, up to the first non-digit.
std::size_t number_after(std::string_view text, std::string_view prefix) {
    const std::size_t at = text.find(prefix);
    velquor::fuzz::check(at != std::string_view::npos, "message has its number");
    std::size_t value = 0;
    for (std::size_t i = at + prefix.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
         ++i) {
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto decoded = velquor::decode_base64(input);
    if (decoded) {
        // The text is the one canonical encoding of the bytes, with white space around it only.
        const std::string text = encode(*decoded);
        const std::size_t at = text.empty() ? 0 : input.find(text);
        check(at != std::string_view::npos, "the canonical encoding is in the text");
        std::string around(input.substr(0, at));
        around += input.substr(at + text.size());
        const auto rest = velquor::decode_base64(around);
        check(rest && rest->empty(), "only white space around the encoding");
        return 0;
    }
    const std::string& error = decoded.error();
    if (error == "Invalid padding") {
        return 0;
    }
    if (error.starts_with("Invalid input length: ")) {
        check(number_after(error, "length: ") <= size, "length within the text");
    } else if (error.starts_with("Invalid symbol ") || error.starts_with("Invalid last symbol ")) {
        check(number_after(error, "symbol ") <= 255, "symbol is a byte");
        check(number_after(error, "offset ") < size, "offset within the text");
        check(error.ends_with("."), "message ends with a full stop");
    } else {
        check(false, "a known decoder message");
    }
    return 0;
}
