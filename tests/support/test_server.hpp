// A print server on a free loopback port with a fake shell, stopped the way the desktop stops
// one, or at once with its synchronous stop.
#pragma once

#include "http/http_server.hpp"
#include "support/fake_shell.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace velquor::testing {

inline constexpr std::chrono::seconds SERVER_DEADLINE{30};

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
        loop_end = server->loop_end();
        this->port = server->local_endpoint().port();
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    ~TestServer() { stop(); }

    // Waits until the server has stopped; the shell is then the caller's alone.
    void stop() {
        if (server) {
            server->stop();
            server.reset();
        }
        await_loop_end();
    }

    // After the desktop's stop (unblock, then release): waits until the request thread has
    // answered what was queued and let go of the server, which then freed its port.
    void await_loop_end() const {
        if (!loop_end->wait_for(SERVER_DEADLINE)) {
            throw std::runtime_error("the request thread did not end");
        }
    }

    AppState& state() { return *shell->app_state(); }

    std::shared_ptr<ShellHandle> shell;
    std::shared_ptr<HttpServer> server;
    std::shared_ptr<LoopEnd> loop_end;
    std::uint16_t port = 0;
};

// Waits until this many requests wait in the server's queue.
inline void await_queued(TestServer& server, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + SERVER_DEADLINE;
    while (server.server->queue().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the requests did not reach the queue");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace velquor::testing
