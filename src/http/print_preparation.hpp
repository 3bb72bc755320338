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

// A JSON body still to be read, with the bytes it holds.
struct UnreadBody {
    BodyResult body;
    HeldBytes held;
};

// What the preparation thread starts from: an input already read, or a body still to be read.
using PrintWork = std::variant<PrintInput, UnreadBody>;

// What the connection's own thread makes of a body read whole: a small one, or one that is not
// JSON, is read in place; a large JSON body is left for the preparation thread to read.
PrintWork receive_print(std::span<const HttpHeader> headers, BodyResult body, HeldBytes held);

// The input, when the work needs nothing more before the queue; else null.
PrintInput* ready_for_queue(PrintWork& work);

// The input ready for the queue, or the reason the server is too busy to take it (503).
using Prepared = std::expected<PrintInput, std::string_view>;

// Blocks for as long as the logo's download, its turn to be decoded and the decoding take: runs on
// a thread of its own.
Prepared prepare_print(std::span<const HttpHeader> headers, PrintWork work,
                       ConnectionSet& connections, const ServerLimits& limits);

} // namespace velquor
