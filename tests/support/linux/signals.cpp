/*
 * Sends SIGTERM or SIGINT to this process through kill, as a sender from outside would.
 */
#include "support/linux/signals.hpp"

#include <csignal>
#include <unistd.h>

namespace velquor::testing {

void send_terminate_to_self() {
    ::kill(::getpid(), SIGTERM);
}

void send_interrupt_to_self() {
    ::kill(::getpid(), SIGINT);
}

} // namespace velquor::testing
