// Which printer names stand for a port device, and the device name they stand for.
#pragma once

#include <string_view>

namespace velquor {

// True for LPT<n> and COM<n> in any letter case, trailing colons ignored: such a name is written
// to the port's device instead of a spooler queue.
bool is_port_name(std::string_view printer_name);

// The name without its trailing colons (COM1:: gives COM1).
std::string_view without_trailing_colons(std::string_view printer_name);

} // namespace velquor
