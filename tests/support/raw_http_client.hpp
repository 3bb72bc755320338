// A blocking loopback HTTP client that sends bytes exactly as given and reads answers back whole,
// raw bytes included, for checking the framing a real peer receives.
#pragma once

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <cstdio>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace velquor::testing {

struct RawAnswer {
    std::string raw;  // every byte of the answer
    std::string head; // status line and headers, up to and including the blank line
    unsigned status = 0;
    std::string body; // with any chunked coding removed

    // The header names in their order.
    std::vector<std::string> header_names() const {
        std::vector<std::string> names;
        std::size_t at = head.find("\r\n") + 2;
        while (at < head.size() - 2) {
            const auto end = head.find("\r\n", at);
            names.push_back(head.substr(at, head.find(':', at) - at));
            at = end + 2;
        }
        return names;
    }

    std::optional<std::string> header(std::string_view name) const {
        const auto key = "\r\n" + std::string(name) + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const auto start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20))
        : socket_(io_), timeout_(timeout) {
        socket_.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    }

    void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

    // One whole answer; an answer to HEAD has no body whatever its headers say.
    RawAnswer read_answer(bool to_head = false) {
        boost::beast::http::response_parser<boost::beast::http::string_body> parser;
        parser.eager(true);
        parser.body_limit(boost::none);
        parser.skip(to_head);
        RawAnswer answer;
        while (true) {
            boost::beast::error_code ec;
            std::size_t used = 0;
            if (!pending_.empty()) {
                used = parser.put(boost::asio::buffer(pending_), ec);
            }
            answer.raw += pending_.substr(0, used);
            pending_.erase(0, used);
            if (parser.is_done()) {
                break;
            }
            if (ec && ec != boost::beast::http::error::need_more) {
                throw std::runtime_error("bad answer: " + ec.message() + " in " + answer.raw);
            }
            if (!receive()) {
                throw std::runtime_error("connection closed inside an answer: " + answer.raw);
            }
        }
        answer.head = answer.raw.substr(0, answer.raw.find("\r\n\r\n") + 4);
        answer.status = parser.get().result_int();
        answer.body = parser.get().body();
        return answer;
    }

    // Everything until the peer closes (or the time-out passes: then what came so far).
    std::string read_to_close() {
        while (receive()) {
        }
        return std::exchange(pending_, {});
    }

    // True when the peer has closed: nothing more arrives and the socket reads its end.
    bool closed_by_peer() {
        while (pending_.empty()) {
            if (!receive()) {
                return eof_;
            }
        }
        return false;
    }

    // Waits, without reading, until the peer has reset the connection or closed its end.
    bool await_dropped(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            tcp_info info{};
            socklen_t length = sizeof info;
            getsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length);
            if (info.tcpi_state != TCP_ESTABLISHED) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    boost::asio::ip::tcp::socket& socket() { return socket_; }

private:
    // Waits at most the client's time-out for bytes (a blocking Asio read would wait on).
    bool receive() {
        pollfd ready{socket_.native_handle(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout_.count())) <= 0) {
            return false;
        }
        char data[65536];
        boost::system::error_code ec;
        const auto n = socket_.read_some(boost::asio::buffer(data), ec);
        if (ec) {
            eof_ = ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
            return false;
        }
        pending_.append(data, n);
        return true;
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    std::chrono::milliseconds timeout_;
    std::string pending_;
    bool eof_ = false;
};

// Runs a shell command and gives its standard output and exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char data[4096];
    while (const auto n = std::fread(data, 1, sizeof data, pipe)) {
        result.output.append(data, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace velquor::testing
