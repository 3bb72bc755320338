// What a connection's side does without the request thread: the answers that need neither the
// printers nor the settings, in their order on each connection, and the logo of a print request,
// downloaded and decoded beside its own request while the request thread prints the others.
#include "support/http_requests.hpp"
#include "support/raw_http_client.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velquor {
namespace {

using testing::get;
using testing::HeldServer;
using testing::NO_PRINTER;
using testing::post_print;
using testing::RawAnswer;
using testing::RawClient;
using testing::STATUS_BODY;
using testing::TestServer;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far above what an answer given at once takes, far below what a held request thread takes.
constexpr auto AT_ONCE = 2s;

class ConnectionSide : public ::testing::Test {
protected:
    testing::ScopedEnv no_spooler{"CUPS_SERVER", "/nonexistent/velquor-test/cups.sock"};
};

TEST_F(ConnectionSide, AnswersThatNeedNoPrinterComeAtOnceWhileTheRequestThreadIsHeld) {
    HeldServer held;
    struct Case {
        std::string request;
        std::uint16_t status;
        bool to_head = false;
    };
    const std::vector<Case> cases = {
        {get("/status"), 200},
        {"OPTIONS /print HTTP/1.1\r\n\r\n", 204},
        {get("/nowhere"), 404},
        {"HEAD /status HTTP/1.1\r\n\r\n", 404, true},
        {"POST /status HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 404},
        {get("/status", "Expect: 200-ok\r\n"), 417},
        {"GET /status HTTP/2.0\r\n\r\n", 505},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        RawClient client(held.server.port);
        client.send(c.request);
        EXPECT_EQ(client.read_answer(c.to_head).status, c.status) << c.request;
        EXPECT_LT(Clock::now() - start, AT_ONCE) << c.request;
    }
    // What reads the settings or the printers waits its turn.
    RawClient print(held.server.port);
    print.send(testing::RAW_PRINT);
    RawClient printers(held.server.port);
    printers.send(get("/printers"));
    testing::await_queued(held.server, 2);
    EXPECT_EQ(print.socket().available() + printers.socket().available(), 0u);
    held.release();
    EXPECT_EQ(print.read_answer().body, NO_PRINTER);
    EXPECT_NE(printers.read_answer().status, 0u);
}

TEST_F(ConnectionSide, PipelinedAnswersKeepTheirOrderBehindAQueuedRequest) {
    HeldServer held;
    RawClient client(held.server.port);
    client.send(testing::RAW_PRINT + get("/status") + "OPTIONS / HTTP/1.1\r\n\r\n" +
                get("/nowhere"));
    testing::await_queued(held.server, 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client.socket().available(), 0u); // the status waits behind the print
    held.release();
    EXPECT_EQ(client.read_answer().body, NO_PRINTER);
    EXPECT_EQ(client.read_answer().body, STATUS_BODY);
    EXPECT_EQ(client.read_answer().status, 204);
    EXPECT_EQ(client.read_answer().status, 404);
}

} // namespace
} // namespace velquor
