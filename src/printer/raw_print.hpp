// Sends one finished job unchanged: to a port device for LPT<n>/COM<n>, else to a spooler queue.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velquor {

// How long one job may take in the spooler's steps or the device's open and writes together;
// past it the job fails with the text of the step it is in and is never reported printed.
inline constexpr std::chrono::milliseconds PRINT_TIME_BOUND{30'000};

// The job is shared with the thread that sends it, which keeps its share until it ends, after
// the call when the bound has passed: an owner that counts the bytes it holds counts them until
// then.
std::expected<void, std::string> print_raw(std::string_view printer_name,
                                           std::shared_ptr<const std::string> job,
                                           std::chrono::milliseconds bound = PRINT_TIME_BOUND);

// The same for a job the caller hands over whole.
std::expected<void, std::string> print_raw(std::string_view printer_name, std::string job,
                                           std::chrono::milliseconds bound = PRINT_TIME_BOUND);

} // namespace velquor
