#include "platform/termination.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

#include <atomic>

namespace velquor::platform {
namespace {

std::function<void()> callback;
std::atomic_flag requested;

// The system runs the handler on a thread it starts for each event.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    if (!requested.test_and_set()) {
        callback();
    }
    // After these three the system ends the process as soon as the handler returns; waiting
    // here leaves the ending to the program, within the time the system allows.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(INFINITE);
    }
    return TRUE;
}

} // namespace

std::expected<void, std::string> on_termination_request(std::function<void()> on_request) {
    callback = std::move(on_request);
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    }
    return {};
}

} // namespace velquor::platform
