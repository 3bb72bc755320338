#include "platform/thread.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

#include <memory>

namespace velquor::platform {
namespace {

DWORD WINAPI run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

// Reserved address space only: pages are committed as the stack grows into them. Null when the
// system refuses, with its code in GetLastError.
HANDLE start_thread(std::size_t stack_bytes, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = CreateThread(nullptr, stack_bytes, run_body, owned.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
        owned.release(); // the thread owns it now
    }
    return thread;
}

} // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    HANDLE thread = start_thread(stack_bytes, std::move(body));
    if (thread == nullptr) {
        return false;
    }
    CloseHandle(thread);
    return true;
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
    HANDLE thread = start_thread(stack_size, std::move(body));
    if (thread == nullptr) {
        return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

} // namespace velquor::platform
