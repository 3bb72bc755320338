#include "platform/thread.hpp"

#include <windows.h>

#include <memory>

namespace velquor::platform {
namespace {

DWORD WINAPI run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}

} // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    // Reserved address space only: pages are committed as the stack grows into them.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = CreateThread(nullptr, stack_bytes, run_body, owned.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return false;
    }
    owned.release(); // the thread owns it now
    CloseHandle(thread);
    return true;
}

} // namespace velquor::platform
