#include "core/white_space.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(WhiteSpace, TrimsWholeWhiteSpaceCharactersOffBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        // next line, no-break space, ogham space mark, ideographic space; inside stays
        {"\xc2\x85\xc2\xa0x\xe3\x80\x80y\xe1\x9a\x80\xe3\x80\x80", "x\xe3\x80\x80y"},
        // the continuation bytes of a space alone, or after another lead byte, are not one
        {"\x80\x80x\x9a\x80", "\x80\x80x\x9a\x80"},
        {"x\xe1\xe2\x80\x80", "x\xe1"},
        {"x\xf0\x80\x80\x80", "x\xf0\x80\x80\x80"},
        // zero-width space and byte-order mark look like space and are not
        {"\xe2\x80\x8bx\xef\xbb\xbf", "\xe2\x80\x8bx\xef\xbb\xbf"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim_white_space(text), trimmed) << testing::PrintToString(text);
    }
}

} // namespace
} // namespace velquor
