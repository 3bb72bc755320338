// A parallel or serial port device opened for writing.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velquor::platform {

// Closed when destroyed.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    // One write; the count of bytes the device took (0 is possible) or the error's description.
    virtual std::expected<std::size_t, std::string> write(std::string_view bytes) = 0;
};

// Opens the device of a port name such as COM3 or lpt1 (trailing colons already removed), write
// access only and with no port set-up; the error is the system's description.
std::expected<std::unique_ptr<PortDevice>, std::string> open_port_device(std::string_view port);

} // namespace velquor::platform
