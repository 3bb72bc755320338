// The print server on a real loopback port: its lifecycle, the framing a real peer receives,
// and the bounds on what a client may send.
#include "http/lan_ip.hpp"
#include "http/start_server.hpp"
#include "support/child_process.hpp"
#include "support/environment.hpp"
#include "support/fake_shell.hpp"
#include "support/gated_shell.hpp"
#include "support/http_requests.hpp"
#include "support/loopback_http_server.hpp"
#include "support/process_memory.hpp"
#include "support/raw_http_client.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <regex>

namespace velquor {
namespace {

using testing::ANSWER_HEADER_NAMES;
using testing::FakeShell;
using testing::GatedShell;
using testing::get;
using testing::HeldServer;
using testing::NO_PRINTER;
using testing::post_print;
using testing::RAW_PRINT;
using testing::RawAnswer;
using testing::RawClient;
using testing::resident_bytes;
using testing::STATUS_BODY;
using testing::TestServer;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Binary mebibyte, used to size the body and held-bytes limits below.
constexpr std::size_t MiB = 1024 * 1024;

// Each test builds its own server. The fixture only redirects the spooler, so every print attempt
// fails with a predictable answer.
class PrintServerTest : public ::testing::Test {
protected:
    // Printing fails here with a missing queue; the cupsd tests print for real.
    testing::ScopedEnv no_spooler{"CUPS_SERVER", "/nonexistent/velquor-test/cups.sock"};
};

// The logged URL carries the requested port 0, not the port actually bound; server.port holds the
// bound one. Starting raises exactly one shell event, and it logs one successful entry with "-" as
// the printer.
TEST_F(PrintServerTest, StartLogsTheUrlAndListensOnLoopbackOnly) {
    TestServer server;
    const auto events = static_cast<FakeShell&>(*server.shell).events();
    ASSERT_EQ(events.size(), 1u);
    const auto entry = server.state().print_log.get().front();
    EXPECT_EQ(entry, (LogEntry{entry.time, true, "-", "Server running at http://localhost:0"}));
    EXPECT_EQ(server.server->local_endpoint().address().to_string(), "127.0.0.1");
    EXPECT_NE(server.port, 0);
}

TEST_F(PrintServerTest, NetworkAccessListensOnAllInterfacesAndLogsTheLanAddress) {
    auto shell = std::make_shared<FakeShell>();
    auto server = start_http_server(shell, 0, true, {});
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ((*server)->local_endpoint().address().to_string(), "0.0.0.0");
    const std::string ip = lan_ip().value_or("0.0.0.0");
    EXPECT_EQ(shell->app_state()->print_log.get().front().message,
              "Server running at http://" + ip + ":0");
    EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << ip;
    EXPECT_NE(ip, "127.0.0.1");
    RawClient client((*server)->local_endpoint().port());
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().body, STATUS_BODY);
    (*server)->stop();
    // After stop() the server has released every copy of the shell, so only this test's pointer is
    // left.
    EXPECT_EQ(shell.use_count(), 1);
}

// The second start asks for a port the first server already holds, once with and once without
// network access. Error 98 is Linux's EADDRINUSE, and 10048 is its Winsock counterpart.
TEST_F(PrintServerTest, BindFailureIsReportedWithoutLogOrThread) {
    TestServer first;
    auto shell = std::make_shared<FakeShell>();
    for (const bool network_access : {false, true}) {
        const auto second = start_server(shell, first.port, network_access);
        ASSERT_FALSE(second);
#ifdef _WIN32
        // The system's wording differs between Windows and wine; the code does not.
        EXPECT_TRUE(
            second.error().starts_with("failed to bind port " + std::to_string(first.port) + ": "))
            << second.error();
        EXPECT_TRUE(second.error().ends_with(" (os error 10048)")) << second.error();
#else
        EXPECT_EQ(second.error(), "failed to bind port " + std::to_string(first.port) +
                                      ": Address already in use (os error 98)");
#endif
    }
    // A failed bind logs nothing and raises no shell event.
    EXPECT_TRUE(shell->events().empty());
    EXPECT_EQ(shell.use_count(), 1); // no thread kept a copy
    RawClient client(first.port);    // and the first server still serves
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().status, 200);
}

