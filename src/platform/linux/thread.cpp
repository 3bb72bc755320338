#include "platform/thread.hpp"

#include "platform/os_error.hpp"

#include <pthread.h>

#include <memory>

namespace velquor::platform {
namespace {

extern "C" void* run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

// Starts body on a thread with that stack, detached or to be joined; the error is the system's
// code. Reserved address space only: pages are committed as the stack grows into them.
int start_thread(std::size_t stack_bytes, bool detached, std::function<void()> body,
                 pthread_t& thread) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) {
        return error;
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (error == 0 && detached) {
        error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    }
    if (error == 0) {
        error = pthread_create(&thread, &attributes, run_body, owned.get());
    }
    pthread_attr_destroy(&attributes);
    if (error == 0) {
        owned.release(); // the thread owns it now
    }
    return error;
}

} // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    pthread_t thread;
    return start_thread(stack_bytes, true, std::move(body), thread) == 0;
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
    pthread_t thread;
    if (const int error = start_thread(stack_size, false, std::move(body), thread); error != 0) {
        return std::unexpected(os_error_text(error));
    }
    pthread_join(thread, nullptr);
    return {};
}

} // namespace velquor::platform
