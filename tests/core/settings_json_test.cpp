/*
 * Tests the settings reader and writers. `settings_from_text` parses raw text, allowing one
 * leading byte-order mark and surrounding white space, and reports errors with a line and column.
 * `settings_from_json` reads an already parsed nlohmann value and gives the same messages without
 * a position. Both accept an object whose fields are matched by exact name, or an array read by
 * position in the order default_printer, network_access, light_mode, port. The pretty and compact
 * writers have exact layouts, and both read back to the same settings. `with` builds each expected
 * record, and `expect_result` compares a reader's result with either a record or an exact error
 * message.
 */
#include "core/settings_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace velquor {
namespace {

using Expected = std::variant<Settings, std::string>;

// Starts from the defaults and applies the lambda, so each case names only the fields that differ.
// The defaults are a null printer, both flags false and port 3535.
template <class Set> Settings with(Set set) {
    Settings s;
    set(s);
    return s;
}

// A `Settings` alternative means the read must succeed with exactly that record. A string
// alternative means it must fail with exactly that message.
void expect_result(const std::expected<Settings, std::string>& read, const Expected& expected) {
    if (const auto* record = std::get_if<Settings>(&expected)) {
        // The streamed `read.error()` is evaluated only when the assertion fails, which is only
        // when `read` holds an error.
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, *record);
    } else {
        // ASSERT rather than EXPECT, so `error()` is never reached on a result that holds a value.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), std::get<std::string>(expected));
    }
}

