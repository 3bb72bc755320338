// Fuzzes reading a request off a connection: the parser set up as the server sets it up, the
// head and body steps the server takes, with the bytes arriving in pieces of the input's choosing
// and the peer going quiet or away at the end. No crash; every refusal is one of the server's
// own; and a request read is the same whether its bytes came at once or in pieces.
#include "fuzz/fuzz_check.hpp"
#include "http/request_reading.hpp"
#include "http/routes.hpp"

#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/read.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;
using velquor::HeadStep;
using velquor::fuzz::check;

// The peer: hands out the bytes at most `piece` at a time; at their end it either closes or
// goes quiet until the server's timer cancels the read.
class PeerStream {
public:
    PeerStream(std::string_view bytes, std::size_t piece, bool goes_quiet)
        : rest_(bytes), piece_(piece), goes_quiet_(goes_quiet) {}

    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec) {
        ec = {};
        if (rest_.empty()) {
            timed_out_ = goes_quiet_;
            ec = goes_quiet_ ? error_code(asio::error::operation_aborted)
                             : error_code(asio::error::eof);
            return 0;
        }
        const std::size_t n =
            asio::buffer_copy(buffers, asio::buffer(rest_.data(), std::min(rest_.size(), piece_)));
        rest_.remove_prefix(n);
        return n;
    }

    template <class Buffers> std::size_t read_some(const Buffers& buffers) {
        error_code ec;
        return read_some(buffers, ec);
    }

    bool timed_out() const { return timed_out_; }

private:
    std::string_view rest_;
    std::size_t piece_;
    bool goes_quiet_;
    bool timed_out_ = false;
};

struct Outcome {
    HeadStep::Kind kind = HeadStep::Kind::close;
    std::uint16_t status = 0;
    std::string refusal;
    std::string method;
    std::string target;
    unsigned version = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::string body_error;
    bool operator==(const Outcome&) const = default;
};

Outcome read_request(std::string_view bytes, std::size_t piece, bool goes_quiet,
                     const velquor::ServerLimits& limits) {
    PeerStream peer(bytes, piece, goes_quiet);
    boost::beast::flat_buffer buffer(velquor::read_buffer_bytes(limits));
    velquor::RequestParser parser;
    velquor::prepare_head(parser, limits);
    error_code ec;
    const std::size_t head_size = http::read_header(peer, buffer, parser, ec);
    const HeadStep step =
        velquor::head_step(ec, peer.timed_out(), head_size, parser, buffer, limits);

    Outcome out;
    out.kind = step.kind;
    if (step.kind == HeadStep::Kind::close) {
        return out;
    }
    if (step.kind == HeadStep::Kind::refuse) {
        out.status = step.status;
        out.refusal = step.body;
        return out;
    }
    const auto& head = parser.get();
    out.method = std::string(head.method_string());
    out.target = std::string(head.target());
    out.version = head.version();
    for (const auto& field : head) {
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    if (step.kind == HeadStep::Kind::read_body) {
        velquor::prepare_body(parser, limits);
        http::read(peer, buffer, parser, ec);
        auto body = velquor::body_result(ec, peer.timed_out(), parser, limits);
        if (body) {
            out.body = std::move(*body);
        } else {
            out.body_error = body.error().message;
        }
    } else if (step.kind == HeadStep::Kind::empty_body) {
        out.body = "";
    } else if (step.kind == HeadStep::Kind::too_large) {
        out.body_error = velquor::body_too_large(limits).message;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // Small limits, so that inputs of a few kilobytes reach them.
    velquor::ServerLimits limits;
    limits.head_bytes = 2048;
    limits.body_bytes = 4096;
    const std::uint8_t flags = data[0];
    const bool goes_quiet = flags & 1;
    const std::size_t piece = 1 + (flags >> 1);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const Outcome whole = read_request(bytes, bytes.size() + 1, goes_quiet, limits);
    const Outcome pieces = read_request(bytes, piece, goes_quiet, limits);
    // A malformed head that never ends may be refused at once or only when the peer leaves or
    // times out, depending on how much of it the parser saw at one time; a request that is read
    // is the same request however its bytes arrived.
    const auto no_request = [](const Outcome& o) {
        return o.kind == HeadStep::Kind::refuse || o.kind == HeadStep::Kind::close;
    };
    check(no_request(whole) ? no_request(pieces) : whole == pieces,
          "the same request whether the bytes come at once or in pieces");

    switch (whole.kind) {
    case HeadStep::Kind::refuse: {
        static constexpr std::uint16_t refusals[] = {400, 408, 417, 431, 505};
        check(std::ranges::find(refusals, whole.status) != std::end(refusals),
              "a refusal of the server's own");
        check(whole.status != 408 || goes_quiet, "408 only for a peer that went quiet");
        if (whole.status != 505) {
            const auto body = nlohmann::json::parse(whole.refusal, nullptr, false);
            check(body.is_object() && body.size() == 1 && body.contains("error") &&
                      body["error"].is_string(),
                  "a refusal's body is {\"error\": text}");
        }
        break;
    }
    case HeadStep::Kind::close:
        break;
    default: {
        check(!whole.method.empty(), "a request has a method");
        check(whole.version == 10 || whole.version == 11, "HTTP/1.0 or HTTP/1.1");
        const bool reads_body = velquor::route_reads_body(whole.method, whole.target);
        check(reads_body == (whole.kind != HeadStep::Kind::answer),
              "only the route that reads a body gets one");
        check(!whole.body || whole.body->size() <= limits.body_bytes, "bodies within the limit");
        check(whole.body.has_value() != !whole.body_error.empty() || !reads_body,
              "a body or the reason there is none");
        std::size_t head_bytes = whole.method.size() + whole.target.size();
        for (const auto& [name, value] : whole.headers) {
            check(!name.empty(), "header names are not empty");
            head_bytes += name.size() + value.size();
        }
        check(head_bytes <= limits.head_bytes, "heads within the limit");
    }
    }
    return 0;
}
