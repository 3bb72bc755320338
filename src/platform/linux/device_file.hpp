// A device file opened for writing only, as the port devices are.
#pragma once

#include "platform/port_device.hpp"

namespace velquor::platform {

// No create, no truncate, no controlling terminal, no terminal set-up.
std::expected<std::unique_ptr<PortDevice>, std::string> open_device_file(const std::string& path);

} // namespace velquor::platform
