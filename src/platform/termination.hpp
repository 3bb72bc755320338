// The operating system's request that the program end (SIGTERM or SIGINT on Linux, a console
// control event on Windows), turned into one callback.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace velquor::platform {

// From now on, the first such request calls `on_request` once, on a thread of its own; the
// process is not ended by the request itself. Call once, before any other thread starts. The
// error is the system's description.
std::expected<void, std::string> on_termination_request(std::function<void()> on_request);

} // namespace velquor::platform
