// Request bytes and answer bodies that the print server's tests send and expect, and a server
// whose request thread a test holds inside a first print.
#pragma once

#include "support/gated_shell.hpp"
#include "support/raw_http_client.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::testing {

inline const std::string STATUS_BODY = R"({"app":"orvale","status":"ok","version":"0.3.0"})";
inline const std::string NO_PRINTER =
    R"({"error":"no printer specified and no default printer configured"})";
inline const std::vector<std::string> ANSWER_HEADER_NAMES = {"Server",
                                                             "Date",
                                                             "Content-Type",
                                                             "Access-Control-Allow-Origin",
                                                             "Access-Control-Allow-Methods",
                                                             "Access-Control-Allow-Headers",
                                                             "Content-Length"};

inline std::string get(std::string_view target, std::string_view extra = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" + std::string(extra) +
           "\r\n";
}

inline std::string post_print(std::string_view body, std::string_view extra = "") {
    return "POST /print HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

// GET /status and a JSON job without a logo, each on a connection of its own, are answered
// within `bound`: neither waits for what another request holds up.
inline void expect_answered_within(std::uint16_t port, std::chrono::milliseconds bound) {
    const auto start = std::chrono::steady_clock::now();
    RawClient status(port);
    status.send(get("/status"));
    EXPECT_EQ(status.read_answer().body, STATUS_BODY);
    RawClient other(port);
    other.send(post_print(R"({"text":"x"})"));
    EXPECT_EQ(other.read_answer().body, NO_PRINTER);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
}

// A raw job, which waits in the queue like every print and finds no printer configured.
inline const std::string RAW_PRINT = "POST /print HTTP/1.1\r\nContent-Length: 1\r\n\r\nx";

// A server whose request thread is held inside a first raw print until the gate opens.
struct HeldServer {
    explicit HeldServer(const ServerLimits& limits = {})
        : gate(std::make_shared<GatedShell>()), server(limits, 0, gate), blocker(server.port) {
        gate->close();
        blocker.send(RAW_PRINT);
        gate->await_held(); // in the print's default printer
    }

    ~HeldServer() { gate->open(); } // a stop waits for the request thread

    // Lets the request thread go on: the first print is answered (no printer).
    void release() {
        gate->open();
        EXPECT_EQ(blocker.read_answer().status, 400);
    }

    std::shared_ptr<GatedShell> gate;
    TestServer server;
    RawClient blocker;
};

} // namespace velquor::testing
