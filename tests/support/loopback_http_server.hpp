// A scripted HTTP server on a loopback port for client tests: each connection's request head is
// read and recorded, then a handler writes whatever answer the test wants (slow, endless, broken)
// and the connection is closed.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquor::testing {

// One recorded request: the part of the request line between its first and last space, and each
// header line up to the blank line.
struct HttpRequestHead {
    std::string target;                    // the path and query
    std::vector<std::string> header_lines; // as sent, without CR LF
};

// Waits until the socket or acceptor can be read, or the time is up.
template <typename Waitable>
bool readable_within(boost::asio::io_context& io, Waitable& waitable,
                     std::chrono::milliseconds time) {
    bool ready = false;
    waitable.async_wait(Waitable::wait_read,
                        [&](boost::system::error_code error) { ready = !error; });
    // restart clears the stopped state that the previous run left, without which run_for would
    // return at once.
    io.restart();
    // If run_for handled nothing, the wait is cancelled and the context run until the cancelled
    // handler has fired. The handler captures ready by reference, so it must not run after the
    // function returns.
    if (io.run_for(time) == 0) {
        waitable.cancel();
        io.restart();
        io.run();
    }
    return ready;
}

class HttpConnection {
public:
    HttpConnection(boost::asio::io_context& io, boost::asio::ip::tcp::socket& socket,
                   const std::atomic<bool>& stopping)
        : io_(io), socket_(socket), stopping_(stopping) {}

    // False once the peer has gone or the server is stopping.
    bool send(std::string_view bytes) {
        // A send may write only part of the bytes; the rest goes out on the next turn, with
        // stopping_ checked before each write.
        while (!bytes.empty()) {
            if (stopping_) {
                return false;
            }
            boost::system::error_code error;
            const std::size_t n = socket_.send(boost::asio::buffer(bytes), 0, error);
            if (error || n == 0) {
                return false;
            }
            bytes.remove_prefix(n);
        }
        return true;
    }

    // Waits, but ends early when the peer hangs up or the server stops; false then.
    bool pause(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            if (stopping_) {
                return false;
            }
            // Checks in 20 ms steps so stopping_ is seen promptly. A peek tells data from a
            // hang-up without consuming the byte; Asio reports an orderly hang-up as eof, so both
            // it and a reset end the pause.
            if (readable_within(io_, socket_, std::chrono::milliseconds(20))) {
                char c;
                boost::system::error_code error;
                socket_.receive(boost::asio::buffer(&c, 1), boost::asio::socket_base::message_peek,
                                error);
                if (error) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    boost::asio::io_context& io_;
    boost::asio::ip::tcp::socket& socket_;
    const std::atomic<bool>& stopping_;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const HttpRequestHead&, HttpConnection&)>;

    // Binds port 0 so the system picks a free loopback port, which is read back into port_ before
    // the thread starts.
    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)), listener_(io_) {
        try {
            const boost::asio::ip::tcp::endpoint loopback(boost::asio::ip::address_v4::loopback(),
                                                          0);
            listener_.open(loopback.protocol());
            listener_.bind(loopback);
            listener_.listen(16);
        } catch (const boost::system::system_error&) {
            throw std::runtime_error("cannot listen on a loopback port");
        }
        port_ = listener_.local_endpoint().port();
        // Started in the constructor body, after every member is constructed, including mutex_ and
        // requests_ that serve uses.
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer() {
        // An idle serve loop sees stopping_ within about 20 ms, and handlers see it through
        // HttpConnection. join must finish before the members it uses are destroyed.
        stopping_ = true;
        thread_.join();
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    std::vector<HttpRequestHead> requests() const {
        std::lock_guard lock(mutex_);
        // Returns a copy under the lock, because the serve thread appends while tests read.
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            // Connections are served one at a time on this thread; others wait in the backlog of
            // 16 until the handler returns.
            if (!readable_within(io_, listener_, std::chrono::milliseconds(20))) {
                continue;
            }
            boost::asio::ip::tcp::socket socket(io_);
            boost::system::error_code error;
            listener_.accept(socket, error);
            if (error) {
                continue;
            }
            HttpRequestHead head;
            if (read_head(socket, head)) {
                {
                    std::lock_guard lock(mutex_);
                    // Recorded before the handler runs, so a test sees the request even while the
                    // handler is still sending.
                    requests_.push_back(head);
                }
                HttpConnection connection(io_, socket, stopping_);
                handler_(head, connection);
            }
            // An error here is ignored; the socket closes when it leaves scope.
            socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
        }
    }

    bool read_head(boost::asio::ip::tcp::socket& socket, HttpRequestHead& head) {
        std::string data;
        char buffer[4096];
        while (data.find("\r\n\r\n") == std::string::npos) {
            // A client that sends nothing for 5 s, or closes before the blank line, is dropped
            // with no record and no handler call.
            if (stopping_ || !readable_within(io_, socket, std::chrono::milliseconds(5000))) {
                return false;
            }
            boost::system::error_code error;
            const std::size_t n = socket.receive(boost::asio::buffer(buffer), 0, error);
            if (error || n == 0) {
                return false;
            }
            data.append(buffer, n);
        }
        // Any body bytes after the blank line are discarded; only the head is parsed.
        data.resize(data.find("\r\n\r\n"));
        std::size_t start = 0;
        bool first = true;
        // The <= lets the last line, which has no CR LF, be handled. For example, "GET /a?b
        // HTTP/1.1\r\nHost: x" yields target "/a?b" and one header line "Host: x".
        while (start <= data.size()) {
            std::size_t end = data.find("\r\n", start);
            if (end == std::string::npos) {
                end = data.size();
            }
            const std::string line = data.substr(start, end - start);
            if (first) {
                const std::size_t a = line.find(' ');
                head.target = line.substr(a + 1, line.rfind(' ') - a - 1);
                first = false;
            } else {
                head.header_lines.push_back(line);
            }
            start = end + 2;
        }
        return true;
    }

    Handler handler_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequestHead> requests_;
};

// A handler whose answer announces `length` bytes, then sends two every tenth of a second, for a
// minute or until the client gives up.
inline LoopbackHttpServer::Handler trickling_answer(std::size_t length) {
    // 600 turns of two bytes and 100 ms make up the minute and at most 1200 body bytes, whatever
    // length says. A failed send or pause ends the turns.
    return [length](const HttpRequestHead&, HttpConnection& connection) {
        using namespace std::chrono_literals;
        if (!connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                             "\r\n\r\n")) {
            return;
        }
        for (int i = 0; i < 600 && connection.send("xx") && connection.pause(100ms); ++i) {
        }
    };
}

// A complete answer with a Content-Length; the connection closes after it.
inline std::string http_answer(std::string_view status, std::string_view body,
                               std::string_view extra_headers = "") {
    // For example, ("404 Not Found", "no") gives the status line, Content-Length: 2, Connection:
    // close, a blank line and "no". Each line in extra_headers must end with CR LF.
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

} // namespace velquor::testing