// close() makes calls into the shell block. The first request parks there, and twenty raw prints
// queue behind it until await_queued sees all of them. The server is then unblocked and the test's
// handle is dropped while work is still pending. Every queued request must still get its answer,
// and afterwards the same port can be bound again.
TEST_F(PrintServerTest, RequestsQueuedBeforeTheStopAreAllAnsweredThenThePortIsFree) {
    auto gated = std::make_shared<GatedShell>();
    GatedShell* shell = gated.get();
    TestServer server({}, 0, std::move(gated));
    const auto port = server.port;
    shell->close();
    RawClient blocker(port);
    blocker.send("POST /print HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
    shell->await_held(); // in the print's default printer
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.push_back(std::make_unique<RawClient>(port));
        waiting.back()->send(RAW_PRINT);
    }
    testing::await_queued(server, 20);

    server.server->unblock();
    server.server.reset(); // the request thread now holds the last handle
    shell->open();
    // The held request's one-byte raw body reaches the no-default refusal once the gate opens.
    EXPECT_EQ(blocker.read_answer().status, 400);
    for (auto& client : waiting) {
        EXPECT_EQ(client->read_answer().body, NO_PRINTER);
    }
    server.await_loop_end();
    // The loop has ended and let go of the shell, so only the TestServer's own pointer is left.
    EXPECT_EQ(server.shell.use_count(), 1);
    TestServer again({}, port);
    RawClient client(port);
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().status, 200);
}

// The two requests come from different connections. The second one's answer is not written until
// the first, held in the shell, has been answered.
TEST_F(PrintServerTest, RequestsAreAnsweredOneAtATimeAcrossConnections) {
    auto gated = std::make_shared<GatedShell>();
    GatedShell* shell = gated.get();
    TestServer server({}, 0, std::move(gated));
    shell->close();
    RawClient first(server.port);
    first.send("POST /print HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
    shell->await_held();
    RawClient second(server.port);
    second.send(RAW_PRINT);
    testing::await_queued(server, 1);
    // Nothing has arrived for the second client while the first request is still held.
    EXPECT_EQ(second.socket().available(), 0u); // waits behind the first
    shell->open();
    EXPECT_EQ(first.read_answer().status, 400);
    EXPECT_EQ(second.read_answer().body, NO_PRINTER);
}

TEST_F(PrintServerTest, AnswerHeadersComeInTheirOrderWithAnImfDate) {
    TestServer server;
    RawClient client(server.port);
    client.send(get("/status"));
    const RawAnswer answer = client.read_answer();
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK\r\n"));
    // Header order is fixed by ANSWER_HEADER_NAMES. The Date value must match the IMF-fixdate
    // form: weekday, day, month, year and time, in GMT.
    EXPECT_EQ(answer.header_names(), ANSWER_HEADER_NAMES);
    EXPECT_TRUE(std::regex_match(
        *answer.header("Date"),
        std::regex(R"([A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT)")))
        << *answer.header("Date");
    EXPECT_EQ(*answer.header("Content-Length"), std::to_string(STATUS_BODY.size()));
    EXPECT_EQ(answer.body, STATUS_BODY);
}

// Five requests go in one write. Each answer must be framed exactly so the next one parses.
TEST_F(PrintServerTest, PersistentConnectionsAndPipelining) {
    TestServer server;
    RawClient client(server.port);
    // HEAD and OPTIONS answers carry no body: the answers after them must still line up.
    client.send(get("/status") + "HEAD /status HTTP/1.1\r\n\r\n" + "OPTIONS /x HTTP/1.1\r\n\r\n" +
                get("/nowhere") + get("/status?again"));
    EXPECT_EQ(client.read_answer().body, STATUS_BODY);
    // HEAD is not routed to /status. It gets the not-found answer's headers, with Content-Length
    // 30 (the length of the not-found body) but no body. read_answer(true) tells the reader to
    // expect no body.
    const RawAnswer head = client.read_answer(true);
    EXPECT_EQ(head.status, 404);
    EXPECT_EQ(*head.header("Content-Length"), "30");
    EXPECT_EQ(head.raw, head.head);
    const RawAnswer options = client.read_answer();
    // OPTIONS answers 204 with the CORS header and neither a body nor Content-Length.
    EXPECT_EQ(options.status, 204);
    EXPECT_FALSE(options.header("Content-Length"));
    EXPECT_EQ(*options.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(options.raw, options.head);
    EXPECT_EQ(client.read_answer().body, R"({"error":"endpoint not found"})");
    EXPECT_EQ(client.read_answer().body, STATUS_BODY);
    // After the whole pipelined batch, the connection still takes another request.
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().status, 200);
}

// The rules checked here: HTTP/1.0 closes unless it asks for keep-alive, and HTTP/1.1 stays open
// unless it sends "close" or asks for an upgrade, which is not granted. The answer's status line
// always echoes the request's version. No answer carries a Connection header.
TEST_F(PrintServerTest, ConnectionClosesByVersionAndConnectionHeader) {
    TestServer server;
    struct Case {
        std::string request;
        bool stays_open;
    };
    const std::vector<Case> cases = {
        {"GET /status HTTP/1.0\r\n\r\n", false},
        {"GET /status HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {get("/status", "Connection: close\r\n"), false},
        {get("/status", "Connection: Upgrade\r\nUpgrade: h2c\r\n"), false},
        {get("/status"), true},
    };
    for (const auto& c : cases) {
        RawClient client(server.port);
        client.send(c.request);
        const RawAnswer answer = client.read_answer();
        EXPECT_EQ(answer.body, STATUS_BODY) << c.request;
        EXPECT_FALSE(answer.header("Connection")) << c.request;
        EXPECT_TRUE(answer.head.starts_with(c.request.find("HTTP/1.0") != std::string::npos
                                                ? "HTTP/1.0 200 OK\r\n"
                                                : "HTTP/1.1 200 OK\r\n"));
        if (c.stays_open) {
            client.send(get("/status"));
            EXPECT_EQ(client.read_answer().status, 200) << c.request;
        } else {
            EXPECT_TRUE(client.closed_by_peer()) << c.request;
        }
    }
}

// The chunks "{" and "}" decode to "{}". The chunk extension ";ext=1" is skipped. The empty JSON
// object then reaches the empty-data failure for default printer "P", and the connection stays
// usable.
TEST_F(PrintServerTest, ChunkedRequestBodyIsDecoded) {
    TestServer server;
    server.state().settings.with([](Settings& s) { s.default_printer = "P"; });
    RawClient client(server.port);
    client.send("POST /print HTTP/1.1\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n1;ext=1\r\n}\r\n0\r\n\r\n");
    const RawAnswer answer = client.read_answer();
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, R"({"error":"print data is empty","printer":"P"})");
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().status, 200);
}

