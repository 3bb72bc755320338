#include "http/print_handler.hpp"

#include "core/default_printer.hpp"
#include "core/print_log.hpp"
#include "core/print_request.hpp"
#include "http/job_steps.hpp"
#include "http/server_limits.hpp"

#include <optional>
#include <string>

namespace velquor {
namespace {

// What the builder adds of its own to the request's text and the logo at most: the drawer pulse,
// the QR command, the feed, the form feed and the cut.
constexpr std::size_t JOB_COMMAND_BYTES = 512;

Answer print_failed(ShellHandle& shell, const std::string& printer, const std::string& error) {
    push_log(shell, false, printer, error);
    return json_response(500, {{"error", error}, {"printer", printer}});
}

} // namespace

Answer handle_print(ShellHandle& shell, HttpRequest& request) {
    PrintInput input = request.take_print_input();
    auto& body = input.body;
    if (!body) {
        return error_response(body.error().too_large ? 413 : 400,
                              "failed to read request body: " + body.error().message);
    }
    // Every byte held counts against the server's bound: the request, its logo, and the job until
    // the printer output lets go of it.
    HeldBytes& held = input.held;

    std::string job;
    std::optional<std::string> printer;
    if (input.json) {
        auto& print_request = input.request;
        if (!print_request) {
            return error_response(400, "invalid JSON: " + print_request.error());
        }
        // The job takes at most what its request and logo take, and the builder's commands.
        if (!held.grow_to(2 * held.count() + JOB_COMMAND_BYTES)) {
            return error_response(503, TOO_MANY_BYTES);
        }
        // The connection's side has fetched and rastered the logo before the request was queued.
        auto built = build_job(*print_request, input.logo);
        input.logo.reset();
        if (!built) {
            return error_response(400, built.error());
        }
        job = std::move(*built);
        // The request's printer is used as given, the empty name included.
        printer = print_request->printer ? std::move(print_request->printer)
                                         : settings_default_printer(shell);
        print_request = std::unexpected(std::string()); // its text is in the job now
        held.shrink_to(job.capacity());
    } else {
        job = std::move(*body);
        printer = settings_default_printer(shell);
    }

    if (!printer || printer->empty()) {
        return error_response(400, "no printer specified and no default printer configured");
    }
    if (job.empty()) {
        return print_failed(shell, *printer, "print data is empty");
    }
    const std::size_t size = job.size();
    if (auto printed = print_job(*printer, std::move(job), std::move(held)); !printed) {
        return print_failed(shell, *printer, printed.error());
    }
    push_log(shell, true, *printer, "Print OK (" + std::to_string(size) + " bytes)");
    return json_response(200, {{"bytes", size}, {"printer", *printer}, {"status", "ok"}});
}

} // namespace velquor
