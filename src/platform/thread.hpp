// Threads with a chosen stack size, which the standard library cannot ask for.
#pragma once

#include <cstddef>
#include <functional>

namespace velquor::platform {

// Starts a detached thread running body on a stack of stack_bytes; false when the system refuses.
bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

} // namespace velquor::platform
