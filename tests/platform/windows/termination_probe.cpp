// Waits for the termination callback; termination_test.sh sends the requests. Wine turns each
// SIGINT into a console Ctrl+C event, handled on a new thread, as Windows does.
#include "platform/termination.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    using namespace std::chrono_literals;
    std::atomic<int> calls{0};
    std::atomic<bool> own_thread{false};
    const auto main_thread = std::this_thread::get_id();
    const auto registered = velquor::platform::on_termination_request([&] {
        own_thread = std::this_thread::get_id() != main_thread;
        ++calls;
    });
    if (!registered) {
        std::printf("not registered: %s\n", registered.error().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // The second request comes meanwhile; the process must outlive it without a second call.
    std::this_thread::sleep_for(1s);
    std::printf("calls: %d, on a thread of its own: %s\n", calls.load(), own_thread ? "yes" : "no");
    return calls == 1 && own_thread ? 0 : 1;
}
