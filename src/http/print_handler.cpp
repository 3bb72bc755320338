#include "http/print_handler.hpp"

#include "core/app_state.hpp"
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

std::optional<std::string> default_printer(ShellHandle& shell) {
    AppState* state = shell.app_state();
    if (state == nullptr) {
        return std::nullopt;
    }
    return state->settings.with([](const Settings& s) { return s.default_printer; });
}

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
    // Every byte held counts against the server's bound: the request, its logo, the job and the
    // job's copy on its way to the spooler.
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
        // The request's printer is used as given, the empty name included.
        printer = std::move(print_request->printer);
        const bool names_printer = printer.has_value();
        // The connection's side has fetched and rastered the logo before the request was queued.
        auto built = build_job(std::move(*print_request), input.logo);
        input.logo.reset();
        if (!built) {
            return error_response(400, built.error());
        }
        job = std::move(*built);
        held.shrink_to(job.capacity());
        if (!names_printer) {
            printer = default_printer(shell);
        }
    } else {
        job = std::move(*body);
        printer = default_printer(shell);
    }

    if (!printer || printer->empty()) {
        return error_response(400, "no printer specified and no default printer configured");
    }
    if (job.empty()) {
        return print_failed(shell, *printer, "print data is empty");
    }
    if (!held.grow_to(job.capacity() + job.size())) {
        return error_response(503, TOO_MANY_BYTES);
    }
    if (auto printed = print_job(*printer, job); !printed) {
        return print_failed(shell, *printer, printed.error());
    }
    push_log(shell, true, *printer, "Print OK (" + std::to_string(job.size()) + " bytes)");
    return json_response(200, {{"bytes", job.size()}, {"printer", *printer}, {"status", "ok"}});
}

} // namespace velquor
