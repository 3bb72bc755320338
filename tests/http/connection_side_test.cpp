// What a connection's side does without the request thread: the answers that need neither the
// printers nor the settings, in their order on each connection, and the logo of a print request,
// downloaded and decoded beside its own request, a bounded number at once, while the request
// thread prints the others.
#include "support/environment.hpp"
#include "support/http_requests.hpp"
#include "support/image_fixtures.hpp"
#include "support/loopback_http_server.hpp"
#include "support/raw_http_client.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

// A logo that takes a while to decode and raster: a large JPEG in stripes, which keep the file
// small.
std::string striped_jpeg(int channels) {
    constexpr int side = 8192;
    std::vector<std::uint8_t> samples(std::size_t{side} * side * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i / channels % side / 64 % 2) != 0 ? 255 : 0;
    }
    return testing::encode_jpeg(side, side, channels, samples, 90);
}

// Serves the image, and tells when it has sent it whole.
struct LogoServer {
    explicit LogoServer(std::string image)
        : image(std::move(image)), server([this](const auto&, testing::HttpConnection& connection) {
              if (connection.send(testing::http_answer("200 OK", this->image))) {
                  ++sent;
              }
          }) {}

    void await_sent(int count) const {
        const auto deadline = Clock::now() + testing::SERVER_DEADLINE;
        while (sent < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(sent, count);
    }

    std::string job() const {
        return post_print(R"({"logo":")" + server.url("/large.jpg") + R"(","text":"x"})");
    }

    const std::string image;
    std::atomic<int> sent{0};
    testing::LoopbackHttpServer server;
};

TEST_F(ConnectionSide, LargeLogoDecodesBesideItsRequestWhileOthersAreAnswered) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    LogoServer logo(striped_jpeg(3)); // seconds to decode
    TestServer server;
    RawClient decoding(server.port);
    decoding.send(logo.job());
    logo.await_sent(1);
    std::this_thread::sleep_for(300ms); // the last bytes are in: the decode has begun

    testing::expect_answered_within(server.port, AT_ONCE);
    EXPECT_EQ(decoding.socket().available(), 0u); // still decoding

    EXPECT_EQ(decoding.read_answer().body, NO_PRINTER); // decoded, then no printer to print on
}

TEST_F(ConnectionSide, LogosBeyondTheDecodesAtOnceWaitTheirTurnWithinTheirTime) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    LogoServer logo(striped_jpeg(1));
    ServerLimits limits;
    limits.decodes_at_once = 1;
    limits.decode_wait = 200ms; // far shorter than the decode
    TestServer server(limits);
    RawClient first(server.port);
    first.send(logo.job());
    logo.await_sent(1);
    RawClient second(server.port);
    second.send(logo.job());
    const RawAnswer busy = second.read_answer();
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"error":"server is busy: too many logos to decode"})");
    EXPECT_EQ(first.read_answer().body, NO_PRINTER);

    limits.decode_wait = 30s; // in turn, one after the other
    TestServer patient(limits);
    RawClient one(patient.port);
    RawClient two(patient.port);
    one.send(logo.job());
    two.send(logo.job());
    EXPECT_EQ(one.read_answer().body, NO_PRINTER);
    EXPECT_EQ(two.read_answer().body, NO_PRINTER);
}

} // namespace
} // namespace velquor
