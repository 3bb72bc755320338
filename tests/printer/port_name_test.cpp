#include "printer/port_name.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(PortName, RouteTable) {
    const struct {
        const char* name;
        bool port;
    } cases[] = {
        {"COM3", true},
        {"com10:", true},
        {"LPT1::", true},
        {"COM", false},
        {"LPT", false},
        {"COM1a", false},
        {"Receipt Printer:", false},
        {"", false},
        {"COM0", true},
        {":::", false},
        {"LPTX1", false},
        {"C\xc3\x93M1", false},
        {"lpt9", true},
        {"COM1:a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_port_name(c.name), c.port) << c.name;
    }
}

} // namespace
} // namespace velquor
