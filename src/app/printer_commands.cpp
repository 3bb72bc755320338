// The commands that reach the printers, the network and the other pages.
#include "app/commands.hpp"

#include "core/escpos.hpp"
#include "core/identity.hpp"
#include "core/print_log.hpp"
#include "http/lan_ip.hpp"
#include "printer/printer_list.hpp"
#include "printer/raw_print.hpp"

namespace velquor {

std::expected<std::vector<std::string>, std::string> get_printers() {
    return list_printers();
}

std::string test_print_job() {
    std::string job(TEST_PAGE_TEXT);
    job += "\n\n\n\n";
    job += PAPER_CUT;
    return job;
}

std::expected<void, std::string> test_print(ShellHandle& shell, std::string_view printer_name) {
    auto printed = print_raw(printer_name, test_print_job());
    if (!printed) {
        push_log(shell, false, printer_name, printed.error());
        return std::unexpected(printed.error());
    }
    push_log(shell, true, printer_name, "Test print sent");
    return {};
}

std::optional<std::string> get_local_ip() {
    return lan_ip();
}

void broadcast_theme(ShellHandle& shell, bool light) {
    (void)shell.emit_event(THEME_CHANGED_EVENT, light ? "true" : "false");
}

} // namespace velquor
