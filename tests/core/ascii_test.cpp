#include "core/ascii.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(Ascii, OnlyLettersOfAsciiFoldTheirCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"Content-Type", "cONTENT-tYPE", true},
        {"", "", true},
        {"COM", "com1", false},
        {"@[\\]^", "`{|}~", false},      // one bit apart, as A-Z and a-z are, but not letters
        {"\xC3\x89", "\xC3\xA9", false}, // É and é: bytes of UTF-8, not letters
        {"\xC9", "\xE9", false},         // É and é in Latin-1
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(ascii::equals_ignoring_case(a, b), equal) << a << " / " << b;
        EXPECT_EQ(ascii::equals_ignoring_case(b, a), equal) << b << " / " << a;
    }
}

TEST(Ascii, PrefixAndSearchIgnoreCase) {
    EXPECT_TRUE(ascii::starts_with_ignoring_case("LOCATION: /next", "location:"));
    EXPECT_FALSE(ascii::starts_with_ignoring_case("Locatio", "location:"));
    EXPECT_FALSE(ascii::starts_with_ignoring_case("X-Location: /", "location:"));

    EXPECT_TRUE(ascii::contains_ignoring_case("text/plain; Application/JSON", "application/json"));
    EXPECT_TRUE(ascii::contains_ignoring_case("", ""));
    EXPECT_FALSE(ascii::contains_ignoring_case("application/jso", "application/json"));
}

} // namespace
} // namespace velquor