// A quoted string of 40000 'a's is valid JSON of the wrong type. The error message quotes it, so
// the answer body is over 40000 bytes. It is sent chunked, and the first chunk size 0x2000 is 8192
// bytes. With "TE: identity" the same body comes with a Content-Length instead.
TEST_F(PrintServerTest, LargeAnswersAreChunkedUnlessTeSaysIdentity) {
    TestServer server;
    // The reader's message quotes the string it found, which makes a long answer.
    const std::string body = "\"" + std::string(40000, 'a') + "\"";
    RawClient client(server.port);
    client.send(post_print(body));
    const RawAnswer chunked = client.read_answer();
    EXPECT_EQ(chunked.status, 400);
    EXPECT_EQ(*chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked.header("Content-Length"));
    const auto chunks = chunked.raw.substr(chunked.head.size());
    EXPECT_TRUE(chunks.starts_with("2000\r\n")) << chunks.substr(0, 10);
    EXPECT_TRUE(chunks.ends_with("\r\n0\r\n\r\n"));
    const auto error = nlohmann::json::parse(chunked.body).at("error").get<std::string>();
    EXPECT_TRUE(error.starts_with("invalid JSON: invalid type: string")) << error.substr(0, 60);
    EXPECT_GE(chunked.body.size(), 40000u);

    client.send(post_print(body, "TE: identity\r\n"));
    const RawAnswer identity = client.read_answer();
    EXPECT_EQ(*identity.header("Content-Length"), std::to_string(chunked.body.size()));
    EXPECT_EQ(identity.body, chunked.body);
}

