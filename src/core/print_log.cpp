/*
 * Keeps the shared print log and announces each entry: push_log stamps it with the wall-clock
 * time, puts it at the front of the AppState log inside print_log.with, and then serialises it
 * with write_log_entry and emits it to the pages.
 */
#include "core/print_log.hpp"

#include "core/app_state.hpp"
#include "core/json_text.hpp"

#include <nlohmann/json.hpp>

namespace velquor {

std::uint64_t log_time_ms(std::chrono::system_clock::time_point now) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void push_log(ShellHandle& shell, bool ok, std::string_view printer, std::string_view message) {
    LogEntry entry{log_time_ms(std::chrono::system_clock::now()), ok, std::string(printer),
                   std::string(message)};
    if (AppState* state = shell.app_state()) {
        state->print_log.with([&](std::deque<LogEntry>& log) {
            log.push_front(entry);
            // Trimming from the back drops the oldest entries, so the newest-first order holds.
            while (log.size() > LOG_CAPACITY) {
                log.pop_back();
            }
        });
    }
    // The event goes out even when no AppState is registered, and emit_event's false result is
    // ignored.
    std::string payload;
    write_log_entry(entry, payload);
    shell.emit_event(PRINT_LOG_EVENT, payload);
}

void write_log_entry(const LogEntry& entry, std::string& out) {
    nlohmann::ordered_json json;
    json["time"] = entry.time;
    json["ok"] = entry.ok;
    json["printer"] = entry.printer;
    json["message"] = entry.message;
    out += compact_json(json);
}

} // namespace velquor
