#include "cups_connection.hpp"
#include "printer_queues.hpp"

namespace velquor::platform {

std::expected<PrinterListing, std::string> query_printers() {
    const CupsConnection http = connect_to_cups();
    if (!http) {
        return std::unexpected(std::string("failed to list printers: cannot connect to CUPS at ") +
                               cupsServer());
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    // No queue at all comes back as "not found", which is an empty list, not a failure.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        return std::unexpected(std::string("failed to list printers: ") + cupsLastErrorString());
    }
    PrinterNames listing;
    for (int i = 0; i < count; ++i) {
        // Instances are saved option sets of a queue, not printers of their own.
        if (dests[i].instance == nullptr) {
            listing.names.emplace_back(dests[i].name);
        }
    }
    cupsFreeDests(count, dests);
    return listing;
}

} // namespace velquor::platform
