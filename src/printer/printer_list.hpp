// The names of the installed printers, in the order the system reports them.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

// How long one listing may take; past it the call fails and its caller answers at once.
inline constexpr std::chrono::milliseconds PRINTER_LIST_TIME_BOUND{15'000};

// The system is asked on a thread of its own, waited for at most `bound`; a query that did not
// answer by then fails with the system's kind of failure, "… within {bound}" added.
std::expected<std::vector<std::string>, std::string>
list_printers(std::chrono::milliseconds bound = PRINTER_LIST_TIME_BOUND);

} // namespace velquor
