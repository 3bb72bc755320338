// Runs the shell application: the event loop on the calling thread, with the window `main` and
// the setup hook, until an exit request.
#pragma once

#include "config/app_context.hpp"
#include "shell/shell_handlers.hpp"

namespace velquor {

// Ends the process with the exit request's code. A failed start (window `main` or the setup
// hook) is reported on standard error and ends with code 1. SIGTERM asks for exit 0.
[[noreturn]] void run_shell(AppContext context, ShellHandlers handlers);

} // namespace velquor
