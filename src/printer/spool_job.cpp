#include "printer/spool_job.hpp"

#include <limits>

namespace velquor {
namespace {

std::string write_failed(std::uint64_t written, std::uint64_t size) {
    return "WritePrinter failed (sent " + std::to_string(written) + " of " + std::to_string(size) +
           " bytes)";
}

} // namespace

std::expected<void, std::string> spool_job(platform::Spooler& spooler,
                                           std::string_view printer_name, std::string_view job) {
    // The spooler's write count is 32-bit: a longer job could only be cut short, so it is refused
    // before anything reaches the printer.
    if (job.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(write_failed(0, job.size()));
    }
    if (!spooler.open_printer(printer_name)) {
        return std::unexpected("printer \"" + std::string(printer_name) + "\" not found");
    }
    if (!spooler.start_document(SPOOLER_DOCUMENT_NAME)) {
        spooler.close_printer();
        return std::unexpected(std::string("StartDocPrinter failed"));
    }
    if (!spooler.start_page()) {
        spooler.end_document();
        spooler.close_printer();
        return std::unexpected(std::string("StartPagePrinter failed"));
    }
    const auto size = static_cast<std::uint32_t>(job.size());
    std::uint32_t written = 0;
    const bool wrote = spooler.write(job.data(), size, written);
    spooler.end_page();
    spooler.end_document();
    spooler.close_printer();
    if (!wrote || written != size) {
        return std::unexpected(write_failed(written, job.size()));
    }
    return {};
}

} // namespace velquor
