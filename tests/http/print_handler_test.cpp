// The answers of POST "/print" that need no printer, and the printer choice, which a missing
// spooler queue makes visible in the answer.
#include "http/print_handler.hpp"
#include "support/environment.hpp"
#include "support/fake_request.hpp"
#include "support/fake_shell.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using testing::FakeRequest;
using testing::FakeShell;

// Sending this header puts the handler in JSON mode. Requests without it are raw mode, where the
// body is not parsed for fields (see the raw request in the last test, whose JSON-looking body is
// ignored).
const HttpHeader JSON{"Content-Type", "application/json"};

class PrintHandler : public ::testing::Test {
protected:
    // No spooler answers here: every queue is missing.
    testing::ScopedEnv no_spooler{"CUPS_SERVER", "/nonexistent/velquor-test/cups.sock"};

    // Writes through the shared settings, so the handler reads the value as a configured default.
    // Passing std::nullopt clears it.
    void set_default(std::optional<std::string> printer) {
        shell.app_state()->settings.with([&](Settings& s) { s.default_printer = printer; });
    }

    // The body is an expected so a test can pose as a failed body read: an unexpected BodyError
    // reaches the handler as if reading the socket had failed.
    Answer post(std::vector<HttpHeader> headers, std::expected<std::string, BodyError> body) {
        FakeRequest request("POST", "/print", std::move(headers), std::move(body));
        return handle_print(shell, request);
    }

    // Returns a copy of the print log, with the newest entry first. In the last test the first
    // request's printer is at index 1 and the second's is at index 0.
    std::deque<LogEntry> log() { return shell.app_state()->print_log.get(); }

    FakeShell shell;
};

// The rules these cases pin down: header name and value match case-insensitively, parameters after
// ';' are ignored, and any value beginning with "application/json" counts. A JSON Content-Type
// counts even when it is not the first such header. Accept never counts, and a truncated type does
// not match.
TEST(IsJsonRequest, ContentTypeDecidesTheMode) {
    struct Case {
        std::vector<HttpHeader> headers;
        bool json;
    };
    const std::vector<Case> cases = {
        {{{"Content-Type", "Application/JSON; charset=utf-8"}}, true},
        {{{"content-type", "application/json"}}, true},
        {{{"Content-Type", "application/json-patch+json"}}, true},
        {{{"Content-Type", "text/plain"}, {"Content-Type", "application/json"}}, true},
        {{{"Content-Type", "text/plain"}}, false},
        {{{"Accept", "application/json"}}, false},
        {{{"Content-Type", "application/jso"}}, false},
        {{}, false},
    };
    // The failure message names the last header of the case, or "none" when there is no header, so
    // a failing row can be found.
    for (const auto& c : cases) {
        EXPECT_EQ(is_json_request(c.headers), c.json)
            << (c.headers.empty() ? "none" : c.headers.back().name + ": " + c.headers.back().value);
    }
}

// Every case runs with a default printer "P", so each refusal here comes before the printer is
// chosen. The last case shows that an explicit empty "printer" in JSON is not replaced by the
// default: it is refused as if no default were configured.
TEST_F(PrintHandler, RefusalsBeforeAPrinterIsChosenAreNotLogged) {
    set_default("P");
    struct Case {
        std::vector<HttpHeader> headers;
        std::expected<std::string, BodyError> body;
        std::uint16_t status;
        std::string answer;
    };
    // The second field of BodyError marks a body that was too long. The handler turns that into
    // 413 instead of the 400 given for other read failures.
    const std::vector<Case> cases = {
        {{},
         std::unexpected(BodyError{"timed out"}),
         400,
         R"({"error":"failed to read request body: timed out"})"},
        {{JSON},
         std::unexpected(BodyError{"too long", true}),
         413,
         R"({"error":"failed to read request body: too long"})"},
        {{JSON}, "not json", 400, R"({"error":"invalid JSON: expected ident at line 1 column 2"})"},
        {{JSON}, R"({"base64":"QQ"})", 400, R"({"error":"invalid base64: Invalid padding"})"},
        {{JSON},
         R"({"printer":"","text":"x"})",
         400,
         R"({"error":"no printer specified and no default printer configured"})"},
    };
    for (const auto& c : cases) {
        const Answer answer = post(c.headers, c.body);
        EXPECT_EQ(answer.status, c.status) << c.answer;
        EXPECT_EQ(answer.body, c.answer);
    }
    // With no default, both an empty raw body and JSON text without a printer give 400. With
    // default "P", the empty raw body gives 500 "print data is empty" in the next test, so the
    // printer check runs before the emptiness check.
    set_default(std::nullopt);
    EXPECT_EQ(post({}, std::string()).status, 400);
    EXPECT_EQ(post({JSON}, R"({"text":"x"})").status, 400);
    // The job is built before the printer is chosen: the logo's failure is what is answered.
    const Answer logo = post({JSON}, R"({"logo":"http://127.0.0.1:1/logo.png"})");
    EXPECT_EQ(logo.status, 400);
    EXPECT_TRUE(logo.body.starts_with(
        R"({"error":"failed to download logo (http://127.0.0.1:1/logo.png): )"))
        << logo.body;
    // No refusal in this test wrote a log entry or raised a shell event.
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(shell.events().empty());
}

// An empty raw body, a JSON "{}" and a JSON "[]" all count as empty print data. Unlike the
// refusals, each one names the chosen printer and is logged, which gives three entries.
TEST_F(PrintHandler, EmptyJobIsAnsweredAndLoggedAsAFailureWithoutPrinting) {
    set_default("P");
    for (const auto& [headers, body] : std::vector<std::pair<std::vector<HttpHeader>, std::string>>{
             {{}, ""}, {{JSON}, "{}"}, {{JSON}, "[]"}}) {
        const Answer answer = post(headers, body);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, R"({"error":"print data is empty","printer":"P"})");
    }
    const auto entries = log();
    ASSERT_EQ(entries.size(), 3u);
    // The entry's own timestamp is copied into the expected value, because the time of logging
    // cannot be predicted.
    EXPECT_EQ(entries.front(), (LogEntry{entries.front().time, false, "P", "print data is empty"}));
}

// In JSON mode the body's "printer" field overrides the default. In raw mode the same text is only
// print data, so the default queue is used. Both queues are missing, so both attempts end as
// logged 500 failures.
TEST_F(PrintHandler, RequestPrinterWinsOverTheDefaultAndFailuresAreLogged) {
    set_default("Default Queue");
    const Answer named = post({JSON}, R"({"printer":"Other Queue","text":"hi"})");
    EXPECT_EQ(named.status, 500);
    EXPECT_EQ(named.body,
              R"({"error":"printer \"Other Queue\" not found","printer":"Other Queue"})");

    const Answer raw = post({{"Content-Type", "text/plain"}}, R"({"printer":"Other Queue"})");
    EXPECT_EQ(raw.body,
              R"({"error":"printer \"Default Queue\" not found","printer":"Default Queue"})");

    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].printer, "Other Queue");
    EXPECT_EQ(entries[1].message, "printer \"Other Queue\" not found");
    EXPECT_FALSE(entries[1].ok);
    EXPECT_EQ(entries[0].printer, "Default Queue");
}

} // namespace
} // namespace velquor
