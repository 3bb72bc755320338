// The spooler route of a raw print: one held document holding the whole job, released to print
// only when every step before it succeeded while its caller still waited.
#pragma once

#include "platform/spooler.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// How far a spool sequence got: the step it is in, and from the write on the count it took.
// `release` is the commit: once it has started the job can no longer be withdrawn, and once it is
// `released` the job prints.
enum class SpoolStep { open, start_document, start_page, write, end_document, release, released };
struct SpoolProgress {
    SpoolStep step = SpoolStep::open;
    std::uint32_t written = 0;
};

// Told of each step before it starts, and of each piece of the write; false stops the sequence
// there as if that step had failed, so the document is withdrawn, never released.
using SpoolGate = std::function<bool(const SpoolProgress&)>;

// The failure text of a step the spooler refused: 'printer "{}" not found',
// "StartDocPrinter failed", "StartPagePrinter failed", "WritePrinter failed (sent {} of {} bytes)"
// or, from the end of the document on, "EndDocPrinter failed".
std::string spool_failure(const SpoolProgress& progress, std::string_view printer_name,
                          std::uint64_t job_size);

// The text of a step the spooler did not answer, within `bound` when one is given: the step's
// failure text (with "OpenPrinter failed" for the open step, where "not found" would mislead),
// then ": the spooler did not answer within {bound}". A release that got no answer fails with
// "EndDocPrinter: the spooler did not answer …; the job may still print" instead.
std::string spool_unanswered(const SpoolProgress& progress, std::uint64_t job_size,
                             std::optional<std::chrono::milliseconds> bound);

// Runs open, start document, start page, the write, end page, end document, release, close. A
// step that fails, or that the gate stops, withdraws the document already started instead of
// ending it, so that a job that failed never prints afterwards.
std::expected<void, std::string> spool_job(platform::Spooler& spooler,
                                           std::string_view printer_name, std::string_view job,
                                           const SpoolGate& gate = {});

// The same sequence on a thread of its own, waited for at most `bound`. Past it the result is the
// text of the step the sequence is in, and the sequence withdraws the job rather than go on: a job
// answered as failed is never printed late. Only a release already under way when the bound
// passes is answered as a job that may still print. The thread keeps a copy of the name, a share
// of the spooler and either a share of `job_owner`, which keeps the job's bytes alive, or, when
// there is none, a copy of the job.
std::expected<void, std::string> spool_job_within(std::shared_ptr<platform::Spooler> spooler,
                                                  std::string_view printer_name,
                                                  std::string_view job,
                                                  std::chrono::milliseconds bound,
                                                  std::shared_ptr<const void> job_owner = {});

} // namespace velquor
