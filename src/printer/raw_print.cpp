/*
 * Routes a raw job by printer name: port names go to the port device and all others to a fresh
 * spooler. Either route is bounded in time and keeps the job's shared string as the owner of its
 * bytes.
 */
#include "printer/raw_print.hpp"

#include "printer/port_name.hpp"
#include "printer/port_output.hpp"
#include "printer/spool_job.hpp"

namespace velquor {

std::expected<void, std::string> print_raw(std::string_view printer_name,
                                           std::shared_ptr<const std::string> job,
                                           std::chrono::milliseconds bound) {
    const std::string_view bytes = *job;
    if (is_port_name(printer_name)) {
        return print_to_port(without_trailing_colons(printer_name), bytes, bound,
                             platform::open_port_device, std::move(job));
    }
    return spool_job_within(platform::make_spooler(), printer_name, bytes, bound, std::move(job));
}

std::expected<void, std::string> print_raw(std::string_view printer_name, std::string job,
                                           std::chrono::milliseconds bound) {
    // Wrapping the string in a shared pointer lets the worker hold the bytes without a second
    // copy.
    return print_raw(printer_name, std::make_shared<const std::string>(std::move(job)), bound);
}

} // namespace velquor
