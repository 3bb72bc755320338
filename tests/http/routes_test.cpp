/*
 * Tests route_request on a FakeShell and a FakeRequest. Each method and target pair maps to the
 * status answer, the cross-origin 204, or 404. The test also checks which routes read the request
 * body and where request_path cuts off the query.
 */
#include "http/routes.hpp"
#include "support/fake_request.hpp"
#include "support/fake_shell.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using testing::FakeRequest;
using testing::FakeShell;

// Matching compares method and path byte for byte after the query is dropped. Lower-case methods,
// HEAD, a trailing slash, a different case, percent-encoding and absolute-form targets are all
// 404. OPTIONS answers 204 with "{}" for any target, including "*" and unknown paths.
TEST(Routes, TableByMethodThenPath) {
    const std::string status = R"({"app":"orvale","status":"ok","version":"0.3.0"})";
    const std::string not_found = R"({"error":"endpoint not found"})";
    struct Case {
        std::string method;
        std::string target;
        std::uint16_t status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"GET", "/status", 200, status},
        {"GET", "/status?x=1", 200, status},
        {"GET", "/status?", 200, status},
        {"GET", "/status/", 404, not_found},
        {"GET", "/STATUS", 404, not_found},
        {"GET", "/%73tatus", 404, not_found},
        {"GET", "http://localhost:3535/status", 404, not_found},
        {"get", "/status", 404, not_found},
        {"HEAD", "/status", 404, not_found},
        {"POST", "/status", 404, not_found},
        {"GET", "/print", 404, not_found},
        {"PUT", "/print", 404, not_found},
        {"DELETE", "/status", 404, not_found},
        {"POST", "/print/", 404, not_found},
        {"OPTIONS", "/status", 204, "{}"},
        {"OPTIONS", "/no/such/path?q", 204, "{}"},
        {"OPTIONS", "*", 204, "{}"},
    };
    FakeShell shell;
    for (const auto& c : cases) {
        FakeRequest request(c.method, c.target);
        const Answer answer = route_request(shell, request);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(answer.body, c.body) << c.method << " " << c.target;
        // None of these routes reads the body, not even the 404s or OPTIONS.
        EXPECT_EQ(request.body_reads, 0) << c.method << " " << c.target;
    }
    EXPECT_TRUE(shell.events().empty()); // nothing of this is logged
}

TEST(Routes, OnlyPostPrintReadsTheBodyWhateverTheQuery) {
    FakeShell shell;
    // The query does not stop /print from matching. The empty body is read once, and the request
    // then fails on the missing printer.
    FakeRequest request("POST", "/print?copies=2", {}, std::string());
    const Answer answer = route_request(shell, request);
    EXPECT_EQ(request.body_reads, 1);
    EXPECT_EQ(answer.body, R"({"error":"no printer specified and no default printer configured"})");
}

// Only the first '?' cuts the target, so later ones stay in the dropped query. A target that
// starts with '?' gives an empty path.
TEST(Routes, PathIsTheTargetBeforeTheFirstQuestionMark) {
    EXPECT_EQ(request_path("/print?a=1?b"), "/print");
    EXPECT_EQ(request_path("?x"), "");
    EXPECT_EQ(request_path("/printers"), "/printers");
}

} // namespace
} // namespace velquor
