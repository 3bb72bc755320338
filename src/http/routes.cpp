/*
 * Picks each request's answer by method, then path. Routes whose answers never change are built
 * once and shared, while the printer list and printing go through the shell. route_request asks
 * answer_without_state first and only falls through to the printer list or the print handler when
 * it gets null.
 */
#include "http/routes.hpp"

#include "core/default_printer.hpp"
#include "core/identity.hpp"
#include "http/print_handler.hpp"
#include "printer/printer_list.hpp"

namespace velquor {
namespace {

// The answers that never change, made once.
const Answer& status_answer() {
    // Function-local statics are built on first use, once even when several threads call, and the
    // references handed out stay valid for the rest of the program.
    static const Answer status =
        json_response(200, {{"app", STATUS_APP_NAME}, {"status", "ok"}, {"version", APP_VERSION}});
    return status;
}

const Answer& not_found() {
    static const Answer answer = error_response(404, "endpoint not found");
    return answer;
}

const Answer& preflight_answer() {
    static const Answer answer = json_response(204, nlohmann::json::object());
    return answer;
}

Answer printers_answer(ShellHandle& shell) {
    // A failure to list printers gives 500 with the error text, and a missing default printer is
    // sent as JSON null rather than leaving the key out.
    const std::optional<std::string> default_printer = settings_default_printer(shell);
    auto printers = list_printers();
    if (!printers) {
        return error_response(500, printers.error());
    }
    return json_response(200, {{"default", default_printer ? nlohmann::json(*default_printer)
                                                           : nlohmann::json(nullptr)},
                               {"printers", *printers}});
}

} // namespace

std::string_view request_path(std::string_view target) {
    return target.substr(0, target.find('?'));
}

bool route_reads_body(std::string_view method, std::string_view target) {
    return method == "POST" && request_path(target) == "/print";
}

const Answer* answer_without_state(std::string_view method, std::string_view target) {
    const auto path = request_path(target);
    if (method == "GET") {
        if (path == "/printers") {
            return nullptr;
        }
        return path == "/status" ? &status_answer() : &not_found();
    }
    if (method == "POST") {
        // Any POST to a path other than "/print" is not found.
        return route_reads_body(method, target) ? nullptr : &not_found();
    }
    return method == "OPTIONS" ? &preflight_answer() : &not_found();
}

Answer route_request(ShellHandle& shell, HttpRequest& request) {
    if (const Answer* answer = answer_without_state(request.method(), request.target())) {
        return *answer;
    }
    // Only GET "/printers" and POST "/print" get this far, so a GET here means the printer list.
    if (request.method() == "GET") {
        return printers_answer(shell);
    }
    return handle_print(shell, request);
}

} // namespace velquor
