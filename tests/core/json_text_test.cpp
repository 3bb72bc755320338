#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velquor {
namespace {

TEST(JsonText, CompactUtf8AndNeverFailsOnBadBytes) {
    EXPECT_EQ(compact_json(nlohmann::json{{"b", {1, nullptr}}, {"a", "caf\xc3\xa9"}}),
              "{\"a\":\"caf\xc3\xa9\",\"b\":[1,null]}");
    nlohmann::ordered_json ordered;
    ordered["b"] = true;
    ordered["a"] = "x";
    EXPECT_EQ(compact_json(ordered), R"({"b":true,"a":"x"})");
    // A byte that is not UTF-8 (here from an OS message) becomes U+FFFD.
    EXPECT_EQ(json_string("no \xff access\n\"x\""), "\"no \xef\xbf\xbd access\\n\\\"x\\\"\"");
    EXPECT_EQ(compact_json(nlohmann::json{{"error", "\xc3"}}), "{\"error\":\"\xef\xbf\xbd\"}");
}

} // namespace
} // namespace velquor
