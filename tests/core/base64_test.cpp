#include "core/base64.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using testing::hex;

struct Accepted {
    std::string_view text;
    std::string bytes;
};

TEST(Base64, AcceptsCanonicalTextTrimmedOfUnicodeWhiteSpace) {
    const Accepted cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"+/+/", hex("FB FF BF")},
        {"AA==", hex("00")},
        {"//8=", hex("FF FF")},
        {"\n  Zm9v\r\n\t", "foo"},
        // no-break space, ideographic space, line separator, next line
        {"\xc2\xa0\xe3\x80\x80Zm9v\xe2\x80\xa8\xc2\x85", "foo"},
    };
    for (const auto& c : cases) {
        auto got = decode_base64(c.text);
        ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
        EXPECT_EQ(*got, c.bytes) << c.text;
    }
}

struct Refused {
    std::string_view text;
    std::string_view error;
};

TEST(Base64, RefusesWithTheDecodersExactText) {
    const Refused cases[] = {
        // white space inside, other alphabets, bytes outside ASCII
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"  Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
        {"Zm\xc3\xa9v", "Invalid symbol 195, offset 2."},
        {"Zm9\x01", "Invalid symbol 1, offset 3."},
        // padding where none may stand
        {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
        {"====", "Invalid symbol 61, offset 0."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zg=v", "Invalid symbol 61, offset 2."},
        {"Zm9v=", "Invalid symbol 61, offset 4."},
        {"Zm9v==", "Invalid symbol 61, offset 4."},
        {"Zm8==", "Invalid symbol 61, offset 3."},
        // a lone symbol in the last group
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        // padding missing or incomplete
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm9vYg", "Invalid padding"},
        // set bits after the last byte
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vZh==", "Invalid last symbol 104, offset 5."},
    };
    for (const auto& c : cases) {
        auto got = decode_base64(c.text);
        ASSERT_FALSE(got.has_value()) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    // Python: base64.b64encode(bytes(range(256)))
    const std::string_view encoded =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
        "P0BBQkNE"
        "RUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+"
        "AgYKDhIWGh4iJ"
        "iouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/"
        "wMHCw8TFxsfIycrLzM3O"
        "z9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    auto got = decode_base64(encoded);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, bytes);
}

} // namespace
} // namespace velquor
