// A print server on a free loopback port with a fake shell, stopped the way the desktop stops
// one (unblock, then release) and awaited until its request thread has let go of everything.
#pragma once

#include "http/http_print_server.hpp"
#include "support/fake_shell.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace velquor::testing {

// Waits until only the caller holds the shell: the request thread has destroyed its server.
template <typename Shell> void await_release(const std::shared_ptr<Shell>& shell) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shell.use_count() > 1) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the request thread did not end");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class TestServer {
public:
    explicit TestServer(const ServerLimits& limits = {}, std::uint16_t port = 0,
                        std::shared_ptr<ShellHandle> shell_handle = nullptr)
        : shell(shell_handle ? std::move(shell_handle) : std::make_shared<FakeShell>()) {
        auto started = start_http_server(shell, port, false, limits);
        if (!started) {
            throw std::runtime_error(started.error());
        }
        server = std::move(*started);
        this->port = server->local_endpoint().port();
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    ~TestServer() { stop(); }

    void stop() {
        if (server) {
            server->unblock();
            server.reset();
            await_release(shell);
        }
    }

    AppState& state() { return *shell->app_state(); }

    std::shared_ptr<ShellHandle> shell;
    std::shared_ptr<HttpPrintServer> server;
    std::uint16_t port = 0;
};

// Waits until this many requests wait in the server's queue.
inline void await_queued(TestServer& server, std::size_t count) {
    while (server.server->queue().size() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace velquor::testing
