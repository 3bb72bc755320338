// SIGTERM ends the program the way the tray's "Quit" does: on the event loop, exit code 0.
#pragma once

#include <functional>

namespace velquor {

// Calls `quit` on the GUI thread when the process receives SIGTERM.
void route_sigterm_to(std::function<void()> quit);

} // namespace velquor
