#include "printer/printer_list_output.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using Names = std::vector<std::string>;

TEST(PrinterListOutput, Lines) {
    const struct {
        std::string_view output;
        Names names;
    } cases[] = {
        {"Receipt\r\nKitchen\r\n", {"Receipt", "Kitchen"}},
        {"\r\n   \r\n\t\n  Bar  Printer  \r\n\n", {"Bar  Printer"}},
        {"One\nTwo", {"One", "Two"}},
        {"Same\r\nSame\r\n", {"Same", "Same"}},
        {"", {}},
        {"\n", {}},
        {"a\r\r\nb\rc\n", {"a", "b\rc"}},
        // Every Unicode white-space character around a name, and kept inside it.
        {"\v\f\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9"
         "P\xe2\x80\xaf"
         "Q\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80",
         {"P\xe2\x80\xaf"
          "Q"}},
        // Look-alikes of white space that are not: zero-width space and BOM stay.
        {"\xe2\x80\x8bX\xef\xbb\xbf\n", {"\xe2\x80\x8bX\xef\xbb\xbf"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_printer_list(c.output), c.names) << c.output;
    }
}

TEST(PrinterListOutput, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        std::string_view output;
        std::string name;
    } cases[] = {
        {"Caf\xe9", "Caf" + fffd},
        {"\xff\xfe", fffd + fffd},
        // A truncated sequence is one maximal subpart: one replacement, then the next byte.
        {"A\xe2\x82Z", "A" + fffd + "Z"},
        {"\xf0\x9f\x98", fffd},
        // Overlong forms, surrogates and code points above U+10FFFF are refused byte by byte.
        {"\xc0\xaf", fffd + fffd},
        {"\xe0\x80\xaf", fffd + fffd + fffd},
        {"\xed\xa0\x80", fffd + fffd + fffd},
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        // Valid sequences of every length come through.
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\xa8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x96\xa8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_printer_list(c.output), Names{c.name}) << c.output;
    }
}

} // namespace
} // namespace velquor
