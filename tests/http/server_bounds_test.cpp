// What all clients together may hold of the print server: connection slots under a flood of
// connections that reconnect as soon as they are closed, and the bytes of print requests with
// large logos waiting behind a held print.
#include "support/environment.hpp"
#include "support/http_requests.hpp"
#include "support/image_fixtures.hpp"
#include "support/loopback_http_server.hpp"
#include "support/process_memory.hpp"
#include "support/raw_http_client.hpp"
#include "support/test_server.hpp"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace velquor {
namespace {

using testing::get;
using testing::HeldServer;
using testing::post_print;
using testing::RawAnswer;
using testing::RawClient;
using testing::STATUS_BODY;
using testing::TestServer;

using namespace std::chrono_literals;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
// Used for the bound on memory growth and for logo download limits below.
constexpr std::size_t MiB = 1024 * 1024;

class ServerBounds : public ::testing::Test {
protected:
    // Each test in the fixture points CUPS_SERVER at a socket path that does not exist.
    testing::ScopedEnv no_spooler{"CUPS_SERVER", "/nonexistent/velquor-test/cups.sock"};
};

// Connections that each trickle a request head a byte at a time, and connect again at once
// whenever the server closes them, until told to stop.
class ReconnectingTricklers {
public:
    // Every Trickler connects before the threads start, so io_.run() has work queued and does not
    // return at once. A Trickler is owned only by the shared_ptr copies held in its pending
    // handlers. Three threads run all the tricklers.
    ReconnectingTricklers(std::uint16_t port, int count) : port_(port) {
        for (int i = 0; i < count; ++i) {
            std::make_shared<Trickler>(*this)->connect();
        }
        for (auto& thread : threads_) {
            thread = std::thread([this] { io_.run(); });
        }
    }

    // The threads return once every Trickler's chain of handlers has ended. After stop_, connect()
    // returns at once and the timer closes the socket, so each chain stops at its next turn.
    ~ReconnectingTricklers() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    // Counts every failed connect, failed write and finished read, each of which starts a new
    // connection.
    long reconnects() const { return reconnects_; }

private:
    // Each Trickler's socket and timer share one strand, so its handlers never run at the same
    // time on the three threads.
    struct Trickler : std::enable_shared_from_this<Trickler> {
        explicit Trickler(ReconnectingTricklers& owner)
            : owner(owner), socket(asio::make_strand(owner.io_)), timer(socket.get_executor()) {}

        void connect() {
            if (owner.stop_) {
                return;
            }
            // Move-assigning a fresh socket on the same executor drops the old one. Resetting sent
            // makes the head start over on each connection.
            socket = tcp::socket(socket.get_executor());
            sent = 0;
            socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), owner.port_},
                                 [self = shared_from_this()](boost::system::error_code ec) {
                                     ec ? self->again() : self->tick();
                                 });
        }

        void again() {
            ++owner.reconnects_;
            connect();
        }

        // One byte of the head, then a look at whether the server has closed the connection.
        void tick() {
            // The head never ends. After these bytes come endless 'a' bytes on an unfinished
            // header line, so only the server can end the connection.
            static const std::string head = "GET /status HTTP/1.1\r\nX-Slow: ";
            // byte is a member so the one-byte buffer outlives the async write.
            byte = sent < head.size() ? head[sent] : 'a';
            ++sent;
            asio::async_write(
                socket, asio::buffer(&byte, 1),
                [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                    ec ? self->again() : self->wait();
                });
        }

        // The read and a 100 ms timer race. If the read ends first (server closed or answered),
        // the timer is cancelled and the Trickler reconnects. If the timer fires first, it cancels
        // the read and sends the next byte. That is about ten bytes a second for each connection.
        void wait() {
            socket.async_read_some(
                asio::buffer(answer),
                [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                    // operation_aborted means the timer, or the close at stop, cancelled the read.
                    // Reconnecting then would start a second chain for the same Trickler.
                    if (ec != asio::error::operation_aborted) {
                        // The cancelled timer's handler then sees an error and does nothing.
                        self->timer.cancel();
                        self->again(); // closed, or answered (busy): connect again at once
                    }
                });
            timer.expires_after(100ms);
            timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
                if (!ec) {
                    boost::system::error_code ignored; // the socket may be gone meanwhile
                    self->socket.cancel(ignored);
                    // Closing at stop leaves no pending work, so io_.run() can return.
                    if (self->owner.stop_) {
                        self->socket.close(ignored);
                    } else {
                        self->tick();
                    }
                }
            });
        }

        ReconnectingTricklers& owner;
        tcp::socket socket;
        asio::steady_timer timer;
        std::size_t sent = 0;
        char byte = 0;
        // Only whether the read ends matters; what lands in this buffer is never looked at.
        std::array<char, 512> answer{};
    };

    asio::io_context io_;
    std::uint16_t port_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reconnects_{0};
    std::array<std::thread, 3> threads_;
};

