// What a connection's side does with a POST /print body before the request joins the queue: reads
// it as a print request and fetches its logo, so that a slow logo holds up only its own request
// while the request thread builds and prints the others in queue order.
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

// What the preparation thread starts from: an input already read, or a body still to be read.
using PrintWork = std::variant<PrintInput, BodyResult>;

// The input ready for the queue, or the reason the server is too busy to take it (503).
using Prepared = std::expected<PrintInput, std::string_view>;

// Blocks for as long as the logo download takes: runs on a thread of its own.
Prepared prepare_print(std::span<const HttpHeader> headers, PrintWork work,
                       ConnectionSet& connections, const ServerLimits& limits);

} // namespace velquor
