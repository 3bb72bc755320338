/*
 * Recognises printer names that name an LPT or COM port, with trailing colons stripped.
 */
#include "printer/port_name.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <string>

namespace velquor {

std::string_view without_trailing_colons(std::string_view printer_name) {
    // find_last_not_of returns npos for an empty or all-colon name, and npos + 1 wraps to 0,
    // giving an empty view; for COM1:: it returns 3, which keeps COM1.
    return printer_name.substr(0, printer_name.find_last_not_of(':') + 1);
}

bool is_port_name(std::string_view printer_name) {
    const std::string_view name = without_trailing_colons(printer_name);
    if (name.size() <= 3) {
        return false;
    }
    const std::string_view prefix = name.substr(0, 3);
    return (ascii::equals_ignoring_case(prefix, "LPT") ||
            ascii::equals_ignoring_case(prefix, "COM")) &&
           std::ranges::all_of(name.substr(3), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace velquor
