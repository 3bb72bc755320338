// The route table of the print service: picks each request's answer by method, then path.
#pragma once

#include "core/shell_handle.hpp"
#include "http/http_answer.hpp"
#include "http/http_request.hpp"

#include <string_view>

namespace velquor {

// The target up to, not including, the first "?"; nothing is decoded or normalised.
std::string_view request_path(std::string_view target);

// Whether the route for this method and target reads the request body (POST "/print" only).
bool route_reads_body(std::string_view method, std::string_view target);

// The answer of a route that needs neither the printers nor the settings (GET "/status", OPTIONS,
// every path not found), or null for one that does (GET "/printers", POST "/print"). These answers
// never change, so the connection's side gives them at once.
const Answer* answer_without_state(std::string_view method, std::string_view target);

// The answer to one request; runs on the request thread, one request at a time.
Answer route_request(ShellHandle& shell, HttpRequest& request);

} // namespace velquor
