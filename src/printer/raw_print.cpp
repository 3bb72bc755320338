#include "printer/raw_print.hpp"

#include "printer/port_name.hpp"
#include "printer/port_output.hpp"
#include "printer/spool_job.hpp"

namespace velquor {

std::expected<void, std::string> print_raw(std::string_view printer_name, std::string_view job,
                                           std::chrono::milliseconds bound) {
    if (is_port_name(printer_name)) {
        return print_to_port(without_trailing_colons(printer_name), job, bound);
    }
    return spool_job_within(platform::make_spooler(), printer_name, job, bound);
}

} // namespace velquor
