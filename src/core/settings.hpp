// The user's four settings; the current value lives in AppState, the file form in settings.json.
#pragma once

#include "core/identity.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velquor {

struct Settings {
    std::optional<std::string> default_printer;
    bool network_access = false;
    bool light_mode = false;
    std::uint16_t port = DEFAULT_PORT;

    bool operator==(const Settings&) const = default;
};

} // namespace velquor
