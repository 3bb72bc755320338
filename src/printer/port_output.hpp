// The device route of a raw print: the whole job written to a port device.
#pragma once

#include "platform/port_device.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velquor {

// Writes until the whole job is taken; the first write goes out even for an empty job. `port` is
// the name without trailing colons and only appears in the error text. `go_on`, when given, is
// asked before each write; false stops the loop as a failed write.
std::expected<void, std::string> write_to_port(platform::PortDevice& device, std::string_view port,
                                               std::string_view job,
                                               const std::function<bool()>& go_on = {});

using PortOpener = std::function<std::expected<std::unique_ptr<platform::PortDevice>, std::string>(
    std::string_view port)>;

// Opens the port's device, writes the job and closes the device, on a thread of its own waited
// for at most `bound`. Past it: "failed to open port {}: timed out after {}" or "failed to write
// to port {}: timed out after {}", and no further write starts. The thread keeps either a share
// of `job_owner`, which keeps the job's bytes alive, or, when there is none, a copy of the job.
std::expected<void, std::string> print_to_port(std::string_view port, std::string_view job,
                                               std::chrono::milliseconds bound,
                                               PortOpener open = platform::open_port_device,
                                               std::shared_ptr<const void> job_owner = {});

} // namespace velquor
