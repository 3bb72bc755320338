// A thread with a reserved stack of a chosen size, run to its end.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace velquor::platform {

// Runs `body` on a new thread with that stack size and waits for it; the error is the
// system's description when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body);

} // namespace velquor::platform
