#include "printer/printer_list.hpp"

#include "platform/printer_queues.hpp"
#include "printer/bounded_run.hpp"
#include "printer/printer_list_output.hpp"

namespace velquor {
namespace {

std::string failure_text(const platform::PrinterQueryFailure& failure) {
    if (const auto* tool = std::get_if<platform::ListingToolFailure>(&failure)) {
        return "failed to run powershell: " + tool->cause;
    }
    return "failed to list printers: " + std::get<platform::PrinterServiceFailure>(failure).cause;
}

struct Asking {};

} // namespace

std::expected<std::vector<std::string>, std::string>
list_printers(std::chrono::milliseconds bound) {
    using Listing = std::expected<platform::PrinterListing, platform::PrinterQueryFailure>;
    // The query gives up when the wait does, so that it leaves nothing running behind it.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto outcome = run_within<Listing>(bound, Asking{}, [deadline](BoundedRun<Listing, Asking>&) {
        return platform::query_printers(deadline);
    });
    // A query that gave up at the deadline may report so a moment before the wait ends.
    const auto* listed = std::get_if<Listing>(&outcome);
    if (!listed || (!*listed && std::chrono::steady_clock::now() >= deadline)) {
        return std::unexpected(failure_text(platform::unanswered_printer_query()) + " within " +
                               bound_text(bound));
    }
    auto& listing = std::get<Listing>(outcome);
    if (!listing) {
        return std::unexpected(failure_text(listing.error()));
    }
    if (auto* output = std::get_if<platform::PrinterListOutput>(&*listing)) {
        return parse_printer_list(output->bytes);
    }
    return std::move(std::get<platform::PrinterNames>(*listing).names);
}

} // namespace velquor