// Thirty-two slots face 300 connections that trickle bytes forever and reconnect at once. The test
// waits until 2000 reconnects show the server is ending connections. Then each of 100 fresh
// clients sending a whole GET /status must get either 200 or the busy answer within 5 s, and at
// least one must be served.
TEST_F(ServerBounds, FreshConnectionsAreAnsweredOrBusyUnderAReconnectingFlood) {
    ServerLimits limits;
    limits.connections = 32;
    TestServer server(limits);
    ReconnectingTricklers flood(server.port, 300);
    const auto deadline = std::chrono::steady_clock::now() + testing::SERVER_DEADLINE;
    while (flood.reconnects() < 2000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(flood.reconnects(), 2000);
    int answered = 0;
    int busy = 0;
    int unanswered = 0;
    std::vector<std::unique_ptr<RawClient>> fresh;
    for (int i = 0; i < 100; ++i) {
        fresh.push_back(std::make_unique<RawClient>(server.port, 5s));
        fresh.back()->send(get("/status"));
    }
    for (auto& client : fresh) {
        try {
            const RawAnswer answer = client->read_answer();
            // Any status other than 200 counts as busy and must carry the busy body.
            answer.status == 200 ? ++answered : ++busy;
            if (answer.status != 200) {
                EXPECT_EQ(answer.body, R"({"error":"server is busy: too many connections"})");
            }
        } catch (const std::runtime_error&) {
            ++unanswered;
        }
    }
    EXPECT_EQ(unanswered, 0) << answered << " answered, " << busy << " busy";
    EXPECT_GT(answered, 0);
}

// Two slots. Early starts a head at 0 ms, silent connects at 100 ms and sends nothing, and early
// sends one more byte at 200 ms. When fresh arrives at 300 ms, the silent connection is closed to
// make room. Its last activity, at 100 ms, is older than early's last byte at 200 ms, even though
// early's head began first. Early stays open and is answered when it finishes.
TEST_F(ServerBounds, IdleTimeCountsFromTheLastByteReceived) {
    ServerLimits limits;
    limits.connections = 2;
    TestServer server(limits);
    RawClient early(server.port, 5s);
    early.send("GET /sta");
    std::this_thread::sleep_for(100ms);
    RawClient silent(server.port, 5s);
    std::this_thread::sleep_for(100ms);
    early.send("t"); // its head began first, but its last byte came after the silent one's start
    std::this_thread::sleep_for(100ms);

    RawClient fresh(server.port, 5s);
    fresh.send(get("/status"));
    EXPECT_EQ(fresh.read_answer().body, STATUS_BODY);
    EXPECT_TRUE(silent.closed_by_peer());
    early.send("us HTTP/1.1\r\n\r\n");
    EXPECT_EQ(early.read_answer().body, STATUS_BODY);
}

// A hundred print requests, each fetching a logo of max_body bytes, arrive while a print is held.
// Each is either refused with 503 at once or, once its logo is downloaded, waits in the queue.
// Peak memory growth must stay under held_bytes plus 64 MiB of slack. After release, the queued
// ones fail to decode the 'x' bytes, and both outcomes must occur at least once.
TEST_F(ServerBounds, LargeLogosQueuedBehindAHeldPrintStayWithinTheHeldBytesBound) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    const ServerLimits limits;
    const std::string image(limits.logo_download.max_body, 'x'); // whole, but no image
    // Every request to the loopback server gets the same image, whatever it asks for.
    testing::LoopbackHttpServer logo([&](const auto&, testing::HttpConnection& connection) {
        connection.send(testing::http_answer("200 OK", image));
    });
    HeldServer held(limits);
    // A baseline for the peak, so only growth from these requests is measured.
    const std::size_t before = testing::peak_resident_bytes();
    const std::string request =
        post_print(R"({"logo":")" + logo.url("/large.png") + R"(","text":"x"})");
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<RawClient>(held.server.port));
        clients.back()->send(request);
    }
    // Each is refused at once or, its logo downloaded, waits behind the held print.
    const auto deadline = std::chrono::steady_clock::now() + testing::SERVER_DEADLINE;
    // Settled means every client either has answer bytes waiting (a refusal) or sits in the
    // server's queue, with the two together accounting for all 100 clients.
    const auto settled = [&] {
        const auto refused = std::ranges::count_if(
            clients, [](const auto& client) { return client->socket().available() > 0; });
        return static_cast<std::size_t>(refused) + held.server.server->queue().size() ==
               clients.size();
    };
    while (!settled() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(settled());
    // Kept without use when the check below is compiled out under AddressSanitizer.
    [[maybe_unused]] const std::size_t grown = testing::peak_resident_bytes() - before;
#ifndef __SANITIZE_ADDRESS__ // whose allocator keeps freed blocks for a while
    EXPECT_LT(grown, limits.held_bytes + 64 * MiB);
#endif

    // Releasing the held print lets the queue drain, so every client now gets its final answer.
    held.release();
    int refused = 0;
    for (auto& client : clients) {
        const RawAnswer answer = client->read_answer();
        if (answer.status == 503) {
            ++refused;
            EXPECT_EQ(answer.body, R"({"error":"server is busy: too many request bytes waiting"})");
            EXPECT_EQ(answer.header_names(), testing::ANSWER_HEADER_NAMES);
        } else {
            EXPECT_EQ(answer.body, R"({"error":"failed to decode logo image: )"
                                   R"(The image format could not be determined"})");
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 100);
}

