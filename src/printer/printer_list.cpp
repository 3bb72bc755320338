#include "printer/printer_list.hpp"

#include "platform/printer_queues.hpp"
#include "printer/printer_list_output.hpp"

namespace velquor {

std::expected<std::vector<std::string>, std::string> list_printers() {
    auto listing = platform::query_printers();
    if (!listing) {
        if (auto* tool = std::get_if<platform::ListingToolFailure>(&listing.error())) {
            return std::unexpected("failed to run powershell: " + tool->cause);
        }
        return std::unexpected("failed to list printers: " +
                               std::get<platform::PrinterServiceFailure>(listing.error()).cause);
    }
    if (auto* output = std::get_if<platform::PrinterListOutput>(&*listing)) {
        return parse_printer_list(output->bytes);
    }
    return std::move(std::get<platform::PrinterNames>(*listing).names);
}

} // namespace velquor
