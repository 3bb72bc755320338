// How the core reaches the running application without knowing the web-view shell.
#pragma once

#include <memory>
#include <string_view>

namespace velquor {

struct AppState;

class ShellHandle {
public:
    virtual ~ShellHandle() = default;

    // The registered AppState, or null when none is registered.
    virtual AppState* app_state() = 0;

    // Sends an event with a JSON payload to every page. Safe to call from any thread;
    // returns false when the event could not be delivered.
    virtual bool emit_event(std::string_view event, std::string_view json_payload) = 0;
};

// Copies of the handle are shared pointers: the server threads keep one each.
using ShellHandlePtr = std::shared_ptr<ShellHandle>;

} // namespace velquor
