// The device route of a raw print: the whole job written to a port device.
#pragma once

#include "platform/port_device.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

// Writes until the whole job is taken; the first write goes out even for an empty job. `port` is
// the name without trailing colons and only appears in the error text.
std::expected<void, std::string> write_to_port(platform::PortDevice& device, std::string_view port,
                                               std::string_view job);

// Opens the port's device, writes the job and closes the device.
std::expected<void, std::string> print_to_port(std::string_view port, std::string_view job);

} // namespace velquor
