// Sends one finished job unchanged: to a port device for LPT<n>/COM<n>, else to a spooler queue.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

bool is_port_name(std::string_view printer_name);

std::expected<void, std::string> print_raw(std::string_view printer_name, std::string_view job);

} // namespace velquor
