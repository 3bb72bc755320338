/*
 * Runs a function on a new POSIX thread with a chosen stack size and waits for it to finish, so
 * the call acts like a direct call with a larger stack.
 */
#include "platform/startup_thread.hpp"

#include "platform/os_error.hpp"

#include <pthread.h>

namespace velquor::platform {

namespace {

extern "C" void* thread_entry(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

} // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Reserved address space only: pages are committed as the stack grows into them.
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (error == 0) {
        // Passing body's address works only because the join below keeps it alive until the thread
        // is done.
        error = pthread_create(&thread, &attributes, thread_entry, &body);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(os_error_text(error));
    }
    pthread_join(thread, nullptr);
    return {};
}

} // namespace velquor::platform
