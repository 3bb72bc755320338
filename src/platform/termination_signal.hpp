// SIGTERM turned into a readable descriptor, so an event loop can handle it as input.
#pragma once

namespace velquor::platform {

// A non-blocking descriptor that becomes readable on each SIGTERM; -1 when it cannot be made.
int termination_signal_fd();

// Reads away what the signals left in the descriptor.
void drain_termination_signal(int fd);

} // namespace velquor::platform
