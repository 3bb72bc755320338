#include "printer/printer_list.hpp"

#include "platform/printer_queues.hpp"
#include "printer/printer_list_output.hpp"

namespace velquor {

std::expected<std::vector<std::string>, std::string> list_printers() {
    auto listing = platform::query_printers();
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    if (auto* output = std::get_if<platform::PrinterListOutput>(&*listing)) {
        return parse_printer_list(output->bytes);
    }
    return std::move(std::get<platform::PrinterNames>(*listing).names);
}

} // namespace velquor
