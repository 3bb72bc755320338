// The start-up step the shell runs once its window `main` exists: settings, the print server
// with one fall-back to the default port, the running port, the tray.
#pragma once

#include "app/desktop_app.hpp"

#include <expected>
#include <string>

namespace velquor {

std::expected<void, std::string> setup_app(const DesktopAppPtr& app);

} // namespace velquor
