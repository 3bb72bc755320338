/*
 * Checks the exact bytes frame_answer, frame_continue and frame_refusal write for an answer: the
 * header lines and their order, and whether the body goes with a length, in chunks, or not at all.
 * It also checks how the request's method, its version and its TE and Connection headers steer
 * those choices, and the format http_date writes. Requests are built as FakeRequest values, and
 * version_number 10 turns the status line into HTTP/1.0. Every framing call gets the fixed DATE,
 * so whole strings can be compared.
 */
#include "http/http_framing.hpp"
#include "support/fake_request.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using testing::FakeRequest;

// A fixed Date value handed to every framing call, so each expected head is known in advance; the
// last test checks that http_date writes this same string for its time.
constexpr std::string_view DATE = "Tue, 15 Dec 2026 19:22:09 GMT";

// The +4 keeps the blank line that ends the head inside the head, so whatever follows in the
// framed string is the body alone.
std::string head_of(const std::string& framed) {
    return framed.substr(0, framed.find("\r\n\r\n") + 4);
}

// Builds the head every JSON answer is expected to carry, in exactly this order; an empty
// length_line leaves the length header out, as a 204 answer needs.
std::string expected_head(std::string_view status_line, std::string_view length_line) {
    std::string head = std::string(status_line) + "\r\nServer: " + std::string(server_token()) +
                       "\r\nDate: " + std::string(DATE) +
                       "\r\nContent-Type: application/json; charset=utf-8"
                       "\r\nAccess-Control-Allow-Origin: *"
                       "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
                       "\r\nAccess-Control-Allow-Headers: Content-Type\r\n";
    if (!length_line.empty()) {
        head += std::string(length_line) + "\r\n";
    }
    return head + "\r\n";
}

TEST(AnswerFraming, ExactHeadersInOrderThenBody) {
    FakeRequest request("GET", "/status");
    // The body is 16 bytes long, hence the Content-Length: 16 expected below.
    const Answer answer{200, R"({"app":"orvale"})"};
    EXPECT_EQ(frame_answer(answer, request, DATE),
              expected_head("HTTP/1.1 200 OK", "Content-Length: 16") + answer.body);

    // Only the status line changes for HTTP/1.0; the headers stay the same.
    request.version_number = 10;
    EXPECT_EQ(frame_answer({404, "{}"}, request, DATE),
              expected_head("HTTP/1.0 404 Not Found", "Content-Length: 2") + "{}");
}

TEST(AnswerFraming, NoContentHasNeitherBodyNorLength) {
    FakeRequest request("OPTIONS", "/anything");
    // The {} body passed in is dropped, and no length line is written for a 204.
    EXPECT_EQ(frame_answer({204, "{}"}, request, DATE),
              expected_head("HTTP/1.1 204 No Content", ""));
}

TEST(AnswerFraming, HeadGetsTheLengthButNoBody) {
    // Even with TE: chunked, a HEAD answer carries the 30-byte length of the body it would have
    // sent, and sends no body.
    FakeRequest request("HEAD", "/status", {{"TE", "chunked"}});
    const std::string body(30, 'x');
    EXPECT_EQ(frame_answer({404, body}, request, DATE),
              expected_head("HTTP/1.1 404 Not Found", "Content-Length: 30"));
}

TEST(AnswerFraming, LargeBodiesAreChunkedInPiecesOf8192) {
    FakeRequest request("POST", "/print");
    std::string body(CHUNKED_THRESHOLD + 100, 'a');
    // These two bytes end the first chunk and open the second, so a boundary one byte off changes
    // the expected chunks.
    body[8191] = 'b';
    body[8192] = 'c';
    const auto framed = frame_answer({400, body}, request, DATE);
    ASSERT_EQ(head_of(framed),
              expected_head("HTTP/1.1 400 Bad Request", "Transfer-Encoding: chunked"));
    std::string expected_chunks;
    for (std::size_t at = 0; at < body.size(); at += CHUNK_SIZE) {
        const auto piece = body.substr(at, CHUNK_SIZE);
        // Chunk sizes are written in hex: 2000 is 8192. A body of CHUNKED_THRESHOLD + 100 bytes is
        // four whole pieces of 8192, then a last piece of 100, written 64.
        expected_chunks +=
            (piece.size() == CHUNK_SIZE ? "2000" : "64") + std::string("\r\n") + piece + "\r\n";
    }
    EXPECT_EQ(framed.substr(head_of(framed).size()), expected_chunks + "0\r\n\r\n");

    // One byte below the threshold, and any size to an HTTP/1.0 peer: a length.
    body.resize(CHUNKED_THRESHOLD - 1);
    // 32767 is CHUNKED_THRESHOLD - 1, so the threshold is 32768, and a body must reach it to be
    // chunked.
    EXPECT_NE(frame_answer({400, body}, request, DATE).find("Content-Length: 32767\r\n"),
              std::string::npos);
    body.resize(CHUNKED_THRESHOLD * 2);
    request.version_number = 10;
    // Twice the threshold, 65536 bytes, still goes with a length to an HTTP/1.0 request.
    EXPECT_NE(frame_answer({400, body}, request, DATE).find("Content-Length: 65536\r\n"),
              std::string::npos);
}

