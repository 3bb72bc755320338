/*
 * Binds the HTTP server, announces its address, and starts the one request thread, which pops
 * queued requests, routes them and hands the framed answers back to their connections.
 * start_server logs the address, and start_server_unannounced returns that message to the caller.
 * Both take limits whose connection bound comes from the open-file limit. When the loop ends, the
 * requests still waiting get the restarting answer.
 */
#include "http/start_server.hpp"

#include "core/print_log.hpp"
#include "http/http_framing.hpp"
#include "http/http_server.hpp"
#include "http/lan_ip.hpp"
#include "http/routes.hpp"
#include "platform/open_files.hpp"
#include "platform/thread.hpp"

#include <cstdio>
#include <cstdlib>

namespace velquor {
namespace {

namespace asio = boost::asio;

constexpr std::size_t REQUEST_THREAD_STACK = 2 * 1024 * 1024;

} // namespace

std::expected<std::shared_ptr<HttpServer>, std::string>
start_http_server(ShellHandlePtr shell, std::uint16_t port, bool network_access,
                  const ServerLimits& limits, std::string* running_message) {
    const auto host = asio::ip::make_address_v4(network_access ? ANY_HOST : LOOPBACK_HOST);
    auto server = HttpServer::listen(host, port, limits);
    if (!server) {
        return std::unexpected("failed to bind port " + std::to_string(port) + ": " +
                               server.error());
    }
    std::string url;
    if (network_access) {
        // With network access the URL shows the LAN address when one is found, and otherwise the
        // any-host address.
        url = "http://" + lan_ip().value_or(std::string(ANY_HOST)) + ":" + std::to_string(port);
    } else {
        url = "http://localhost:" + std::to_string(port);
    }
    if (running_message != nullptr) {
        *running_message = "Server running at " + url;
    } else {
        push_log(*shell, true, "-", "Server running at " + url);
    }

    auto thread_server = *server;
    // The thread holds its own shell and server pointers, so both stay alive after this function
    // returns; the program aborts if the thread cannot start, because without it no request would
    // ever be answered.
    if (!platform::start_detached_thread(
            REQUEST_THREAD_STACK,
            [shell = std::move(shell), thread_server = std::move(thread_server)]() mutable {
                serve_requests(std::move(shell), std::move(thread_server));
            })) {
        std::fputs("velquor: the system refused to start the request thread\n", stderr);
        std::abort();
    }
    return server;
}

ServerLimits default_server_limits() {
    ServerLimits limits;
    limits.connections = connection_bound(platform::open_file_limit());
    return limits;
}

std::expected<ServerHandle, std::string> start_server(ShellHandlePtr shell, std::uint16_t port,
                                                      bool network_access) {
    auto server =
        start_http_server(std::move(shell), port, network_access, default_server_limits());
    if (!server) {
        return std::unexpected(std::move(server.error()));
    }
    return ServerHandle(std::move(*server));
}

std::expected<UnannouncedServer, std::string>
start_server_unannounced(ShellHandlePtr shell, std::uint16_t port, bool network_access) {
    std::string running_message;
    auto server = start_http_server(std::move(shell), port, network_access, default_server_limits(),
                                    &running_message);
    if (!server) {
        return std::unexpected(std::move(server.error()));
    }
    return UnannouncedServer{ServerHandle(std::move(*server)), std::move(running_message)};
}

void serve_requests(ShellHandlePtr shell, std::shared_ptr<HttpServer> server) {
    const auto loop_end = server->loop_end();
    RequestQueue& queue = server->queue();
    // A null from pop is the end marker and stops the loop; the requests queued before it are
    // served first.
    while (auto request = queue.pop()) {
        const Answer answer = route_request(*shell, *request);
        request->send_answer(frame_answer(answer, *request, http_date_now()),
                             keeps_alive(*request));
    }
    // Closing refuses later pushes and returns the requests that came in behind the stop, for the
    // restarting answer. The thread drops its shell and server references before it sets loop_end.
    answer_restarting(queue.close());
    server.reset();
    shell.reset();
    loop_end->set();
}

} // namespace velquor
