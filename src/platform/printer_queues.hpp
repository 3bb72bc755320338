// The installed printers as the system reports them.
#pragma once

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

std::expected<PrinterListing, PrinterQueryFailure> query_printers();

// The failure of a query that got no answer in time; `cause` names what did not answer.
PrinterQueryFailure unanswered_printer_query();

} // namespace velquor::platform
