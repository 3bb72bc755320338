// What the program registers with the shell before it runs: the managed state and the three
// handlers. The shell calls them on its event-loop thread only.
#pragma once

#include "app/command_call.hpp"
#include "app/desktop_app.hpp"
#include "core/app_state.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velquor {

struct ShellHandlers {
    std::shared_ptr<AppState> state;
    std::function<std::expected<void, std::string>(const DesktopAppPtr&)> setup;
    std::function<void(DesktopApp&, std::string_view label, WindowEvent&)> window_event;
    std::function<bool(CommandCall&)> command;
};

} // namespace velquor
