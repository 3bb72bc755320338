// The refusal rules of a request head, on bytes and header values: versions named on the request
// line, expectations, transfer codings, and header lines folded onto the next however the head's
// bytes are cut.
#include "http/request_head.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

// A request line that is well formed but names another version is told apart from one that cannot
// be read. HTTP/2.0 and HTTP/0.9 name other versions. So does "HTTP/1.2" with no line end yet, so
// the line can be judged before it is complete. "1.x", a two-digit "12" with no dot, and "HTTPS/"
// are malformed and not other versions. So is a line too short for method and target, and so is an
// empty line.
TEST(RequestHead, OtherVersionsAreToldApartFromMalformedRequestLines) {
    struct Case {
        std::string bytes;
        bool other_version;
    };
    const std::vector<Case> cases = {
        {"GET /status HTTP/2.0\r\n\r\n", true},
        {"GET /status HTTP/0.9\r\nHost: x\r\n\r\n", true},
        {"GET / HTTP/1.2", true}, // the line so far
        {"GET /status HTTP/1.x\r\n\r\n", false},
        {"GET /status HTTP/12\r\n\r\n", false},
        {"GET /status HTTPS/1.1\r\n\r\n", false},
        {"HTTP/2.0\r\n", false}, // too short to hold a method and a target
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_other_version(c.bytes), c.other_version) << c.bytes;
    }
    // Unlike the refusals below, the version refusal is plain text, not JSON.
    const HeadRefusal refusal = version_refusal();
    EXPECT_EQ(refusal.status, 505);
    EXPECT_EQ(refusal.body, "This server only supports HTTP versions 1.0 and 1.1");
    EXPECT_EQ(refusal.content_type, "text/plain; charset=utf-8");
}

// Both the header name and the "100-continue" value are matched without regard to case. The second
// argument is the version as major times ten plus minor. With no Expect header, or on 1.0 where a
// client does not wait, the result is false. Only 1.1 with 100-continue gives true.
TEST(RequestHead, OnlyHundredContinueIsExpectedAndOnlyHttp11WaitsForIt) {
    EXPECT_EQ(check_expectations({}, 11), false);
    EXPECT_EQ(check_expectations({{{"expect", "100-Continue"}}}, 11), true);
    EXPECT_EQ(check_expectations({{{"Expect", "100-continue"}}}, 10), false);
    // One unsupported value among several Expect headers refuses the whole request with 417, and
    // the body names that value ("200-ok"), not the accepted one.
    const auto refused =
        check_expectations({{{"Expect", "100-continue"}, {"Expect", "200-ok"}}}, 11);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 417);
    EXPECT_EQ(refused.error().body, R"({"error":"unsupported expectation: 200-ok"})");
}

// Status 0 marks a case that must pass. Only one Transfer-Encoding header holding exactly
// "chunked" is accepted, matched without regard to case or surrounding blanks. Other lists,
// parameters, empty values and even a repeated "chunked" header are malformed (400). A coding that
// is well formed but unknown, such as gzip or br, is 501 and named, even when it sits on its own
// header line before chunked.
TEST(RequestHead, TransferCodingsOtherThanChunkedAloneAreRefused) {
    const std::string bad = R"({"error":"malformed request: bad Transfer-Encoding"})";
    struct Case {
        std::vector<HttpHeader> headers;
        std::uint16_t status; // 0: accepted
        std::string body;
    };
    const std::vector<Case> cases = {
        {{}, 0, ""},
        {{{"Transfer-Encoding", "chunked"}}, 0, ""},
        {{{"transfer-encoding", " Chunked "}}, 0, ""},
        {{{"Transfer-Encoding", "chunked, identity"}}, 400, bad},
        {{{"Transfer-Encoding", "identity"}}, 400, bad},
        {{{"Transfer-Encoding", "chunked;x=1"}}, 400, bad},
        {{{"Transfer-Encoding", ""}}, 400, bad},
        {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, 400, bad},
        {{{"Transfer-Encoding", "gzip, chunked"}},
         501,
         R"({"error":"unsupported transfer coding: gzip"})"},
        {{{"Transfer-Encoding", "br"}, {"Transfer-Encoding", "chunked"}},
         501,
         R"({"error":"unsupported transfer coding: br"})"},
    };
    for (const auto& c : cases) {
        const auto refusal = check_transfer_codings(c.headers);
        // Failure messages show only the first header's value, or "none" when there are no
        // headers.
        const std::string shown = c.headers.empty() ? "none" : c.headers.front().value;
        // ASSERT ends the test at the first mismatch, so the dereference below only runs when a
        // refusal was both expected and given.
        ASSERT_EQ(refusal.has_value(), c.status != 0) << shown;
        if (refusal) {
            EXPECT_EQ(refusal->status, c.status) << shown;
            EXPECT_EQ(refusal->body, c.body) << shown;
        }
    }
}

// A fold is a header line that starts with a space or tab, continuing the line before it. It only
// counts inside the head; a space after the empty line begins the body. Each head is fed whole and
// also in small pieces, so a CRLF or the leading blank can land at a piece boundary and FoldScan
// must carry state between feeds.
TEST(RequestHead, FoldedLinesAreFoundHoweverTheBytesAreCut) {
    struct Case {
        std::string head;
        bool folded;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nX-Note: one\r\n two\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nX-Note: one\r\n\ttwo\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nX-Note: one two\r\n\r\n", false},
        // What follows the empty line is the body.
        {"GET / HTTP/1.1\r\n\r\n body", false},
    };
    for (const auto& c : cases) {
        // A piece size of 1 splits every CR from its LF. A size of 3 cuts lines at odd points. The
        // head's own size feeds it in one call.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.head.size()}) {
            FoldScan scan;
            // substr clips the last piece at the end: a 10-byte head in pieces of 3 is fed as 3,
            // 3, 3 and 1 bytes.
            for (std::size_t at = 0; at < c.head.size(); at += piece) {
                scan.feed(std::string_view(c.head).substr(at, piece));
            }
            EXPECT_EQ(scan.found(), c.folded) << c.head << " in pieces of " << piece;
        }
    }
}

} // namespace
} // namespace velquor