// "100-Continue" is matched case-insensitively. The interim answer carries only Server and Date,
// and it comes before the client sends its four body bytes. A GET has no body to read, so its
// Expect gets no 100 and the final answer comes directly.
TEST_F(PrintServerTest, ContinueIsSentOnlyWhenTheBodyIsRead) {
    TestServer server;
    RawClient client(server.port);
    client.send("POST /print HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 4\r\n"
                "Expect: 100-Continue\r\n\r\n");
    const RawAnswer interim = client.read_answer();
    EXPECT_EQ(interim.status, 100);
    EXPECT_TRUE(interim.head.starts_with("HTTP/1.1 100 Continue\r\nServer: "));
    EXPECT_EQ(interim.header_names(), (std::vector<std::string>{"Server", "Date"}));
    client.send("nope");
    EXPECT_EQ(client.read_answer().body,
              R"({"error":"invalid JSON: expected ident at line 1 column 2"})");

    client.send(get("/status", "Expect: 100-continue\r\n"));
    EXPECT_EQ(client.read_answer().body, STATUS_BODY);
}

// Each refusal here comes before routing. None carries the CORS header, and each closes the
// connection. Version errors answer in plain text rather than JSON. The malformed heads are
// checked for status only.
TEST_F(PrintServerTest, RefusalsBeforeTheRoutes) {
    TestServer server;
    struct Case {
        std::string request;
        std::uint16_t status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"GET /status HTTP/2.0\r\n\r\n", 505,
         "This server only supports HTTP versions 1.0 and 1.1"},
        {"GET /status HTTP/1.2\r\n\r\n", 505,
         "This server only supports HTTP versions 1.0 and 1.1"},
        {"GET /status HTTP/0.9\r\n\r\n", 505,
         "This server only supports HTTP versions 1.0 and 1.1"},
        {get("/status", "Expect: 200-ok\r\n"), 417,
         R"({"error":"unsupported expectation: 200-ok"})"},
        {"NOT A REQUEST\r\n\r\n", 400, ""},
        {"GET /status HTTP/1.1\r\nBad Header\r\n\r\n", 400, ""},
        {"GET /status HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400, ""},
    };
    for (const auto& c : cases) {
        RawClient client(server.port);
        client.send(c.request);
        const RawAnswer answer = client.read_answer();
        EXPECT_EQ(answer.status, c.status) << c.request;
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body) << c.request;
        }
        EXPECT_FALSE(answer.header("Access-Control-Allow-Origin")) << c.request;
        EXPECT_TRUE(client.closed_by_peer()) << c.request;
    }
    // The refusals did not disturb the listener, so a new connection is still served.
    RawClient client(server.port);
    client.send(get("/status"));
    EXPECT_EQ(client.read_answer().status, 200);
}

// The head limit is 4096 bytes: a 5000-byte filler header is refused with 431 and the connection
// closes, while a 3000-byte filler passes.
TEST_F(PrintServerTest, OversizeHeadIsRefused) {
    ServerLimits limits;
    limits.head_bytes = 4096;
    TestServer server(limits);
    RawClient client(server.port);
    client.send(get("/status", "X-Filler: " + std::string(5000, 'f') + "\r\n"));
    const RawAnswer answer = client.read_answer();
    EXPECT_EQ(answer.status, 431);
    EXPECT_EQ(answer.body, R"({"error":"request head is larger than 4096 bytes"})");
    EXPECT_TRUE(client.closed_by_peer());

    RawClient fits(server.port);
    fits.send(get("/status", "X-Filler: " + std::string(3000, 'f') + "\r\n"));
    EXPECT_EQ(fits.read_answer().status, 200);

    // At the limit, in one write or a byte at a time: the parser alone let heads a few bytes
    // over it through.
    for (const bool trickled : {false, true}) {
        for (const std::size_t head : {4096, 4097, 4120}) {
            // The filler length is the target size minus the size of the same request with an
            // empty filler, so the whole request is exactly head bytes long.
            const std::string request = get(
                "/status",
                "X-Filler: " + std::string(head - get("/status", "X-Filler: \r\n").size(), 'f') +
                    "\r\n");
            ASSERT_EQ(request.size(), head);
            RawClient at_limit(server.port);
            if (trickled) {
                // no_delay sends each byte in its own segment, so the limit is checked across many
                // small reads.
                at_limit.socket().set_option(boost::asio::ip::tcp::no_delay(true));
                for (const char c : request) {
                    at_limit.send(std::string_view(&c, 1));
                }
            } else {
                at_limit.send(request);
            }
            // Exactly 4096 bytes is accepted. 4097 and 4120 are refused, whether the request
            // arrives in one write or trickled.
            EXPECT_EQ(at_limit.read_answer().status, head <= 4096 ? 200 : 431) << head;
        }
    }
}

