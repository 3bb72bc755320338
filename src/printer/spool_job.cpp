/*
 * Drives one raw document through a Spooler step by step and turns the step where a failure or
 * timeout stopped it into message text. spool_job asks an optional gate before each step, and a
 * false answer ends the job there. spool_job_within runs it on a bounded worker whose gate is the
 * shared run. Every failure after the document starts cancels it before closing the printer, while
 * an unanswered release only closes it.
 */
#include "printer/spool_job.hpp"

#include "core/identity.hpp"
#include "printer/bounded_run.hpp"

#include <limits>

namespace velquor {
namespace {

// The spooler's write count is 32-bit: a longer job could only be cut short, so it is refused
// before anything reaches the printer.
bool beyond_write_count(std::string_view job) {
    // Example: a 5 GiB job, 5368709120 bytes, exceeds 4294967295 and is refused at the write step
    // with 0 bytes sent.
    return job.size() > std::numeric_limits<std::uint32_t>::max();
}

std::string write_failed(std::uint32_t written, std::uint64_t job_size) {
    return "WritePrinter failed (sent " + std::to_string(written) + " of " +
           std::to_string(job_size) + " bytes)";
}

} // namespace

std::string spool_failure(const SpoolProgress& progress, std::string_view printer_name,
                          std::uint64_t job_size) {
    switch (progress.step) {
    case SpoolStep::open:
        return "printer \"" + std::string(printer_name) + "\" not found";
    case SpoolStep::start_document:
        return "StartDocPrinter failed";
    case SpoolStep::start_page:
        return "StartPagePrinter failed";
    case SpoolStep::write:
        // The write step falls through to the byte count, the only message that carries progress.
        break;
    case SpoolStep::end_document:
    // A failed end or release is reported as EndDocPrinter, which is the call the Windows spooler
    // makes at release.
    case SpoolStep::release:
    case SpoolStep::released:
        return "EndDocPrinter failed";
    }
    return write_failed(progress.written, job_size);
}

std::string spool_unanswered(const SpoolProgress& progress, std::uint64_t job_size,
                             std::optional<std::chrono::milliseconds> bound) {
    const std::string silence =
        "the spooler did not answer" + (bound ? " within " + bound_text(*bound) : "");
    switch (progress.step) {
    case SpoolStep::open:
        return "OpenPrinter failed: " + silence;
    case SpoolStep::release:
    case SpoolStep::released:
        // Once the release is under way the spooler may already hold the whole job, so the text
        // warns that it may still print.
        return "EndDocPrinter: " + silence + "; the job may still print";
    default:
        return spool_failure(progress, {}, job_size) + ": " + silence;
    }
}

std::expected<void, std::string> spool_job(platform::Spooler& spooler,
                                           std::string_view printer_name, std::string_view job,
                                           const SpoolGate& gate) {
    const auto enter = [&](SpoolStep step, std::uint32_t written = 0) {
        return !gate || gate(SpoolProgress{step, written});
    };
    const auto failed = [&](SpoolStep step, std::uint32_t written = 0) {
        return std::unexpected(spool_failure({step, written}, printer_name, job.size()));
    };
    // Checked here too, for callers that come to spool_job directly rather than through
    // spool_job_within.
    if (beyond_write_count(job)) {
        return failed(SpoolStep::write);
    }
    if (!enter(SpoolStep::open) || !spooler.open_printer(printer_name)) {
        return failed(SpoolStep::open);
    }
    if (!enter(SpoolStep::start_document) || !spooler.start_document(SPOOLER_DOCUMENT_NAME)) {
        spooler.close_printer();
        return failed(SpoolStep::start_document);
    }
    // From here on every way out short of the release withdraws the document: ending it would
    // let the spooler print what it holds.
    const auto withdrawn = [&](SpoolStep step, std::uint32_t written = 0) {
        spooler.cancel_document();
        spooler.close_printer();
        return failed(step, written);
    };
    if (!enter(SpoolStep::start_page) || !spooler.start_page()) {
        return withdrawn(SpoolStep::start_page);
    }
    // The cast cannot cut anything, since beyond_write_count has already refused any longer job.
    const auto size = static_cast<std::uint32_t>(job.size());
    std::uint32_t written = 0;
    const bool wrote = enter(SpoolStep::write) &&
                       spooler.write(job.data(), size, written, [&](std::uint32_t taken) {
                           return enter(SpoolStep::write, taken);
                       });
    // A short write counts as a failure: 1000 of 1200 bytes taken gives "WritePrinter failed (sent
    // 1000 of 1200 bytes)" and withdraws the document.
    if (!wrote || written != size) {
        return withdrawn(SpoolStep::write, written);
    }
    // The gate is asked before end_page, so a caller that gave up ends neither the page nor the
    // document.
    if (!enter(SpoolStep::end_document, written)) {
        return withdrawn(SpoolStep::end_document, written);
    }
    spooler.end_page();
    if (!spooler.end_document()) {
        return withdrawn(SpoolStep::end_document, written);
    }
    if (!enter(SpoolStep::release, written)) {
        return withdrawn(SpoolStep::release, written);
    }
    switch (spooler.release_document()) {
    case platform::Release::released:
        break;
    case platform::Release::refused:
        return withdrawn(SpoolStep::release, written);
    case platform::Release::unanswered:
        // Withdrawing it now could cut a receipt that has begun to print.
        spooler.close_printer();
        return std::unexpected(spool_unanswered({SpoolStep::release, written}, size, {}));
    }
    // Told, not asked: the job is out of reach now, and a give-up from here on is no failure.
    enter(SpoolStep::released, written);
    spooler.close_printer();
    return {};
}

std::expected<void, std::string> spool_job_within(std::shared_ptr<platform::Spooler> spooler,
                                                  std::string_view printer_name,
                                                  std::string_view job,
                                                  std::chrono::milliseconds bound,
                                                  std::shared_ptr<const void> job_owner) {
    using Result = std::expected<void, std::string>;
    using Run = BoundedRun<Result, SpoolProgress>;
    if (beyond_write_count(job)) {
        return std::unexpected(spool_failure({SpoolStep::write, 0}, printer_name, job.size()));
    }
    auto outcome = run_within<Result>(
        bound, SpoolProgress{},
        [spooler = std::move(spooler), name = std::string(printer_name),
         kept = keep_bytes(job, std::move(job_owner))](Run& run) {
            // The gate is the run's enter, which records each step as the progress a timeout
            // reports and refuses the next step once the caller has stopped waiting.
            return spool_job(*spooler, name, kept.bytes,
                             [&run](const SpoolProgress& progress) { return run.enter(progress); });
        });
    if (const auto* progress = std::get_if<SpoolProgress>(&outcome)) {
        // The worker reached the released step but had not returned by the bound; the job is out
        // of reach, so it counts as printed.
        if (progress->step == SpoolStep::released) {
            return {};
        }
        // Example: a wait that ran out at the write step with 4096 bytes reported gives
        // "WritePrinter failed (sent 4096 of N bytes): the spooler did not answer within 30 s".
        return std::unexpected(spool_unanswered(*progress, job.size(), bound));
    }
    return std::move(std::get<Result>(outcome));
}

} // namespace velquor
