#include "platform/printer_queues.hpp"

#include <cups/cups.h>

namespace velquor::platform {
namespace {

int collect_queue(void* user_data, unsigned, cups_dest_t* dest) {
    // Instances are saved option sets of a queue, not printers of their own.
    if (dest->instance == nullptr) {
        static_cast<PrinterNames*>(user_data)->names.emplace_back(dest->name);
    }
    return 1;
}

} // namespace

std::expected<PrinterListing, PrinterQueryFailure>
query_printers(std::chrono::steady_clock::time_point) {
    // Only the queues of the CUPS server: printers merely seen on the network (what cupsGetDests2
    // adds) have no queue that a job could be sent to. No browsing time, so the call is quick.
    PrinterNames listing;
    cupsEnumDests(CUPS_DEST_FLAGS_NONE, 0, nullptr, 0, CUPS_PRINTER_DISCOVERED, collect_queue,
                  &listing);
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        // libcups reports a failed connection with a stale errno text; name the server instead.
        return std::unexpected(
            PrinterServiceFailure{std::string("cannot connect to CUPS at ") + cupsServer()});
    }
    // A server without queues answers "not found": an empty list, not a failure.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
        return std::unexpected(PrinterServiceFailure{cupsLastErrorString()});
    }
    return listing;
}

PrinterQueryFailure unanswered_printer_query() {
    return PrinterServiceFailure{std::string("no answer from CUPS at ") + cupsServer()};
}

} // namespace velquor::platform
