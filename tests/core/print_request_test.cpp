/*
 * Checks read_print_request, which turns a request body into a PrintRequest or an error text of
 * the form "reason at line L column C". A table of bodies pins the accepted object and array
 * forms, defaults, skipping of unknown keys, integer ranges, string escapes and UTF-8 checks,
 * along with the exact wording and position of each error. Two more tests cover a skipped value
 * nested a million levels deep and string content placed at every offset around sixteen-byte
 * boundaries.
 */
#include "core/print_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velquor {
namespace {

using Expected = std::variant<PrintRequest, std::string>;

// One table row: the body to read and either the record it must yield or the exact error text it
// must fail with.
struct Case {
    std::string body;
    Expected expected;
};

// Starts from a default PrintRequest and lets the lambda set fields, so a row names only the
// fields it expects to change and every other field must keep its default.
template <class Set> PrintRequest request(Set set) {
    PrintRequest r;
    set(r);
    return r;
}

// Every field set. Three rows must read to this same record: keys in declaration order, keys
// reversed, and the array form.
const PrintRequest every_field{
    .printer = "POS-80",
    .data = "Hi",
    .text = "ignored",
    .base64 = "G0A=",
    .cut = true,
    .drawer = true,
    .feed = 3,
    .formfeed = true,
    .qr = "",
    .qr_size = 0,
    .logo = "http://127.0.0.1/l.png",
    .logo_width = 384,
};

// Rows run in order through one test. In error rows the column is one-based and counts bytes on
// the line; it points at the offending byte, or at the last byte of a value read whole, and is 0
// when nothing on the line was examined. For example {"cut":1} fails at column 8, the digit, and
// {"cut":null} at 11, the last letter of null.
std::vector<Case> cases() {
    // The array form fills fields in declaration order. Null stands for an absent optional field,
    // but the booleans and feed reject null, so the all-default array spells them false and 0.
    // Keys match exactly after unescaping: Printer and CUT are unknown and skipped without type
    // checks, and even the out-of-range 1e999 under an unknown key is accepted, while syntax
    // inside a skipped value is still checked.
    return {
        // Both forms, defaults, white space.
        {"{}", PrintRequest{}},
        {"[]", PrintRequest{}},
        {" \t\r\n{}\n\r\t ", PrintRequest{}},
        {R"({"printer":"POS-80","data":"Hi","text":"ignored","base64":"G0A=","cut":true,)"
         R"("drawer":true,"feed":3,"formfeed":true,"qr":"","qr_size":0,)"
         R"("logo":"http://127.0.0.1/l.png","logo_width":384})",
         every_field},
        {R"({"logo_width":384,"logo":"http://127.0.0.1/l.png","qr_size":0,"qr":"",)"
         R"("formfeed":true,"feed":3,"drawer":true,"cut":true,"base64":"G0A=","text":"ignored",)"
         R"("data":"Hi","printer":"POS-80"})",
         every_field},
        {R"(["POS-80","Hi","ignored","G0A=",true,true,3,true,"",0,"http://127.0.0.1/l.png",384])",
         every_field},
        {R"(["p", null, "t"])", request([](PrintRequest& r) {
             // The array may stop early: elements after the third are absent, and the null second
             // leaves data unset. A thirteenth element fails as trailing characters at column 62,
             // where it starts.
             r.printer = "p";
             r.text = "t";
         })},
        {R"([null,null,null,null,false,false,0,false,null,null,null,null])", PrintRequest{}},
        {R"({"printer":null,"qr":null,"qr_size":null,"logo":null,"logo_width":null})",
         PrintRequest{}},
        // Unknown keys are skipped with their values; keys match after unescaping, with case.
        {R"({"x":{"a":[1,-2.5e-3,{"b":null}],"c":"\"}"},"y":[[],{}],"cut":true})",
         request([](PrintRequest& r) { r.cut = true; })},
        {R"({"Printer":"p","CUT":1,"skipped":1e999})", PrintRequest{}},
        {R"({"c\u0075t":true})", request([](PrintRequest& r) { r.cut = true; })},
        // Empty texts are present values.
        {R"({"printer":"","data":""})", request([](PrintRequest& r) {
             // An empty string is a present value, distinct from an absent one. A key given twice
             // fails even when the first value was null or both values are equal, at the second
             // key's closing quote: column 24 for {"printer":"a","printer".
             r.printer = "";
             r.data = "";
         })},
        // Integer limits.
        {R"({"feed":255,"qr_size":255,"logo_width":4294967295})", request([](PrintRequest& r) {
             // The largest u8 and u32 values; one more in each fails below as an invalid value.
             // Integers beyond the 64-bit range are read as floating point, so
             // 18446744073709551616 fails as a float, and any float is a type error even when
             // whole, like 2.0. 1e400 fails as number out of range, while 1e-400 underflows to 0.0
             // and fails as a float.
             r.feed = 255;
             r.qr_size = 255;
             r.logo_width = 4294967295u;
         })},
        {R"({"feed":0,"logo_width":0})", request([](PrintRequest& r) { r.logo_width = 0; })},
        {R"({"feed":-0})", PrintRequest{}},
        // Strings: escapes, surrogate pairs, raw UTF-8.
        {R"({"data":"\u001BA"})", request([](PrintRequest& r) {
             // The escape yields a single byte, followed by a plain A.
             r.data = "\x1b"
                      "A";
         })},
        {R"({"text":"\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 \u0000"})",
         request([](PrintRequest& r) {
             // The length is passed because the decoded text ends in a NUL byte, which building
             // from a plain C string would cut off; the 25 bytes include it.
             r.text = std::string("\" \\ / \b \f \n \r \t \xc3\xa9 \xf0\x9f\x98\x80 \0", 25);
         })},
        {"{\"text\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"}",
         request([](PrintRequest& r) { r.text = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f"; })},

        // Position: nothing examined, the offending byte, the value read whole.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"hello", "expected value at line 1 column 1"},
        {"not json", "expected ident at line 1 column 2"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"{\n  \"cut\": 1\n}", "invalid type: integer `1`, expected a boolean at line 2 column 10"},

        // Not a record.
        {R"("hello")",
         R"(invalid type: string "hello", expected struct PrintRequest at line 1 column 7)"},
        {"null", "invalid type: null, expected struct PrintRequest at line 1 column 4"},
        {"false", "invalid type: boolean `false`, expected struct PrintRequest at line 1 column 5"},
        {"-12", "invalid type: integer `-12`, expected struct PrintRequest at line 1 column 3"},
        {"0.5",
         "invalid type: floating point `0.5`, expected struct PrintRequest at line 1 column 3"},

        // Field types and every found-value form.
        {R"({"cut":null})", "invalid type: null, expected a boolean at line 1 column 11"},
        {R"({"cut":1})", "invalid type: integer `1`, expected a boolean at line 1 column 8"},
        {R"({"cut":"true"})",
         R"(invalid type: string "true", expected a boolean at line 1 column 13)"},
        {R"({"cut":{}})", "invalid type: map, expected a boolean at line 1 column 7"},
        {R"({"drawer":[true]})", "invalid type: sequence, expected a boolean at line 1 column 10"},
        {R"({"printer":true})",
         "invalid type: boolean `true`, expected a string at line 1 column 15"},
        {R"({"data":1.5})",
         "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
        {R"({"qr":["a"]})", "invalid type: sequence, expected a string at line 1 column 6"},
        {R"({"feed":null})", "invalid type: null, expected u8 at line 1 column 12"},
        {R"({"feed":"7"})", R"(invalid type: string "7", expected u8 at line 1 column 11)"},
        {R"({"qr_size":false})", "invalid type: boolean `false`, expected u8 at line 1 column 16"},
        {R"({"logo_width":{}})", "invalid type: map, expected u32 at line 1 column 14"},
        {R"({"cut":"a\"b\\c\u001b\n"} )",
         R"(invalid type: string "a\"b\\c\u{1b}\n", expected a boolean at line 1 column 24)"},
        {R"([null,null,null,null,"x"])",
         R"(invalid type: string "x", expected a boolean at line 1 column 24)"},

        // Integer ranges.
        {R"({"feed":256})", "invalid value: integer `256`, expected u8 at line 1 column 11"},
        {R"({"feed":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 10"},
        {R"({"qr_size":1000})", "invalid value: integer `1000`, expected u8 at line 1 column 15"},
        {R"({"logo_width":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
        {R"({"logo_width":-9223372036854775808})",
         "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 34"},
        {R"({"feed":2.0})", "invalid type: floating point `2.0`, expected u8 at line 1 column 11"},
        {R"({"feed":1.0})", "invalid type: floating point `1.0`, expected u8 at line 1 column 11"},
        {R"({"feed":1e2})",
         "invalid type: floating point `100.0`, expected u8 at line 1 column 11"},
        {R"({"feed":25E-1})",
         "invalid type: floating point `2.5`, expected u8 at line 1 column 13"},
        {R"({"feed":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected u8 at line 1 column 28"},
        {R"({"feed":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u8 at line 1 column 28"},
        {R"({"feed":-9223372036854775809})",
         "invalid type: floating point `-9.223372036854776e18`, expected u8 at line 1 column 28"},
        {R"({"feed":0.00001})",
         "invalid type: floating point `0.00001`, expected u8 at line 1 column 15"},
        {R"({"feed":1e-7})",
         "invalid type: floating point `1e-7`, expected u8 at line 1 column 12"},
        {R"({"feed":1e-400})",
         "invalid type: floating point `0.0`, expected u8 at line 1 column 14"},
        {R"({"feed":1e400})", "number out of range at line 1 column 13"},
        {R"({"feed":1e99999999999})", "number out of range at line 1 column 20"},

        // Duplicates, also after null and with equal values.
        {R"({"printer":"a","printer":"a"})", "duplicate field `printer` at line 1 column 24"},
        {R"({"printer":null,"printer":"x"})", "duplicate field `printer` at line 1 column 25"},
        {R"({"cut":true, "c\u0075t" :true})", "duplicate field `cut` at line 1 column 24"},

        // Array length.
        {R"([null,null,null,null,false,false,0,false,null,null,null,null,1])",
         "trailing characters at line 1 column 62"},
        {R"([null,null,null,null,false,false,0,false,null,null,null,null,1,2])",
         "trailing characters at line 1 column 62"},
        {R"([null,null,null,null,false,false,0,false,null,null,null,null,])",
         "trailing comma at line 1 column 62"},
        {R"([null,])", "trailing comma at line 1 column 7"},
        {R"([,])", "expected value at line 1 column 2"},
        {R"([null null])", "expected `,` or `]` at line 1 column 7"},
        {R"([null)", "EOF while parsing a list at line 1 column 5"},
        {R"([null,)", "EOF while parsing a value at line 1 column 6"},

        // Object syntax.
        {R"({"cut":true,})", "trailing comma at line 1 column 13"},
        {R"({"cut":true "feed":1})", "expected `,` or `}` at line 1 column 13"},
        {R"({"cut" true})", "expected `:` at line 1 column 8"},
        {R"({,})", "key must be a string at line 1 column 2"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"cut")", "EOF while parsing an object at line 1 column 6"},
        {R"({"cut":)", "EOF while parsing a value at line 1 column 7"},
        {R"({"cut":true,)", "EOF while parsing a value at line 1 column 12"},
        {"{", "EOF while parsing an object at line 1 column 1"},

        // Trailing content.
        {"{}\r\n", PrintRequest{}},
        {R"({"cut":true}{})", "trailing characters at line 1 column 13"},
        {"{}\n\nx", "trailing characters at line 3 column 1"},
        {"[] ]", "trailing characters at line 1 column 4"},

        // Literals and numbers.
        {R"({"cut":tru})", "expected ident at line 1 column 11"},
        {R"({"cut":t)", "EOF while parsing a value at line 1 column 8"},
        {R"({"qr":nul})", "expected ident at line 1 column 10"},
        {R"({"feed":01})", "invalid number at line 1 column 10"},
        {R"({"feed":-})", "invalid number at line 1 column 10"},
        {R"({"feed":-)", "EOF while parsing a value at line 1 column 9"},
        {R"({"feed":1.})", "invalid number at line 1 column 11"},
        {R"({"feed":1.)", "EOF while parsing a value at line 1 column 10"},
        {R"({"feed":1e+})", "invalid number at line 1 column 12"},
        {R"({"feed":+1})", "expected value at line 1 column 9"},

        // Syntax inside a skipped value is checked too.
        {R"({"x":[1,]})", "expected value at line 1 column 9"},
        {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
        {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
        {R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
        {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
        {R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
        {R"({"x":-})", "invalid number at line 1 column 7"},
        {R"({"x":-)", "invalid number at line 1 column 6"},
        {R"({"x":1.})", "invalid number at line 1 column 8"},
        {R"({"x":1e})", "invalid number at line 1 column 8"},
        {R"({"x":tx})", "expected ident at line 1 column 7"},
        {R"({"x":"\uD800"})", "unexpected end of hex escape at line 1 column 13"},

        // Strings.
        {R"({"data":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 15"},
        {R"({"data":"\uD800"})", "unexpected end of hex escape at line 1 column 16"},
        {R"({"data":"\uD800x"})", "unexpected end of hex escape at line 1 column 16"},
        {R"({"data":"\uD800\n"})", "unexpected end of hex escape at line 1 column 17"},
        {R"({"data":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 21"},
        {R"({"data":"\uD800)", "EOF while parsing a string at line 1 column 15"},
        {R"({"data":"\uZZZZ"})", "invalid escape at line 1 column 12"},
        {R"({"data":"\u12"})", "invalid escape at line 1 column 14"},
        {R"({"data":"\u12)", "EOF while parsing a string at line 1 column 13"},
        {R"({"data":"\q"})", "invalid escape at line 1 column 11"},
        {R"({"data":"\)", "EOF while parsing a string at line 1 column 10"},
        {R"({"data":"abc)", "EOF while parsing a string at line 1 column 12"},
        {"{\"data\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{\"data\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"{\"data\":\"\x1f\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
        {"{\"data\":\"\xff\"}", "invalid unicode code point at line 1 column 11"},
        {"{\"data\":\"\xc3\x28\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"data\":\"\xc3\\n\"}", "invalid unicode code point at line 1 column 13"},
        {"{\"data\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 13"},
        {"{\"data\":\"\xc0\xaf\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"data\":\"\xf4\x90\x80\x80\"}", "invalid unicode code point at line 1 column 14"},
        {"{\"data\":\"\xe2\x82\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
        {"{\"\xff\":1}", "invalid unicode code point at line 1 column 4"},
    };
}

// Each row runs under a trace of its body, so a failure names the body that caused it.
TEST(ReadPrintRequest, TableOfBodies) {
    for (const auto& [body, expected] : cases()) {
        SCOPED_TRACE(body);
        const auto read = read_print_request(body);
        if (const auto* record = std::get_if<PrintRequest>(&expected)) {
            // On a success row the error text is streamed into the failure message, showing why
            // the read was rejected.
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *record);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), std::get<std::string>(expected));
        }
    }
}

// Nests a value a million levels deep under the unknown key x and expects it to be skipped whole,
// with feed after it still read as 9.
TEST(ReadPrintRequest, DeepNestingUnderSkippedKey) {
    constexpr std::size_t depth = 1'000'000;
    std::string nested;
    for (std::size_t i = 0; i < depth; ++i) {
        // Even i opens an array and odd i an object with key k, so index 0 is [ and index 1 is
        // {"k":.
        nested += i % 2 ? "{\"k\":" : "[";
    }
    std::string closing;
    // Closes in reverse order with the same parity rule, so the last opener, index 999999 and odd,
    // is closed first with }.
    for (std::size_t i = depth; i-- > 0;) {
        closing += i % 2 ? "}" : "]";
    }
    const auto read = read_print_request("{\"x\":" + nested + "1" + closing + ",\"feed\":9}");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->feed, 9);

    // Without closers the input ends right after the 1 inside the innermost object, index 999999
    // being odd, so the error names an object and the column equals the body's full length, its
    // last byte on a single line.
    const std::string unclosed = "{\"x\":" + nested + "1";
    const auto failed = read_print_request(unclosed);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(),
              "EOF while parsing an object at line 1 column " + std::to_string(unclosed.size()));
}

TEST(ReadPrintRequest, StringsKeepEveryByteAtEveryOffset) {
    // Strings are scanned and checked sixteen bytes at a time: each fragment goes at every
    // offset of plain runs of several lengths, so it meets every place within a step.
    struct Fragment {
        std::string raw;
        std::optional<std::string> content; // none: not UTF-8
    };
    // Valid fragments mix raw multi-byte sequences, runs of them, escapes next to raw bytes, and
    // an escaped quote. Invalid ones are byte sequences that are not well-formed UTF-8, some cut
    // short by an escape or following one.
    const std::vector<Fragment> fragments = {
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\\u00e9\\n\xc3\xa9", "\xc3\xa9\n\xc3\xa9"},
        {"\\\"", "\""},
        {"\xc3", std::nullopt},
        {"\xa9", std::nullopt},
        {"\xc3\xa9\xa9", std::nullopt},
        {"\xc1\xbf", std::nullopt},
        {"\xe2\x82", std::nullopt},
        {"\xed\xa0\x80", std::nullopt},
        {"\xc3\\n", std::nullopt},
        {"\\u00e9\xa9", std::nullopt},
    };
    for (const auto& [raw, content] : fragments) {
        // Lengths sit around the sixteen-byte step: empty, one, either side of 16 and of 32, and a
        // longer run.
        for (std::size_t length : {0, 1, 15, 16, 17, 31, 40}) {
            // at runs up to length inclusive, so the fragment is also placed after every a.
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, raw);
                const std::string body = "{\"data\":\"" + text + "\"}";
                SCOPED_TRACE(body);
                const auto read = read_print_request(body);
                if (content) {
                    std::string expected(length, 'a');
                    expected.insert(at, *content);
                    ASSERT_TRUE(read.has_value()) << read.error();
                    EXPECT_EQ(read->data, expected);
                } else {
                    ASSERT_FALSE(read.has_value());
                    // body.size() - 1 is the column of the string's closing quote, since the body
                    // ends with the quote and }: an invalid sequence is reported only after the
                    // whole string is read, wherever it sits, as {"data":"\xff"} fails at column
                    // 11.
                    EXPECT_EQ(read.error(), "invalid unicode code point at line 1 column " +
                                                std::to_string(body.size() - 1));
                }
            }
        }
    }
}

} // namespace
} // namespace velquor
