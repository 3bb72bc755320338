// Fuzzes the answer framing with request headers from the input (TE, Connection and any other):
// no crash; every framed answer parses back as exactly one HTTP answer with the same body (none
// for HEAD and 204), chunks of at most 8192 bytes, chunked only to HTTP/1.1 and, without a TE
// header, exactly from 32768 bytes on.
#include "core/ascii.hpp"
#include "fuzz/fuzz_check.hpp"
#include "http/http_framing.hpp"
#include "support/fake_request.hpp"

#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Byte 0 holds the flags: bit 0 selects HTTP/1.0, bit 1 selects HEAD, and the bits above choose
// the status. Bytes 1 and 2 give a big-endian body size modulo 40000. The remaining bytes are
// header lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    // Fewer than three bytes cannot hold the flags and the size.
    if (size < 3) {
        return 0;
    }
    static constexpr std::array<std::uint16_t, 5> statuses{200, 204, 400, 404, 500};
    const std::uint8_t flags = data[0];
    // For example, bytes 0x80 0x00 give 32768, exactly the size at which chunking starts, and 0x9C
    // 0x40 give 40000, which wraps to 0.
    const std::size_t body_size = (std::size_t(data[1]) << 8 | data[2]) % 40000;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

    velquor::testing::FakeRequest request((flags & 2) ? "HEAD" : "GET", "/status");
    request.version_number = (flags & 1) ? 10 : 11;
    bool has_te = false;
    while (!rest.empty()) {
        // Without a newline, `find` gives npos and the line is the whole rest. The `min` below
        // then empties `rest` instead of overrunning it.
        const auto line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // The name is everything before the first colon, and the value keeps everything after it,
        // including leading spaces.
        request.header_list.push_back(
            {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
        // A TE header under any letter case can change the framing, so the size rule is only
        // checked without one.
        has_te =
            has_te || velquor::ascii::equals_ignoring_case(request.header_list.back().name, "TE");
    }
    velquor::keeps_alive(request);

    std::string body(body_size, 'b');
    // A digit every 97 bytes makes a body that was shifted or cut in the wrong place compare
    // unequal.
    for (std::size_t i = 0; i < body.size(); i += 97) {
        body[i] = static_cast<char>('0' + i % 10);
    }
    const velquor::Answer answer{statuses[(flags >> 2) % statuses.size()], body};
    // A fixed date keeps the framed answer the same for the same input.
    const std::string framed =
        velquor::frame_answer(answer, request, "Sun, 06 Nov 1994 08:49:37 GMT");

    namespace http = boost::beast::http;
    http::response_parser<http::string_body> parser;
    // Eager parsing takes the whole body in one `put`, and no body limit applies. `skip` tells the
    // parser that an answer to HEAD carries no body even if it declares one.
    parser.eager(true);
    parser.body_limit(boost::none);
    parser.skip(request.method() == "HEAD");
    boost::beast::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(framed), ec);
    check(!ec && parser.is_done(), "the answer parses whole");
    check(used == framed.size(), "nothing follows the answer");
    const bool no_body = request.method() == "HEAD" || answer.status == 204;
    check(parser.get().body() == (no_body ? std::string() : body), "the body comes back");
    check(framed.starts_with(request.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 "),
          "the status line has the request's version");

    // A chunked answer is recognised only by this exact header line.
    const bool chunked = framed.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos;
    check(!chunked || (request.version() == 11 && !no_body),
          "chunked only to HTTP/1.1 with a body");
    if (!has_te && !no_body && request.version() == 11) {
        check(chunked == (body.size() >= velquor::CHUNKED_THRESHOLD), "the size rule");
    }
    if (chunked) {
        // The walk starts after the blank line that ends the head. Each chunk is a hex size line,
        // CRLF, the data, then CRLF, so the next size line starts at line_end + 2 + chunk + 2. A
        // size of "2000" is 8192 bytes, the most allowed, and a zero size ends the walk.
        std::size_t at = framed.find("\r\n\r\n") + 4;
        while (true) {
            const auto line_end = framed.find("\r\n", at);
            const std::size_t chunk = std::stoul(framed.substr(at, line_end - at), nullptr, 16);
            check(chunk <= velquor::CHUNK_SIZE, "chunks of at most 8192 bytes");
            if (chunk == 0) {
                break;
            }
            at = line_end + 2 + chunk + 2;
        }
    }
    return 0;
}
