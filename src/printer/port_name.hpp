// The device name a port printer name stands for.
#pragma once

#include <string_view>

namespace velquor {

// The name without its trailing colons (COM1:: gives COM1).
std::string_view without_trailing_colons(std::string_view printer_name);

} // namespace velquor