// With a body limit of 1000, a Content-Length of 1001 is refused from the head alone: with Expect
// no 100 is sent first, and no body is ever sent. Unlike the pre-route refusals, this answer
// carries the CORS header.
TEST_F(PrintServerTest, OversizeBodyIsRefusedBeforeItIsRead) {
    ServerLimits limits;
    limits.body_bytes = 1000;
    TestServer server(limits);
    const std::string refusal =
        R"({"error":"failed to read request body: request body is larger than 1000 bytes"})";
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
        RawClient client(server.port);
        client.send("POST /print HTTP/1.1\r\nContent-Length: 1001\r\n" + expect + "\r\n");
        const RawAnswer answer = client.read_answer(); // no 100 first, and no body sent
        EXPECT_EQ(answer.status, 413) << expect;
        EXPECT_EQ(answer.body, refusal);
        EXPECT_EQ(*answer.header("Access-Control-Allow-Origin"), "*");
        EXPECT_TRUE(client.closed_by_peer());
    }
    RawClient chunked(server.port);
    // The chunk size 0x3e8 is 1000 bytes, within the limit. The next one-byte chunk makes 1001, so
    // the chunked body is refused as it grows past the limit.
    chunked.send("POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" +
                 std::string(1000, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n");
    const RawAnswer answer = chunked.read_answer();
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.body, refusal);

    RawClient fits(server.port); // exactly at the limit is read and handled
    fits.send("POST /print HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'));
    // The 1000-byte raw body is read in full. The answer then comes from the missing default
    // printer.
    EXPECT_EQ(fits.read_answer().body,
              R"({"error":"no printer specified and no default printer configured"})");
}

// Head and body timeouts are 400 ms. The other client is answered first, so the stalled
// connections hold nobody up.
TEST_F(PrintServerTest, SlowClientsTimeOutWithoutHoldingOthers) {
    ServerLimits limits;
    limits.head_timeout = std::chrono::milliseconds(400);
    limits.body_timeout = std::chrono::milliseconds(400);
    TestServer server(limits);
    RawClient idle(server.port);
    RawClient slow_head(server.port);
    slow_head.send("GET /sta");
    RawClient slow_body(server.port);
    slow_body.send("POST /print HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"te");

    RawClient other(server.port);
    other.send(get("/status"));
    EXPECT_EQ(other.read_answer().body, STATUS_BODY);

    // The partial head gets 408 and a close.
    const RawAnswer head_answer = slow_head.read_answer();
    EXPECT_EQ(head_answer.status, 408);
    EXPECT_EQ(head_answer.body, R"({"error":"timed out waiting for the request head"})");
    EXPECT_TRUE(slow_head.closed_by_peer());

    // A body that stops short of its Content-Length gets 400 with the body-read message rather
    // than 408.
    const RawAnswer body_answer = slow_body.read_answer();
    EXPECT_EQ(body_answer.status, 400);
    EXPECT_EQ(body_answer.body,
              R"({"error":"failed to read request body: timed out waiting for the body"})");
    EXPECT_TRUE(slow_body.closed_by_peer());

    // A connection that sent nothing is closed with no answer at all.
    EXPECT_EQ(idle.read_to_close(), ""); // an idle connection just closes
}

// The write timeout is 300 ms. The client never reads, so the server's writes stall once both
// sides' socket buffers are full.
TEST_F(PrintServerTest, ClientThatStopsReadingIsClosedWithoutHoldingOthers) {
#ifdef _WIN32
    GTEST_SKIP() << "wine has no TCP state query (SIO_TCP_INFO): a close behind unread data "
                    "cannot be seen";
#endif
    ServerLimits limits;
    limits.write_timeout = std::chrono::milliseconds(300);
    TestServer server(limits);
    // Long answers, pipelined, never read: the socket's buffers fill and the write stalls.
    const std::string big = "\"" + std::string(60000, 'a') + "\"";
    RawClient stuck(server.port);
    // Each request's error quotes its 60002-byte string, so every answer is larger than big. All
    // 400 answers together would exceed sent * big.size().
    const int sent = 400;
    std::string requests;
    for (int i = 0; i < sent; ++i) {
        requests += post_print(big);
    }
    // The write runs on its own thread because the server may stop reading before all requests are
    // sent. Its error is ignored for that reason.
    std::thread sender([&] {
        boost::system::error_code ignored;
        boost::asio::write(stuck.socket(), boost::asio::buffer(requests), ignored);
    });
    // Answers have begun to pile up in the stuck client's buffers.
    const auto deadline = std::chrono::steady_clock::now() + testing::SERVER_DEADLINE;
    while (stuck.socket().available() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(stuck.socket().available(), 0u);

    RawClient other(server.port);
    other.send(get("/status"));
    EXPECT_EQ(other.read_answer().body, STATUS_BODY);

    // The server drops the connection; reading only now gets what was sent before that.
    EXPECT_TRUE(stuck.await_dropped());
    const std::string received = stuck.read_to_close();
    // Fewer bytes than all the answers would need shows that the server dropped the connection
    // before answering everything.
    EXPECT_LT(received.size(), static_cast<std::size_t>(sent) * big.size());
    sender.join();
}

TEST_F(PrintServerTest, NonAsciiTextTravelsAsUtf8) {
    TestServer server;
    RawClient client(server.port);
    client.send(post_print(R"({"printer":"Kass\u00e9 \u2116 1","text":"x"})"));
    const RawAnswer answer = client.read_answer();
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "{\"error\":\"printer \\\"Kass\xc3\xa9 \xe2\x84\x96 1\\\" not found\","
                           "\"printer\":\"Kass\xc3\xa9 \xe2\x84\x96 1\"}");
}

// A real curl client drives the server through a shell command.
TEST_F(PrintServerTest, RealCurlClient) {
#ifdef _WIN32
    GTEST_SKIP() << "a shell command line; under wine curl drives velquor-serve.exe from the "
                    "Linux side instead (tests/apps/windows)";
#endif
    TestServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port);
    auto status = testing::run_command("curl -sS -i --max-time 10 " + url + "/status");
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.output.starts_with("HTTP/1.1 200 OK\r\n")) << status.output;
    EXPECT_TRUE(status.output.ends_with("\r\n\r\n" + STATUS_BODY)) << status.output;

    auto old = testing::run_command("curl -sS -i --http1.0 --max-time 10 " + url + "/status");
    EXPECT_TRUE(old.output.starts_with("HTTP/1.0 200 OK\r\n")) << old.output;

    // Two requests on one connection: the second makes no new connection.
    auto reuse = testing::run_command(
        "curl -sS -o /dev/null -o /dev/null -w '%{num_connects} ' --max-time 10 " + url +
        "/status " + url + "/printers?x");
    // curl prints num_connects for each URL. "1 0 " means the second request reused the first
    // connection.
    EXPECT_EQ(reuse.output, "1 0 ");

    // A chunked upload from stdin, with curl waiting for the 100 (Continue).
    auto upload = testing::run_command(
        "printf '[\"\", \"x\"]' | curl -sS --max-time 10 -H 'Content-Type: application/json' "
        "-H 'Transfer-Encoding: chunked' -H 'Expect: 100-continue' --data-binary @- " +
        url + "/print");
    // The body is sent chunked after the 100 (Continue). With no default printer, getting the
    // printer refusal shows that the whole body was read and parsed.
    EXPECT_EQ(upload.output,
              R"({"error":"no printer specified and no default printer configured"})");
}

