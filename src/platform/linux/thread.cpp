#include "platform/thread.hpp"

#include <pthread.h>

#include <memory>

namespace velquor::platform {
namespace {

extern "C" void* run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return nullptr;
}

} // namespace

bool start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    // Reserved address space only: pages are committed as the stack grows into them.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attributes, run_body, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        owned.release(); // the thread owns it now
    }
    return started;
}

} // namespace velquor::platform
