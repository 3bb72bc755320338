// Sends one finished job unchanged: to a port device for LPT<n>/COM<n>, else to a spooler queue.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace velquor {

// How long one job may take in the spooler's steps or the device's open and writes together;
// past it the job fails with the text of the step it is in and is never reported printed.
inline constexpr std::chrono::milliseconds PRINT_TIME_BOUND{30'000};

bool is_port_name(std::string_view printer_name);

std::expected<void, std::string> print_raw(std::string_view printer_name, std::string_view job,
                                           std::chrono::milliseconds bound = PRINT_TIME_BOUND);

} // namespace velquor
