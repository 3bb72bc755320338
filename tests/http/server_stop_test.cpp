// A server stopped the way a restart stops it (unblocked, then let go) while requests are still
// on their way: every request whose head was read gets an answer, in the service's own form with
// its cross-origin headers, and none of them is lost to a closed connection.
#include "support/environment.hpp"
#include "support/http_requests.hpp"
#include "support/loopback_http_server.hpp"
#include "support/raw_http_client.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velquor {
namespace {

using testing::ANSWER_HEADER_NAMES;
using testing::get;
using testing::post_print;
using testing::RawAnswer;
using testing::RawClient;
using testing::TestServer;

using namespace std::chrono_literals;

const std::string RESTARTING = R"({"error":"server is restarting: nothing was printed"})";

class ServerStop : public ::testing::Test {
protected:
    testing::ScopedEnv no_spooler{"CUPS_SERVER", "/nonexistent/velquor-test/cups.sock"};

    // As a restart does it: the stop goes into the queue, then the caller lets go of its handle.
    static void restart(TestServer& server) {
        server.server->unblock();
        server.server.reset();
    }

    static void expect_restarting(RawClient& client) {
        const RawAnswer answer = client.read_answer();
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, RESTARTING);
        EXPECT_EQ(answer.header_names(), ANSWER_HEADER_NAMES);
        EXPECT_TRUE(client.closed_by_peer());
    }
};

TEST_F(ServerStop, ALogoStillDownloadingIsAnsweredAsRestarting) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    testing::LoopbackHttpServer logo(testing::trickling_answer(100000));
    TestServer server;
    RawClient client(server.port);
    client.send(
        post_print(R"({"printer":"P","logo":")" + logo.url("/logo.png") + R"(","text":"x"})"));
    const auto deadline = std::chrono::steady_clock::now() + testing::SERVER_DEADLINE;
    while (logo.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(logo.requests().size(), 1u);
    restart(server);
    expect_restarting(client);
    server.await_loop_end();
}

TEST_F(ServerStop, ABodyStillArrivingIsAnsweredAsRestarting) {
    TestServer server;
    RawClient client(server.port);
    client.send("POST /print HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                "\r\n{\"text\":");
    std::this_thread::sleep_for(100ms); // the head is read, the body waits for the rest
    RawClient idle(server.port);
    restart(server);
    expect_restarting(client);
    EXPECT_EQ(idle.read_to_close(), ""); // no head, no answer
    server.await_loop_end();
}

TEST_F(ServerStop, RequestsBehindTheStopAreAnsweredAsRestartingAndTheOnesBeforeAsUsual) {
    testing::HeldServer held;
    RawClient before(held.server.port);
    before.send(testing::RAW_PRINT);
    testing::await_queued(held.server, 1);
    held.server.server->unblock();
    RawClient behind(held.server.port);
    behind.send(testing::RAW_PRINT);
    testing::await_queued(held.server, 3); // the stop between them
    RawClient status(held.server.port);    // needs nothing of the request thread
    status.send(get("/status"));
    EXPECT_EQ(status.read_answer().body, testing::STATUS_BODY);

    held.server.server.reset();
    held.release();
    EXPECT_EQ(before.read_answer().body, testing::NO_PRINTER);
    expect_restarting(behind);
    held.server.await_loop_end();
}

} // namespace
} // namespace velquor