// The request is held until release(), so stop() on another thread must wait. It returns only
// after the queued request has been answered and the listener has closed.
TEST_F(PrintServerTest, StopReturnsOnceEverythingQueuedIsAnsweredAndThePortIsFree) {
    HeldServer held;
    TestServer& server = held.server;
    RawClient waiting(server.port);
    waiting.send(RAW_PRINT);
    testing::await_queued(server, 1);

    std::thread stopper([&] { server.server->stop(); });
    held.release();
    stopper.join();
    // The caller still holds its handle, yet nothing of the server runs or listens any more.
    EXPECT_TRUE(server.server);
    EXPECT_EQ(server.shell.use_count(), 2); // the caller's and the gate's
    EXPECT_EQ(waiting.read_answer().body, NO_PRINTER);
    // Binding the same port again proves that the stopped server no longer listens on it.
    TestServer again({}, server.port);
    EXPECT_EQ(again.port, server.port);
}

// The logo server trickles a 100000-byte answer, and the logo download may take at most 1500 ms in
// total. While it runs, other connections must still be answered within 500 ms.
TEST_F(PrintServerTest, SlowLogoServerHoldsUpOnlyItsOwnRequest) {
#ifdef _WIN32
    GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    testing::LoopbackHttpServer logo(testing::trickling_answer(100000));
    ServerLimits limits;
    limits.logo_download.total_timeout = 1500ms;
    TestServer server(limits);
    RawClient slow(server.port);
    // Pipelined behind the logo job: answered after it, in its order.
    slow.send(post_print(R"({"logo":")" + logo.url("/logo.png") + R"(","text":"x"})") +
              get("/status?after"));
    const auto deadline = Clock::now() + testing::SERVER_DEADLINE;
    while (logo.requests().empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Waiting for the logo server to see its request makes sure the slow download has begun before
    // timing the others.
    ASSERT_EQ(logo.requests().size(), 1u);

    testing::expect_answered_within(server.port, 500ms);

    const RawAnswer failed = slow.read_answer();
    EXPECT_EQ(failed.status, 400);
    EXPECT_TRUE(std::regex_match(
        failed.body,
        std::regex(R"(\{"error":"failed to read logo response: Operation timed out )"
                   R"(after \d+ milliseconds with \d+ out of 100000 bytes received"\})")))
        << failed.body;
    // The pipelined /status comes only after the logo job's timeout answer.
    EXPECT_EQ(slow.read_answer().body, STATUS_BODY);
}

// Each body is 8 MiB, and the bytes held together may reach about four of them. Eight clients send
// full requests: four are queued under the hold, and the rest are refused.
TEST_F(PrintServerTest, BodiesHeldTogetherAreBoundedAndTheNextIsBusyAtOnce) {
    ServerLimits limits;
    limits.body_bytes = 8 * MiB;
    limits.held_bytes = 4 * limits.body_bytes + 1024; // four bodies, and the held request's byte
    HeldServer held(limits);
    TestServer& server = held.server;

    const std::string head =
        "POST /print HTTP/1.1\r\nContent-Length: " + std::to_string(limits.body_bytes) + "\r\n\r\n";
    const std::string request = head + std::string(limits.body_bytes, 'x');
    const std::size_t before = resident_bytes();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.port, 5s));
        boost::system::error_code ignored;
        boost::asio::write(clients.back()->socket(), boost::asio::buffer(request), ignored);
    }
    testing::await_queued(server, 4);
    // The memory growth while four bodies are held is measured. It is clamped at zero, because the
    // resident size can shrink.
    [[maybe_unused]] const std::size_t grown =
        resident_bytes() - std::min(before, resident_bytes());

    const auto start = Clock::now();
    // The head announces 8 MiB, which is more than the bytes still free, so it gets 503 before any
    // of its body is sent.
    RawClient announced(server.port, 5s); // refused on its head, before any of its body
    announced.send(head);
    const RawAnswer busy = announced.read_answer();
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"error":"server is busy: too many request bytes waiting"})");
    EXPECT_EQ(busy.header_names(), ANSWER_HEADER_NAMES);
    EXPECT_TRUE(announced.closed_by_peer());
    RawClient chunked(server.port, 5s); // refused as it grows
    // The chunk size 0x100000 is 1 MiB. A chunked body has no size in its head, so it is refused
    // once the bytes it sends overflow the bound.
    chunked.send("POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" +
                 std::string(MiB, 'x') + "\r\n");
    EXPECT_EQ(chunked.read_answer().status, 503);
    EXPECT_LT(Clock::now() - start, 1s);
