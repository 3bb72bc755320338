// Threads with a chosen stack size, which the standard library cannot ask for.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace velquor::platform {

// Starts a detached thread running body on a stack of stack_bytes; false when the system refuses.
bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

// Runs `body` on a new thread with that stack size and waits for it; the error is the
// system's description when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body);

} // namespace velquor::platform
