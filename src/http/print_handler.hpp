// POST "/print": a JSON print request or a raw body becomes one job on one printer, is logged
// and answered.
#pragma once

#include "core/shell_handle.hpp"
#include "http/http_answer.hpp"
#include "http/http_request.hpp"

#include <span>

namespace velquor {

// JSON mode: some Content-Type header (name in any case) contains "application/json", any case.
bool is_json_request(std::span<const HttpHeader> headers);

Answer handle_print(ShellHandle& shell, HttpRequest& request);

} // namespace velquor
