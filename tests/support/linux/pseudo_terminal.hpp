// A pseudo-terminal that stands in for a serial port: the program writes to its device file, the
// test reads what arrives at the other end.
#pragma once

#include <chrono>
#include <string>

namespace velquor::testing {

class PseudoTerminal {
public:
    // Throws std::runtime_error when the system gives none. The port side is raw, with no output
    // processing, as a printer's port is.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device file of the port side.
    const std::string& device() const { return device_; }

    // Reads until `size` bytes have arrived or none came for the time given.
    std::string read(std::size_t size, std::chrono::milliseconds quiet = std::chrono::seconds(10));

private:
    int controller_ = -1;
    int port_ = -1;
    std::string device_;
};

} // namespace velquor::testing