TEST(AnswerFraming, TeHeaderOverridesTheSizeRule) {
    struct Case {
        std::vector<HttpHeader> headers;
        std::size_t body_size;
        bool chunked;
    };
    // A TE naming chunked with a nonzero weight forces chunking even at 10 bytes. One preferring
    // identity keeps a length even at 40000, above the threshold. Anything else, including a
    // weight that does not parse, falls to the size rule. Several TE headers are read together.
    const std::vector<Case> cases = {
        {{{"TE", "chunked"}}, 10, true},
        {{{"te", "CHUNKED;q=0.5"}}, 10, true},
        {{{"TE", "identity"}}, 40000, false},
        {{{"TE", "chunked;q=0"}}, 10, false},
        {{{"TE", "chunked;q=0"}}, 40000, true}, // weight 0 names nothing: size rule
        {{{"TE", "identity;q=0.3, chunked;q=0.8"}}, 40000, true},
        {{{"TE", "chunked;q=0.2, identity;q=0.9"}}, 40000, false},
        {{{"TE", "trailers, deflate"}}, 10, false},
        {{{"TE", "identity;q=0.5"}, {"TE", "chunked"}}, 10, true},
        {{{"TE", "chunked, identity"}}, 40000, true}, // a tie goes to the first listed
        {{{"TE", "chunked;q=bad"}}, 10, false},
    };
    for (const auto& c : cases) {
        FakeRequest request("GET", "/status", c.headers);
        const auto framed = frame_answer({200, std::string(c.body_size, 'x')}, request, DATE);
        const bool chunked = framed.find("Transfer-Encoding: chunked\r\n") != std::string::npos;
        EXPECT_EQ(chunked, c.chunked) << c.headers.back().value << " size " << c.body_size;
        // Every answer carries exactly one of chunking or a length.
        EXPECT_NE(chunked, framed.find("Content-Length:") != std::string::npos);
    }
    // An HTTP/1.0 request asking for chunked still gets a length.
    FakeRequest old("GET", "/status", {{"TE", "chunked"}});
    old.version_number = 10;
    EXPECT_NE(frame_answer({200, "{}"}, old, DATE).find("Content-Length: 2"), std::string::npos);
}

TEST(AnswerFraming, ConnectionStaysOpenByVersionAndConnectionHeader) {
    struct Case {
        unsigned version;
        std::vector<HttpHeader> headers;
        bool keeps;
    };
    // Header names and values match without regard to case, and whole tokens only: closed-caption
    // is not close. An HTTP/1.0 request stays open only when it asks for keep-alive, and a close
    // among its Connection headers wins.
    const std::vector<Case> cases = {
        {11, {}, true},
        {11, {{"Connection", "close"}}, false},
        {11, {{"connection", "Keep-Alive, Upgrade"}}, false},
        {11, {{"Connection", "CLOSE"}}, false},
        {10, {}, false},
        {10, {{"Connection", "keep-alive"}}, true},
        {10, {{"Connection", "keep-alive"}, {"Connection", "close"}}, false},
        {11, {{"Connection", "closed-caption"}}, true},
    };
    for (const auto& c : cases) {
        FakeRequest request("GET", "/status", c.headers);
        request.version_number = c.version;
        EXPECT_EQ(keeps_alive(request), c.keeps)
            << c.version << " " << (c.headers.empty() ? "" : c.headers.back().value);
    }
}

TEST(AnswerFraming, InterimAndRefusalAnswers) {
    EXPECT_EQ(frame_continue(DATE),
              "HTTP/1.1 100 Continue\r\nServer: " + std::string(server_token()) +
                  "\r\nDate: " + std::string(DATE) + "\r\n\r\n");
    const std::string text = "This server only supports HTTP versions 1.0 and 1.1";
    // 51 is the byte length of this text. A refusal carries only Server, Date, Content-Type and
    // Content-Length, without the cross-origin headers.
    EXPECT_EQ(frame_refusal(505, "text/plain; charset=utf-8", text, DATE),
              "HTTP/1.1 505 HTTP Version Not Supported\r\nServer: " + std::string(server_token()) +
                  "\r\nDate: " + std::string(DATE) +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 51\r\n\r\n" +
                  text);
}

TEST(AnswerFraming, HttpDateIsImfFixdate) {
    using namespace std::chrono;
    // Fractions of a second are dropped, not rounded: 37.999 s is written as 37.
    EXPECT_EQ(http_date(sys_days{1994y / November / 6} + 8h + 49min + 37s + 999ms),
              "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(http_date(sys_days{2026y / December / 15} + 19h + 22min + 9s), DATE);
}

} // namespace
} // namespace velquor
