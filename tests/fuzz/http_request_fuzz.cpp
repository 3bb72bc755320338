// Fuzzes reading a request off a connection with the reader the server uses, the bytes arriving in
// pieces of the input's choosing and the peer going quiet or away at the end. No crash; every
// refusal is one of the server's own; no head over the bound is read; and a request read is the
// same whether its bytes came at once or in pieces.
#include "fuzz/fuzz_check.hpp"
#include "http/request_reading.hpp"
#include "http/routes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using velquor::HeadStep;
using velquor::RequestReader;
using velquor::fuzz::check;

struct Outcome {
    HeadStep::Kind kind = HeadStep::Kind::close;
    std::uint16_t status = 0;
    std::string refusal;
    std::string method;
    std::string target;
    unsigned version = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    HeadStep::Body body_plan = HeadStep::Body::none;
    std::optional<std::string> body;
    std::string body_error;
    bool operator==(const Outcome&) const = default;
};

// The peer: hands out the bytes at most `piece` at a time, as the connection reads them; at their
// end it either closes or goes quiet until the server's time runs out.
class Peer {
public:
    Peer(std::string_view bytes, std::size_t piece, bool goes_quiet)
        : rest_(bytes), piece_(piece), goes_quiet_(goes_quiet) {}

    // One read into the reader; false when nothing more comes.
    bool read_into(RequestReader& reader) {
        if (rest_.empty()) {
            return false;
        }
        const auto space = reader.space();
        check(space.size() > 0, "a reader that waits for more has room for it");
        const std::size_t n = std::min({rest_.size(), piece_, space.size()});
        std::memcpy(space.data(), rest_.data(), n);
        reader.received(n);
        rest_.remove_prefix(n);
        return true;
    }

    bool goes_quiet() const { return goes_quiet_; }

private:
    std::string_view rest_;
    std::size_t piece_;
    bool goes_quiet_;
};

Outcome read_request(std::string_view bytes, std::size_t piece, bool goes_quiet,
                     const velquor::ServerLimits& limits) {
    Peer peer(bytes, piece, goes_quiet);
    RequestReader reader(limits);
    HeadStep step = reader.read_head(false);
    while (step.kind == HeadStep::Kind::more) {
        if (!peer.read_into(reader)) {
            step = peer.goes_quiet() ? reader.head_timed_out() : reader.read_head(true);
            break;
        }
        step = reader.read_head(false);
    }

    Outcome out;
    out.kind = step.kind;
    if (step.kind == HeadStep::Kind::refuse) {
        out.status = step.refusal.status;
        out.refusal = step.refusal.body;
    }
    if (step.kind != HeadStep::Kind::request) {
        return out;
    }
    const velquor::RequestHead& head = reader.head();
    out.method = head.method;
    out.target = head.target;
    out.version = head.version;
    for (const auto& header : head.headers) {
        out.headers.emplace_back(header.name, header.value);
    }
    out.body_plan = step.body;
    if (step.body == HeadStep::Body::empty) {
        out.body = "";
    } else if (step.body == HeadStep::Body::too_large) {
        out.body_error = reader.body_too_large().message;
    } else if (step.body == HeadStep::Body::read) {
        velquor::BodyStep body = reader.read_body(false);
        while (body.kind == velquor::BodyStep::Kind::more) {
            if (!peer.read_into(reader)) {
                body = peer.goes_quiet() ? velquor::BodyStep{velquor::BodyStep::Kind::failed,
                                                             RequestReader::body_too_slow()}
                                         : reader.read_body(true);
                break;
            }
            body = reader.read_body(false);
        }
        if (body.kind == velquor::BodyStep::Kind::done) {
            out.body = reader.take_body();
        } else {
            out.body_error = body.error.message;
        }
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
    Outcome pieces = read_request(bytes, piece, goes_quiet, limits);
    // A malformed chunked body is refused however it arrives, but the parser may see the fault
    // at another place when a chunk's header line is cut (a quoted extension that never ends
    // reads as too large a chunk): the body is refused both times, the reason may differ.
    if (!whole.body_error.empty() && !pieces.body_error.empty()) {
        pieces.body_error = whole.body_error;
    }
    // A malformed head that never ends may be refused at once or only when the peer leaves or
    // times out, depending on how much of it the parser saw at one time; a request that is read
    // is the same request however its bytes arrived.
    const auto no_request = [](const Outcome& o) {
        return o.kind != HeadStep::Kind::request;
    };
    check(no_request(whole) ? no_request(pieces) : whole == pieces,
          "the same request whether the bytes come at once or in pieces");

    // A head read at all is within the bound; with the equality above, one read whole is read
    // however its bytes arrive. (A malformed request line cut just so may be refused as too
    // large or too slow rather than at once: the parser then loses sight of the head's end.)
    const std::size_t head_end = bytes.find("\r\n\r\n");
    if (whole.kind == HeadStep::Kind::request) {
        check(head_end != std::string_view::npos && head_end + 4 <= limits.head_bytes,
              "a head that is read is within the bound");
    }

    switch (whole.kind) {
    case HeadStep::Kind::refuse: {
        static constexpr std::uint16_t refusals[] = {400, 408, 417, 431, 501, 505};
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
    case HeadStep::Kind::request: {
        check(!whole.method.empty(), "a request has a method");
        check(whole.version == 10 || whole.version == 11, "HTTP/1.0 or HTTP/1.1");
        const bool reads_body = velquor::route_reads_body(whole.method, whole.target);
        check(reads_body == (whole.body_plan != HeadStep::Body::none &&
                             whole.body_plan != HeadStep::Body::unread),
              "only the route that reads a body gets one");
        check(!whole.body || whole.body->size() <= limits.body_bytes, "bodies within the limit");
        check(!reads_body || whole.body.has_value() != !whole.body_error.empty(),
              "a body or the reason there is none");
        for (const auto& header : whole.headers) {
            check(!header.first.empty(), "header names are not empty");
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
