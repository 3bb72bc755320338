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

// The error reads "failed to ..." and names the step that failed.
std::expected<PrinterListing, std::string> query_printers();

} // namespace velquor::platform