// Unknown keys are ignored at any nesting depth, and key case matters, so "Port" is just another
// unknown key. An array may stop early, and the missing places keep their defaults: `[null,true]`
// sets only network_access. It may not be empty, and its fifth element is trailing text. Duplicate
// keys are refused even when the first value is null. Columns count bytes up to the last one read:
// in `{"port":70000}` the number ends at byte 13, so the message says column 13.
TEST(SettingsFromText, TableOfTexts) {
    const std::vector<std::pair<std::string, Expected>> cases = {
        {"{}", Settings{}},
        {"[null]", Settings{}},
        {R"({"port":8080,"extra":[1,[2,{"a":null}]]})", with([](Settings& s) { s.port = 8080; })},
        {R"({"Port":8080})", Settings{}},
        {R"({"port":0})", with([](Settings& s) { s.port = 0; })},
        {R"({"port":65535})", with([](Settings& s) { s.port = 65535; })},
        {R"([null,true])", with([](Settings& s) { s.network_access = true; })},
        {R"(["P",true,true,9100])",
         Settings{
             .default_printer = "P", .network_access = true, .light_mode = true, .port = 9100}},
        {R"({"default_printer":""})", with([](Settings& s) { s.default_printer = ""; })},
        {"{\"default_printer\":\"Caisse \xc3\xa9\"}",
         with([](Settings& s) { s.default_printer = "Caisse \xc3\xa9"; })},
        {"  {\"light_mode\":true}  \r\n\n\t", with([](Settings& s) { s.light_mode = true; })},
        {"\xef\xbb\xbf{}", Settings{}},
        {"\xef\xbb\xbf{\"port\":8080}\r\n", with([](Settings& s) { s.port = 8080; })},

        {"", "EOF while parsing a value at line 1 column 0"},
        // Past the one mark at the start, a byte-order mark is text like any other.
        {"\xef\xbb\xbf", "EOF while parsing a value at line 1 column 0"},
        {"\xef\xbb\xbf\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {" \xef\xbb\xbf{}", "expected value at line 1 column 2"},
        {"{}\xef\xbb\xbf", "trailing characters at line 1 column 3"},
        {std::string("\xff\xfe{\0}\0", 6), "expected value at line 1 column 1"},
        {"\xef\xbb\xbf{\"port\":true}",
         "invalid type: boolean `true`, expected u16 at line 1 column 12"},
        {R"("x")", R"(invalid type: string "x", expected struct Settings at line 1 column 3)"},
        {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
        {"[]", "invalid length 0, expected struct Settings with 4 elements at line 1 column 2"},
        {"[ ]", "invalid length 0, expected struct Settings with 4 elements at line 1 column 3"},
        {"[null,false,false,1,2]", "trailing characters at line 1 column 21"},
        {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
        {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
        {R"({"port":8080.5})",
         "invalid type: floating point `8080.5`, expected u16 at line 1 column 14"},
        {R"({"port":"8080"})", R"(invalid type: string "8080", expected u16 at line 1 column 14)"},
        {R"({"port":1,"port":1})", "duplicate field `port` at line 1 column 16"},
        {R"({"default_printer":null,"default_printer":"x"})",
         "duplicate field `default_printer` at line 1 column 41"},
        {R"({"network_access":1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 19"},
        {R"({"light_mode":"true"})",
         R"(invalid type: string "true", expected a boolean at line 1 column 20)"},
        {"[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
        {R"({"port":1} x)", "trailing characters at line 1 column 12"},
        {R"({"port":1,"light_mode":true,"port":2})", "duplicate field `port` at line 1 column 34"},
    };
    // Each case's text is traced, so a failure names the input that caused it.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        expect_result(settings_from_text(text), expected);
    }
}

// The same field rules as for text hold here, but messages carry no position, and an over-long
// array reports its full length. For example, five elements give "invalid length 5". A
// whole-valued float such as 8080.0 and a null port are still refused, because port must be an
// integer.
TEST(SettingsFromJson, TableOfValues) {
    const std::vector<std::pair<std::string, Expected>> cases = {
        {"{}", Settings{}},
        {R"({"port":8080,"extra":[1,{"a":null}],"Port":1})",
         with([](Settings& s) { s.port = 8080; })},
        {R"({"default_printer":"P","network_access":true,"light_mode":true,"port":0})",
         with([](Settings& s) {
             s.default_printer = "P";
             s.network_access = true;
             s.light_mode = true;
             s.port = 0;
         })},
        {R"([null,true])", with([](Settings& s) { s.network_access = true; })},
        {R"(["",false,true,65535])", with([](Settings& s) {
             s.default_printer = "";
             s.light_mode = true;
             s.port = 65535;
         })},

        {"[]", "invalid length 0, expected struct Settings with 4 elements"},
        {"[null,false,false,1,2]", "invalid length 5, expected fewer elements in array"},
        {R"([null,false,false,1,[2,[3]],{"a":[4,5]},"x"])",
         "invalid length 7, expected fewer elements in array"},
        {"[1,false,false,1,2]", "invalid type: integer `1`, expected a string"},
        {R"("x")", R"(invalid type: string "x", expected struct Settings)"},
        {"true", "invalid type: boolean `true`, expected struct Settings"},
        {R"({"port":70000})", "invalid value: integer `70000`, expected u16"},
        {R"({"port":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"port":8080.5})", "invalid type: floating point `8080.5`, expected u16"},
        {R"({"port":8080.0})", "invalid type: floating point `8080.0`, expected u16"},
        {R"({"port":"8080"})", R"(invalid type: string "8080", expected u16)"},
        {R"({"port":null})", "invalid type: null, expected u16"},
        {R"({"network_access":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"light_mode":{}})", "invalid type: map, expected a boolean"},
        {R"({"default_printer":[]})", "invalid type: sequence, expected a string"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // nlohmann's parser stores non-negative integer literals as unsigned numbers, so these
        // cases exercise the unsigned path.
        expect_result(settings_from_json(nlohmann::json::parse(text)), expected);
    }
    // A value built in code holds signed integers.
    expect_result(settings_from_json(nlohmann::json{{"port", 9000}}),
                  with([](Settings& s) { s.port = 9000; }));
}

// The pretty form indents two spaces and writes `": "`, while the compact form has no spaces. Both
// write every field in declaration order, and an absent printer is written as null.
TEST(SettingsToJson, ExactLayouts) {
    const std::string pretty = settings_to_pretty_json(Settings{});
    EXPECT_EQ(pretty, "{\n"
                      "  \"default_printer\": null,\n"
                      "  \"network_access\": false,\n"
                      "  \"light_mode\": false,\n"
                      "  \"port\": 3535\n"
                      "}");
    const std::string compact = settings_to_compact_json(Settings{});
    EXPECT_EQ(compact,
              R"({"default_printer":null,"network_access":false,"light_mode":false,"port":3535})");

    const Settings named{.default_printer = "Caisse \xc3\xa9 \"A\"\\\n\x01\x7f",
                         .network_access = true,
                         .light_mode = true,
                         .port = 0};
    EXPECT_EQ(settings_to_pretty_json(named),
              "{\n"
              "  \"default_printer\": \"Caisse \xc3\xa9 \\\"A\\\"\\\\\\n\\u0001\x7f\",\n"
              "  \"network_access\": true,\n"
              "  \"light_mode\": true,\n"
              "  \"port\": 0\n"
              "}");
    // An empty printer name is written as `""`, keeping it distinct from the null of an absent
    // one.
    EXPECT_EQ(settings_to_compact_json(with([](Settings& s) { s.default_printer = ""; })),
              R"({"default_printer":"","network_access":false,"light_mode":false,"port":3535})");
}

// These cases cover the extremes: defaults, an empty name with port 0, and a four-byte sequence, a
// tab and a quote with port 65535.
TEST(SettingsToJson, WrittenFormsReadBack) {
    for (const Settings& settings : {Settings{}, with([](Settings& s) {
                                         s.default_printer = "";
                                         s.port = 0;
                                     }),
                                     with([](Settings& s) {
                                         s.default_printer = "\xf0\x9f\x98\x80\t\"";
                                         s.network_access = true;
                                         s.light_mode = true;
                                         s.port = 65535;
                                     })}) {
        // The comparison is `expected<Settings, string>` against `Settings`, which is equal only
        // when the read succeeded with that value.
        EXPECT_EQ(settings_from_text(settings_to_pretty_json(settings)), settings);
        EXPECT_EQ(settings_from_text(settings_to_compact_json(settings)), settings);
    }
}

} // namespace
} // namespace velquor
