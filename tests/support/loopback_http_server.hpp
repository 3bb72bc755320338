// A scripted HTTP server on a loopback port for client tests: each connection's request head is
// read and recorded, then a handler writes whatever answer the test wants (slow, endless, broken)
// and the connection is closed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

struct HttpRequestHead {
    std::string target;                    // the path and query
    std::vector<std::string> header_lines; // as sent, without CR LF
};

class HttpConnection {
public:
    HttpConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // False once the peer has gone or the server is stopping.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            if (stopping_) {
                return false;
            }
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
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
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char c;
                if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const HttpRequestHead&, HttpConnection&)>;

    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) ||
            ::listen(listener_, 16) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
            throw std::runtime_error("cannot listen on a loopback port");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    std::vector<HttpRequestHead> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            HttpRequestHead head;
            if (read_head(fd, head)) {
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(head);
                }
                HttpConnection connection(fd, stopping_);
                handler_(head, connection);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    bool read_head(int fd, HttpRequestHead& head) {
        std::string data;
        char buffer[4096];
        while (data.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (stopping_ || ::poll(&p, 1, 5000) <= 0) {
                return false;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        data.resize(data.find("\r\n\r\n"));
        std::size_t start = 0;
        bool first = true;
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
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<HttpRequestHead> requests_;
};

// A complete answer with a Content-Length; the connection closes after it.
inline std::string http_answer(std::string_view status, std::string_view body,
                               std::string_view extra_headers = "") {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

} // namespace velquor::testing