TEST_F(ServerBounds, ALogoWhosePixelsAlonePassTheBoundIsRefusedAsUndecodable) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    // A 3000 x 3000 grey PNG with one byte per pixel holds 9,000,000 bytes of pixels. All of them
    // are zero, so the compressed file fits under the 1 MiB download limit set below.
    const std::string image = testing::grey_png(3000, 3000, std::vector<std::uint8_t>(9'000'000));
    testing::LoopbackHttpServer logo([&](const auto&, testing::HttpConnection& connection) {
        connection.send(testing::http_answer("200 OK", image));
    });
    ServerLimits limits;
    limits.logo_download.max_body = MiB;
    limits.held_bytes = 4 * MiB; // waiting would never make room for 9 MB of pixels
    TestServer server(limits);
    RawClient client(server.port);
    client.send(post_print(R"({"logo":")" + logo.url("/large.png") + R"(","text":"x"})"));
    const RawAnswer answer = client.read_answer();
    EXPECT_EQ(answer.status, 400);
    // Rastering holds the 9 MB of pixels and more: the figure is the logo library's own.
    const std::string text = "the decoded image would take ";
    EXPECT_TRUE(answer.body.starts_with(R"({"error":"failed to decode logo image: )" + text))
        << answer.body;
    // stoull reads the digits right after the text and stops at the first non-digit. The figure
    // must be at least the 9,000,000 bytes of raw pixels.
    EXPECT_GE(std::stoull(answer.body.substr(answer.body.find(text) + text.size())), 9'000'000u);
}

} // namespace
} // namespace velquor
