#include "printer/printer_list_output.hpp"

#include "core/utf8.hpp"
#include "core/white_space.hpp"

namespace velquor {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The lossy decoding of the Unicode standard: each maximal invalid subpart gives one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string text;
    while (!bytes.empty()) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        text.push_back(sequence.code_point.value_or(REPLACEMENT));
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

} // namespace

std::vector<std::string> parse_printer_list(std::string_view output) {
    const std::u32string text = decode_utf8_lossy(output);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(U'\n', start);
        const std::size_t next = end == std::u32string::npos ? text.size() : end + 1;
        end = end == std::u32string::npos ? text.size() : end;
        // The line ending (LF or CR LF) is white space too, so trimming removes it with the rest.
        std::size_t first = start;
        while (first < end && is_white_space(text[first])) {
            ++first;
        }
        std::size_t last = end;
        while (last > first && is_white_space(text[last - 1])) {
            --last;
        }
        if (first < last) {
            std::string name;
            for (std::size_t i = first; i < last; ++i) {
                append_utf8(text[i], name);
            }
            names.push_back(std::move(name));
        }
        start = next;
    }
    return names;
}

} // namespace velquor
