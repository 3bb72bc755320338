/*
 * Tests the UTF-8 helpers. `is_valid_utf8` accepts a whole text only when every sequence is well
 * formed, checked even where a sequence straddles its sixteen-byte steps. `decode_utf8` reads one
 * sequence from the front, giving its code point and length, or no code point and the length of
 * the ill-formed part. `append_utf8` adds the encoding of a code point to a string, and each
 * encoding decodes back to the same value.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace velquor {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"plain ASCII\r\n", true},
        {"\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x96\xA8", true}, // é — 🖨
        {"\xEF\xBB\xBF"
         "BOM",
         true},
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},             // lone continuation
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        // PrintToString shows the bytes escaped, so a failing case can be read in the output.
        EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(std::string(text));
        // Long texts are checked sixteen bytes at a time: the sequence at every place of a step,
        // and across the step's end.
        for (std::size_t before : {1, 14, 15, 16, 17, 31}) {
            // The trailing valid two-byte sequence makes a cut-short text run into a new lead byte
            // rather than the end. The 20 'b's make the whole longer than one step. With before =
            // 15, a two-byte text has its lead at index 15 and its continuation at 16, across the
            // first step's end.
            const std::string padded =
                std::string(before, 'a') + std::string(text) + "\xC3\xA9" + std::string(20, 'b');
            EXPECT_EQ(is_valid_utf8(padded), valid)
                << before << " " << ::testing::PrintToString(std::string(text));
        }
    }
}

// A well-formed front sequence decides the result, and bytes after it are ignored, so "A" followed
// by more text gives 'A' with length 1. When the front is ill-formed, the length covers the lead
// plus the continuations that could still begin a valid sequence. `\xE2\x82Z` gives 2, while
// `\xE0\x80\xAF` gives 1 because `\x80` is already out of range after `\xE0`.
TEST(Utf8, DecodesOneSequenceOrMeasuresTheIllFormedPart) {
    struct Case {
        std::string_view text;
        std::optional<char32_t> code_point;
        // For a decoded sequence this is its byte count; otherwise it is the number of bytes to
        // skip as one ill-formed unit.
        std::size_t length;
    };
    const Case cases[] = {
        {"A\xC3\xA9", U'A', 1},
        {"\xC3\xA9!", 0xE9, 2},
        {"\xE2\x80\x94", 0x2014, 3},
        {"\xF0\x9F\x96\xA8", 0x1F5A8, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80\x80", std::nullopt, 1},         // lone continuation
        {"\xC1\xBF", std::nullopt, 1},         // overlong lead
        {"\xE2\x82", std::nullopt, 2},         // cut short
        {"\xE2\x82Z", std::nullopt, 2},        // broken off
        {"\xE0\x80\xAF", std::nullopt, 1},     // overlong: the second byte is out of range
        {"\xED\xA0\x80", std::nullopt, 1},     // surrogate
        {"\xF0\x9F\x98", std::nullopt, 3},     // cut short
        {"\xF4\x90\x80\x80", std::nullopt, 1}, // above U+10FFFF
        {"\xF5\x80", std::nullopt, 1},
    };
    for (const auto& [text, code_point, length] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const Utf8Sequence sequence = decode_utf8(text);
        EXPECT_EQ(sequence.code_point, code_point);
        EXPECT_EQ(sequence.length, length);
    }
}

// Each encoded length is checked at its smallest and largest code point, and 0x10FFFF is the top
// of the range.
TEST(Utf8, EncodesEveryLengthAndReadsBack) {
    const std::pair<char32_t, std::string_view> cases[] = {
        {0x0, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code_point, bytes] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(code_point));
        // The text starts as "x", so the check also shows that `append_utf8` adds to the string
        // rather than replacing it.
        std::string text = "x";
        append_utf8(code_point, text);
        EXPECT_EQ(text, "x" + std::string(bytes));
        const Utf8Sequence sequence = decode_utf8(bytes);
        EXPECT_EQ(sequence.code_point, code_point);
        EXPECT_EQ(sequence.length, bytes.size());
    }
}

} // namespace
} // namespace velquor