#ifndef __SANITIZE_ADDRESS__ // whose allocator keeps freed blocks for a while
    EXPECT_LT(grown, limits.held_bytes + 16 * MiB);
#endif

    // Clients 4 to 7 are the ones that did not fit and were refused.
    for (std::size_t i = 4; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->read_answer().status, 503) << i;
    }
    held.release();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(clients[i]->read_answer().body, NO_PRINTER) << i;
    }
    // Answered requests give their bytes back.
    RawClient again(server.port);
    again.send(request);
    EXPECT_EQ(again.read_answer().body, NO_PRINTER);
}

// The limit is eight connections, and all of them are tricklers with unfinished heads. A ninth
// client is still served within a second, because the connection that has been idle longest is
// closed to make room.
TEST_F(PrintServerTest, FullConnectionBoundClosesTheLongestIdleForANewClient) {
    ServerLimits limits;
    limits.connections = 8;
    TestServer server(limits);
    std::vector<std::unique_ptr<RawClient>> tricklers;
    for (std::size_t i = 0; i < limits.connections; ++i) {
        tricklers.push_back(std::make_unique<RawClient>(server.port, 5s));
        tricklers.back()->send("GET /sta");
    }
    const auto start = Clock::now();
    RawClient fresh(server.port, 1s);
    fresh.send(get("/status"));
    EXPECT_EQ(fresh.read_answer().body, STATUS_BODY);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(tricklers.front()->closed_by_peer()); // it had waited longest
    // The newest trickler was not evicted. Completing its head gets a normal answer.
    tricklers.back()->send("tus HTTP/1.1\r\n\r\n");
    EXPECT_EQ(tricklers.back()->read_answer().body, STATUS_BODY);
}

