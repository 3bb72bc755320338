/*
 * Reads the stored default printer through the shell's registered AppState, copying the value out
 * while the settings lock is held.
 */
#include "core/default_printer.hpp"

#include "core/app_state.hpp"

namespace velquor {

std::optional<std::string> settings_default_printer(ShellHandle& shell) {
    AppState* state = shell.app_state();
    if (state == nullptr) {
        return std::nullopt;
    }
    return state->settings.with([](const Settings& s) { return s.default_printer; });
}

} // namespace velquor
