// One command call from a page, as the shell hands it to the command handler.
#pragma once

#include "app/desktop_app.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace velquor {

struct CommandCall {
    std::string name;
    nlohmann::json args; // the object of named arguments
    DesktopAppPtr app;
    // Each takes the answer as JSON text; exactly one of them is called for a handled call.
    std::function<void(std::string json)> resolve;
    std::function<void(std::string json)> reject;
};

} // namespace velquor
