/*
 * Sends a raw job to a port device. write_to_port loops until the device has taken every byte, and
 * print_to_port runs the open and the writes on a bounded worker. Each write is entered as a step
 * first, so a timeout names the step it caught and no later write starts.
 */
#include "printer/port_output.hpp"

#include "printer/bounded_run.hpp"

namespace velquor {
namespace {

std::string open_failed(std::string_view port, std::string_view cause) {
    return "failed to open port " + std::string(port) + ": " + std::string(cause);
}

std::string write_failed(std::string_view port, std::string_view cause) {
    return "failed to write to port " + std::string(port) + ": " + std::string(cause);
}

enum class PortStep { open, write };

} // namespace

std::expected<void, std::string> write_to_port(platform::PortDevice& device, std::string_view port,
                                               std::string_view job,
                                               const std::function<bool()>& go_on) {
    std::string_view rest = job;
    do {
        if (go_on && !go_on()) {
            return std::unexpected(write_failed(port, "stopped"));
        }
        const auto taken = device.write(rest);
        if (!taken) {
            return std::unexpected(write_failed(port, taken.error()));
        }
        // A device that kept accepting nothing would loop forever, so zero bytes taken counts as a
        // failure instead.
        if (*taken == 0) {
            return std::unexpected(write_failed(port, "failed to write whole buffer"));
        }
        // Example: a 10-byte job taken as 4 and then 6 needs two writes, and rest is empty after
        // the second.
        rest.remove_prefix(*taken);
    } while (!rest.empty());
    return {};
}

std::expected<void, std::string> print_to_port(std::string_view port, std::string_view job,
                                               std::chrono::milliseconds bound, PortOpener open,
                                               std::shared_ptr<const void> job_owner) {
    using Result = std::expected<void, std::string>;
    using Run = BoundedRun<Result, PortStep>;
    auto outcome = run_within<Result>(
        bound, PortStep::open,
        [open = std::move(open), name = std::string(port),
         kept = keep_bytes(job, std::move(job_owner))](Run& run) {
            // The open happens on the worker, so an open that hangs is cut off by the bound too;
            // the device goes out of scope when the work returns.
            const auto device = open(name);
            if (!device) {
                return Result(std::unexpected(open_failed(name, device.error())));
            }
            return write_to_port(**device, name, kept.bytes,
                                 [&run] { return run.enter(PortStep::write); });
        });
    // A step instead of a result means the bound passed, and the step tells whether the open or
    // the writes hung.
    if (const auto* step = std::get_if<PortStep>(&outcome)) {
        const std::string cause = "timed out after " + bound_text(bound);
        return std::unexpected(*step == PortStep::open ? open_failed(port, cause)
                                                       : write_failed(port, cause));
    }
    return std::move(std::get<Result>(outcome));
}

} // namespace velquor
