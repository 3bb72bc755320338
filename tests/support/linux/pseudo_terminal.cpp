/*
 * Opens a pseudo-terminal pair. The test keeps the controller side for reading. The port side is
 * opened once and set raw, so the program under test can open the device by name. Both descriptors
 * are closed in the destructor.
 */
#include "support/linux/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace velquor::testing {

PseudoTerminal::PseudoTerminal() {
    controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // ptsname returns a static buffer, so its text is copied into device_ at once.
    device_ = ::ptsname(controller_);
    // Held open so that the port's settings stay while the program opens and closes it.
    port_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (port_ < 0 || ::tcgetattr(port_, &raw) != 0) {
        throw std::runtime_error("cannot open " + device_);
    }
    ::cfmakeraw(&raw);
    if (::tcsetattr(port_, TCSANOW, &raw) != 0) {
        throw std::runtime_error("cannot make " + device_ + " raw");
    }
}

PseudoTerminal::~PseudoTerminal() {
    if (port_ >= 0) {
        ::close(port_);
    }
    if (controller_ >= 0) {
        ::close(controller_);
    }
}

std::string PseudoTerminal::read(std::size_t size, std::chrono::milliseconds quiet) {
    std::string received;
    char buffer[4096];
    pollfd ready{controller_, POLLIN, 0};
    // Each poll waits up to quiet. Every read takes up to a whole buffer, so the result can exceed
    // size; a read error or end of file stops the loop.
    while (received.size() < size && ::poll(&ready, 1, static_cast<int>(quiet.count())) > 0) {
        const ssize_t n = ::read(controller_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

} // namespace velquor::testing