// Connections holding queued requests are not eviction candidates. Once they fill the limit, the
// new client is refused with 503 and closed.
TEST_F(PrintServerTest, ConnectionsWithARequestInHandAreNeverClosedToMakeRoom) {
    ServerLimits limits;
    limits.connections = 4;
    HeldServer held(limits);
    TestServer& server = held.server;
    std::vector<std::unique_ptr<RawClient>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(std::make_unique<RawClient>(server.port));
        queued.back()->send(RAW_PRINT);
    }
    testing::await_queued(server, 3);

    RawClient fresh(server.port, 1s);
    fresh.send(get("/status"));
    const RawAnswer busy = fresh.read_answer();
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"error":"server is busy: too many connections"})");
    EXPECT_TRUE(fresh.closed_by_peer());
    held.release();
    for (auto& client : queued) {
        EXPECT_EQ(client->read_answer().body, NO_PRINTER);
    }
}

// Any Transfer-Encoding other than exactly "chunked" gets 400, even on a GET. gzip anywhere,
// including in a second header, gets 501. A continuation line starting with a space or tab gets
// 400. After the refusal, the chunked body and the pipelined GET are never processed.
TEST_F(PrintServerTest, BodyFramingOtherThanChunkedAloneIsRefusedAndWhatFollowsIsNeverRead) {
    TestServer server;
    const std::string json_post = "POST /print HTTP/1.1\r\nContent-Type: application/json\r\n";
    const std::string bad_coding = R"({"error":"malformed request: bad Transfer-Encoding"})";
    const std::string gzip = R"({"error":"unsupported transfer coding: gzip"})";
    const std::string fold = R"({"error":"malformed request: obsolete line folding"})";
    struct Case {
        std::string head;
        std::uint16_t status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {json_post + "Transfer-Encoding: chunked, identity\r\n\r\n", 400, bad_coding},
        {json_post + "Transfer-Encoding: identity\r\n\r\n", 400, bad_coding},
        {json_post + "Transfer-Encoding: chunked;x=1\r\n\r\n", 400, bad_coding},
        {json_post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501, gzip},
        {json_post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", 501, gzip},
        {"GET /status HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n", 400, bad_coding},
        {"GET /status HTTP/1.1\r\nX-Note: one\r\n two\r\n\r\n", 400, fold},
        {json_post + "X-Note: one\r\n\ttwo\r\nTransfer-Encoding: chunked\r\n\r\n", 400, fold},
    };
    for (const auto& c : cases) {
        RawClient client(server.port);
        // The same chunked body and trailing GET follow every head, so any request read after the
        // refusal would show up as a second answer.
        client.send(c.head + "1\r\n{\r\n1\r\n}\r\n0\r\n\r\n" + get("/status"));
        const std::string received = client.read_to_close();
        EXPECT_TRUE(received.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
            << c.head << received;
        EXPECT_TRUE(received.ends_with("\r\n\r\n" + c.body)) << c.head << received;
        // Searching from offset 1 for another status line shows that exactly one answer came
        // before the close.
        EXPECT_EQ(received.find("HTTP/1.1 ", 1), std::string::npos) << c.head << received;
    }
}

} // namespace
} // namespace velquor
