// The installed printers as the system reports them.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace velquor::platform {

// The names themselves (CUPS hands them over one by one).
struct PrinterNames {
    std::vector<std::string> names;
};

// The raw standard output of the system's listing tool (PowerShell on Windows), one name a line.
struct PrinterListOutput {
    std::string bytes;
};

using PrinterListing = std::variant<PrinterNames, PrinterListOutput>;

// The print service (CUPS) could not be asked; `cause` is its own or the system's text.
struct PrinterServiceFailure {
    std::string cause;
};

// The listing tool could not be run or read; `cause` is the system's description, or
// "program not found".
struct ListingToolFailure {
    std::string cause;
};

using PrinterQueryFailure = std::variant<PrinterServiceFailure, ListingToolFailure>;

// The caller stops waiting at `deadline`: a listing tool still running then is ended, so that
// none is left behind (a CUPS call is not cut short).
std::expected<PrinterListing, PrinterQueryFailure>
query_printers(std::chrono::steady_clock::time_point deadline);

// The failure of a query that got no answer in time; `cause` names what did not answer.
PrinterQueryFailure unanswered_printer_query();

} // namespace velquor::platform
