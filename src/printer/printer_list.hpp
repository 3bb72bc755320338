// The names of the installed printers, in the order the system reports them.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

std::expected<std::vector<std::string>, std::string> list_printers();

} // namespace velquor
