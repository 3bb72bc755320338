// What a connection's side does with a POST /print body before the request joins the queue: reads
// it as a print request, downloads its logo and rasters it, so that a slow logo server or a large
// image holds up only its own request while the request thread builds and prints the others in
// queue order. Every byte this holds is counted against the server's bound first.
#pragma once

#include "http/connection_set.hpp"
#include "http/http_request.hpp"
#include "http/print_input.hpp"
#include "http/server_limits.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velquor {

using BodyResult = std::expected<std::string, BodyError>;

// A body that is read on the connection's own thread: small enough, or not JSON at all.
bool reads_in_place(std::span<const HttpHeader> headers, const BodyResult& body);

// A JSON body still to be read, with the bytes it holds.
struct UnreadBody {
    BodyResult body;
    HeldBytes held;
};

// What the preparation thread starts from: an input already read, or a body still to be read.
using PrintWork = std::variant<PrintInput, UnreadBody>;

// The input ready for the queue, or the reason the server is too busy to take it (503).
using Prepared = std::expected<PrintInput, std::string_view>;

// Blocks for as long as the logo's download, its turn to be decoded and the decoding take: runs on
// a thread of its own.
Prepared prepare_print(std::span<const HttpHeader> headers, PrintWork work,
                       ConnectionSet& connections, const ServerLimits& limits);

} // namespace velquor
