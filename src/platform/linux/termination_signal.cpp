/*
 * Makes SIGTERM readable input. The first call creates a pipe and installs a handler that writes
 * one byte per signal. Later calls return the same read end, and draining empties it.
 */
#include "platform/termination_signal.hpp"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velquor::platform {

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_sigterm(int) {
    const char byte = 1;
    // Only async-signal-safe work here.
    [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
}

} // namespace

int termination_signal_fd() {
    if (signal_pipe[0] >= 0) {
        return signal_pipe[0];
    }
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = on_sigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    return signal_pipe[0];
}

void drain_termination_signal(int fd) {
    char bytes[16];
    // With the non-blocking descriptor from termination_signal_fd, the loop ends once the pipe is
    // empty instead of waiting.
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace velquor::platform
