// The default printer of the stored settings, as the print server reaches it through the shell.
#pragma once

#include "core/shell_handle.hpp"

#include <optional>
#include <string>

namespace velquor {

// None when the settings name no printer, or when no AppState is registered.
std::optional<std::string> settings_default_printer(ShellHandle& shell);

} // namespace velquor
