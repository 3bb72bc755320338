// POST "/print": a JSON print request or a raw body becomes one job on one printer, is logged
// and answered.
#pragma once

#include "core/shell_handle.hpp"
#include "http/http_answer.hpp"
#include "http/http_request.hpp"
#include "http/print_input.hpp"

namespace velquor {

// Builds the job from the request's print input, picks the printer, prints, logs and answers;
// runs on the request thread.
Answer handle_print(ShellHandle& shell, HttpRequest& request);

} // namespace velquor
