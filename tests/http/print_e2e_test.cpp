// Print jobs through the live server into a private cupsd's capture queues, byte for byte, with
// the answers and print-log entries that go with them; and the headless host velquor-serve.
#include "core/escpos.hpp"
#include "printer/printer_list.hpp"
#include "printer/raw_print.hpp"
#include "support/child_process.hpp"
#include "support/cups_stall_proxy.hpp"
#include "support/gated_shell.hpp"
#include "support/private_cupsd.hpp"
#include "support/raw_http_client.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

namespace velquor {
namespace {

using testing::FakeShell;
using testing::GatedShell;
using testing::RawAnswer;
using testing::RawClient;
using testing::TestServer;

// Builds a whole POST /print request with the body's byte count as its Content-Length. An empty
// content_type leaves the Content-Type header out, which the raw-job test needs.
std::string post(std::string_view body, std::string_view content_type = "application/json") {
    std::string request = "POST /print HTTP/1.1\r\nHost: localhost\r\n";
    if (!content_type.empty()) {
        request += "Content-Type: " + std::string(content_type) + "\r\n";
    }
    return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

// Opens a fresh connection for a single request and reads one answer; the client closes when it
// goes out of scope.
RawAnswer round_trip(std::uint16_t port, const std::string& request) {
    RawClient client(port);
    client.send(request);
    return client.read_answer();
}

// Each test runs against a private cupsd with two capture queues, Receipt and Kitchen, that keep
// every job's bytes. cupsd is declared before server, so it is built first and destroyed last,
// outliving the server.
class PrintEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        cupsd.use_in_environment();
        cupsd.add_capture_queue("Receipt");
        cupsd.add_capture_queue("Kitchen");
    }

    // Changes the default printer in the running server's state; the /printers test needs later
    // requests to see the change.
    void set_default(std::optional<std::string> printer) {
        server.state().settings.with([&](Settings& s) { s.default_printer = std::move(printer); });
    }

    // A copy of the print log as it stands, newest entry first, with the server's start as the
    // oldest entry.
    std::deque<LogEntry> log() { return server.state().print_log.get(); }

    testing::PrivateCupsd cupsd;
    TestServer server;
};

TEST_F(PrintEndToEnd, JsonAndRawJobsArriveByteForByteAndAreLogged) {
    set_default("Receipt");
    const RawAnswer json =
        round_trip(server.port,
                   post(R"({"printer":"Kitchen","drawer":true,"text":"Caf\u00e9\n","cut":true})"));
    const std::string json_job =
        std::string(DRAWER_PULSE) + "Caf\xc3\xa9\n" + std::string(PAPER_CUT);
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.body, R"({"bytes":)" + std::to_string(json_job.size()) +
                             R"(,"printer":"Kitchen","status":"ok"})");

    std::string raw_job;
    // Every byte value once, from 255 down to 0, so any byte lost or changed on the way to the
    // queue shows.
    for (int byte = 0; byte < 256; ++byte) {
        raw_job.push_back(static_cast<char>(255 - byte));
    }
    raw_job += R"({"printer":"Kitchen"})"; // no Content-Type: printed as it is, on the default
    const RawAnswer raw = round_trip(server.port, post(raw_job, ""));
    // 277 is the 256 bytes above plus the 21 of the JSON text. That text is printed as data and
    // never read, so its printer field is ignored and the default queue takes the job.
    EXPECT_EQ(raw.body, R"({"bytes":277,"printer":"Receipt","status":"ok"})");

    const auto kitchen = cupsd.wait_for_jobs("Kitchen", 1);
    const auto receipt = cupsd.wait_for_jobs("Receipt", 1);
    ASSERT_EQ(kitchen.size(), 1u);
    ASSERT_EQ(receipt.size(), 1u);
    EXPECT_TRUE(kitchen[0] == json_job);
    EXPECT_TRUE(receipt[0] == raw_job);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 3u); // the newest first, the server start last
    // The raw job went second, so its entry is the newest. Each expected entry copies its time
    // from the log, so only the other fields are compared.
    EXPECT_EQ(entries[0], (LogEntry{entries[0].time, true, "Receipt", "Print OK (277 bytes)"}));
    EXPECT_EQ(entries[1], (LogEntry{entries[1].time, true, "Kitchen",
                                    "Print OK (" + std::to_string(json_job.size()) + " bytes)"}));
}

TEST_F(PrintEndToEnd, MissingQueueIsAnsweredAndLoggedAsAFailure) {
    // A queue the spooler does not have gives a 500, and the same message goes to the log with ok
    // false.
    const RawAnswer answer = round_trip(server.port, post(R"({"printer":"Nowhere","text":"x"})"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, R"({"error":"printer \"Nowhere\" not found","printer":"Nowhere"})");
    EXPECT_EQ(log().front(),
              (LogEntry{log().front().time, false, "Nowhere", "printer \"Nowhere\" not found"}));
}

TEST_F(PrintEndToEnd, PrintersListsTheQueuesWithTheConfiguredDefault) {
    const auto installed = list_printers();
    ASSERT_TRUE(installed) << installed.error();
    for (const auto& configured :
         std::vector<std::optional<std::string>>{std::nullopt, "Receipt", "Not Installed"}) {
        set_default(configured);
        // The trailing ? with an empty query still reaches the printers list.
        const RawAnswer answer = round_trip(server.port, "GET /printers? HTTP/1.1\r\n\r\n");
        EXPECT_EQ(answer.status, 200);
        // The configured default is reported as set: null when unset, and kept even when no
        // installed queue has that name.
        const nlohmann::json expected = {
            {"default", configured ? nlohmann::json(*configured) : nlohmann::json(nullptr)},
            {"printers", *installed}};
        EXPECT_EQ(answer.body, expected.dump());
    }
    // The two capture queues added in SetUp.
    EXPECT_EQ(installed->size(), 2u);
}

TEST_F(PrintEndToEnd, SpoolerGoneMidRunFailsJobsUntilItIsBack) {
    set_default("Receipt");
    ASSERT_EQ(round_trip(server.port, post("one", "text/plain")).status, 200);
    ASSERT_EQ(cupsd.wait_for_jobs("Receipt", 1).size(), 1u);

    // With the spooler stopped, the job fails with the spooler's error, repeated in the log.
    // /status needs no spooler and still answers 200.
    cupsd.stop();
    const RawAnswer failed = round_trip(server.port, post("two", "text/plain"));
    EXPECT_EQ(failed.status, 500);
    const auto error = nlohmann::json::parse(failed.body);
    EXPECT_EQ(error.at("printer"), "Receipt");
    EXPECT_EQ(log().front().message, error.at("error").get<std::string>());
    EXPECT_FALSE(log().front().ok);
    EXPECT_EQ(round_trip(server.port, "GET /status HTTP/1.1\r\n\r\n").status, 200);

    cupsd.start();
    EXPECT_EQ(round_trip(server.port, post("three", "text/plain")).status, 200);
    // Only two jobs reach the queue once it is back, one and three, so the failed job was neither
    // kept nor sent again.
    const auto jobs = cupsd.wait_for_jobs("Receipt", 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1], "three");
}

TEST_F(PrintEndToEnd, StalledSpoolerFailsTheJobWithinItsBoundAndTheNextRequestIsAnswered) {
    using namespace std::chrono_literals;
    set_default("Receipt");
    cupsd.pause();
    const auto start = std::chrono::steady_clock::now();
    // The client waits 20 s beyond the server's bound, so the answer it reads is the server's own
    // failure, not the client giving up.
    RawClient printing(server.port, PRINT_TIME_BOUND + 20s);
    printing.send(post("stalled", "text/plain"));
    // Gives the job a second to reach the stalled spooler before the status request goes out.
    std::this_thread::sleep_for(1s);
    RawClient status(server.port, PRINT_TIME_BOUND + 20s);
    const auto asked = std::chrono::steady_clock::now();
    status.send("GET /status HTTP/1.1\r\n\r\n");
    // The status needs nothing of the stalled spooler: it is answered while the job still waits.
    EXPECT_EQ(status.read_answer().status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_EQ(printing.socket().available(), 0u);

    const RawAnswer failed = printing.read_answer();
    const auto failed_at = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(
        failed.body,
        R"({"error":"OpenPrinter failed: the spooler did not answer within 30 s","printer":"Receipt"})");
    // The failure comes no sooner than PRINT_TIME_BOUND and within 5 s after it.
    EXPECT_GE(failed_at, PRINT_TIME_BOUND);
    EXPECT_LT(failed_at, PRINT_TIME_BOUND + 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, failed_at + 1s);
    EXPECT_EQ(log().front(),
              (LogEntry{log().front().time, false, "Receipt",
                        "OpenPrinter failed: the spooler did not answer within 30 s"}));

    cupsd.resume();
    // After the resume, the abandoned job is not printed late.
    EXPECT_TRUE(cupsd.wait_for_jobs("Receipt", 1, 2s).empty());
}

// A server on a private cupsd whose request thread the first job holds: it prints, then its log
// entry waits for the gate.
class PrintRestart : public ::testing::Test {
protected:
    PrintRestart() {
        cupsd.use_in_environment();
        cupsd.add_capture_queue("Receipt");
    }

    // Closes the gate before sending, so the first job is caught in it, and returns only once the
    // request thread is held there; every later request then queues behind it.
    void hold_first(RawClient& first, std::string_view text) {
        gate->close();
        first.send(post(R"({"printer":"Receipt","text":")" + std::string(text) + "\"}"));
        gate->await_held();
    }

    testing::PrivateCupsd cupsd;
    // Shared with the server, whose request thread waits at the gate until open() is called.
    std::shared_ptr<GatedShell> gate = std::make_shared<GatedShell>();
    TestServer server{{}, 0, gate};
};

TEST_F(PrintRestart, JobsQueuedBeforeTheStopAreAllPrintedThenThePortIsFree) {
    const auto port = server.port;
    RawClient first(port);
    hold_first(first, "job 00");
    // Numbers below 10 get a leading zero, so every text from job 01 to job 24 is six bytes long
    // like job 00, matching bytes 6 in each answer.
    constexpr int queued = 24;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 1; i <= queued; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send(post(R"({"printer":"Receipt","text":"job )" +
                                  std::string(i < 10 ? "0" : "") + std::to_string(i) + "\"}"));
    }
    // All 24 must be queued before the stop, or some would arrive behind it and be refused, as the
    // next test shows.
    testing::await_queued(server, queued);
    // The stop comes while the first job is still held: reset() has to return with the gate
    // closed, since the gate opens only on the next line.
    server.server->unblock();
    server.server.reset();
    gate->open();

    EXPECT_EQ(first.read_answer().status, 200);
    for (auto& client : clients) {
        EXPECT_EQ(client->read_answer().body, R"({"bytes":6,"printer":"Receipt","status":"ok"})");
    }
    // Once every answer is in, the loop ends and all 25 jobs are in the queue, none twice. A new
    // server can then bind the same port.
    server.await_loop_end();
    const auto jobs = cupsd.wait_for_jobs("Receipt", queued + 1);
    std::set<std::string> printed(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs.size(), static_cast<std::size_t>(queued + 1));
    EXPECT_EQ(printed.size(), jobs.size()); // none doubled
    EXPECT_TRUE(printed.contains("job 00") && printed.contains("job 24"));
    TestServer again({}, port);
    EXPECT_EQ(again.port, port);
}

TEST_F(PrintRestart, JobsThatArriveBehindTheStopAreAnsweredAndNeverPrinted) {
    RawClient first(server.port);
    hold_first(first, "before");
    // The server is stopped before the second request is sent, so that request arrives behind the
    // stop.
    server.server->unblock();
    RawClient behind(server.port);
    behind.send(post(R"({"printer":"Receipt","text":"behind"})"));
    testing::await_queued(server, 2);
    server.server.reset();
    gate->open();

    EXPECT_EQ(first.read_answer().body, R"({"bytes":6,"printer":"Receipt","status":"ok"})");
    const RawAnswer refused = behind.read_answer();
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, R"({"error":"server is restarting: nothing was printed"})");
    // The refusal still carries the cross-origin header.
    EXPECT_EQ(*refused.header("Access-Control-Allow-Origin"), "*");
    server.await_loop_end();
    // Asks for two jobs within two seconds: only the job from before the stop was printed.
    EXPECT_EQ(cupsd.wait_for_jobs("Receipt", 2, std::chrono::seconds(2)),
              std::vector<std::string>{"before"});
}

// velquor-serve in a child process, started by the shell after the given commands, its output
// read line by line.
class ServeProcess {
public:
    // exec replaces the shell with the server, so the child's id is the server's own, and any
    // ulimit or export in the prefix applies to it. Each argument is wrapped in single quotes, so
    // none may contain one.
    ServeProcess(const std::string& shell_prefix, const std::vector<std::string>& args) {
        std::string command = shell_prefix + " exec " VELQUOR_SERVE_BINARY;
        for (const auto& arg : args) {
            command += " '" + arg + "'";
        }
        // The child's output goes to output.txt in the scratch folder, and read_line reads it from
        // there.
        child_.emplace("/bin/sh", std::vector<std::string>{"-c", command},
                       scratch_.path() / "output.txt");
        if (!child_->started()) {
            throw std::runtime_error("velquor-serve did not start");
        }
    }

    // The next line of output, without its line end.
    std::string read_line() { return child_->next_line().value_or(""); }

    std::intptr_t pid() const { return child_->id(); }

    // Asks it to end and gives the exit status.
    int terminate() {
        child_->request_termination();
        // Waits up to 20 s; -2 means the process had not exited by then.
        return child_->wait_for_exit(std::chrono::seconds(20)).value_or(-2);
    }

private:
    testing::ScratchFolder scratch_;
    std::optional<testing::ChildProcess> child_;
};

// Starts a TestServer only to learn a free port, then closes it, so velquor-serve can take that
// port.
std::uint16_t free_port() {
    TestServer probe;
    return probe.port;
}

// The soft and hard limits on open files of a process (Linux).
std::pair<std::string, std::string> open_file_limits(std::intptr_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max open files")) {
            // Skips the 14 characters of "Max open files"; the next two fields are the soft and
            // hard limits. A process without that line gives two empty strings.
            std::istringstream fields(line.substr(14));
            std::pair<std::string, std::string> soft_hard;
            fields >> soft_hard.first >> soft_hard.second;
            return soft_hard;
        }
    }
    return {};
}

TEST(VelquorServe, PrintsThroughTheSameServiceAndLogsToStandardOutput) {
    testing::PrivateCupsd cupsd;
    cupsd.use_in_environment();
    cupsd.add_capture_queue("Receipt");
    const auto port = free_port();
    ServeProcess serve("", {"--port", std::to_string(port), "--default-printer", "Receipt"});
    // Each output line starts with ten characters, as in "print-log ", before its JSON object; the
    // first line announces the server.
    const auto started = nlohmann::json::parse(serve.read_line().substr(10));
    EXPECT_EQ(started.at("message"), "Server running at http://localhost:" + std::to_string(port));

    // Nine bytes: ESC, @ and the seven letters of receipt.
    EXPECT_EQ(round_trip(port, post("\x1b@receipt", "application/octet-stream")).body,
              R"({"bytes":9,"printer":"Receipt","status":"ok"})");
    const auto line = serve.read_line();
    EXPECT_TRUE(line.starts_with("print-log {")) << line;
    EXPECT_EQ(nlohmann::json::parse(line.substr(10)).at("message"), "Print OK (9 bytes)");
    EXPECT_EQ(cupsd.wait_for_jobs("Receipt", 1).at(0), "\x1b@receipt");
    EXPECT_EQ(serve.terminate(), 0);
}

TEST(VelquorServe, RunningOutOfDescriptorsDoesNotEndTheService) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime opens descriptors of its own while it checks, and misreports when
    // there are none left.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    const auto port = free_port();
    // The shell's limit of 48 descriptors passes to the server through exec, so the 80 connections
    // below exceed it.
    ServeProcess serve("ulimit -n 48;", {"--port", std::to_string(port)});
    serve.read_line();
    {
        // More connections than the server has descriptors: the oldest make room.
        std::vector<std::unique_ptr<RawClient>> flood;
        for (int i = 0; i < 80; ++i) {
            flood.push_back(std::make_unique<RawClient>(port));
        }
        // Only the newest connection sends a request, and it must still be answered.
        flood.back()->send("GET /status HTTP/1.1\r\n\r\n");
        EXPECT_EQ(flood.back()->read_answer().status, 200);
    }
    // After the flood is closed, a new connection is still answered and the service exits
    // normally.
    RawClient client(port);
    client.send("GET /status HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.read_answer().status, 200);
    EXPECT_EQ(serve.terminate(), 0);
}

TEST(VelquorServe, RaisesItsOpenFileLimitAndAnswersWhileTricklersFillItsBound) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "not under the sanitizers";
#endif
    using namespace std::chrono_literals;
    const auto port = free_port();
    {
        // With only the soft limit lowered to 64, the server raises it to the hard limit, so the
        // two end up equal.
        ServeProcess serve("ulimit -Sn 64;", {"--port", std::to_string(port)});
        serve.read_line();
        const auto [soft, hard] = open_file_limits(serve.pid());
        EXPECT_EQ(soft, hard);
        EXPECT_NE(soft, "64");
        EXPECT_EQ(serve.terminate(), 0);
    }
    // Soft and hard at 256: the connection bound stays below, and more tricklers than it holds
    // wait for their heads.
    ServeProcess serve("ulimit -n 256;", {"--port", std::to_string(port)});
    serve.read_line();
    std::vector<std::unique_ptr<RawClient>> tricklers;
    for (int i = 0; i < 300; ++i) {
        // Each trickler sends half a request line and nothing more, so its head never completes
        // within the 5 s the client waits.
        tricklers.push_back(std::make_unique<RawClient>(port, 5s));
        tricklers.back()->send("GET /sta");
    }
    const auto start = std::chrono::steady_clock::now();
    RawClient fresh(port, 1s);
    fresh.send("GET /status HTTP/1.1\r\n\r\n");
    EXPECT_EQ(fresh.read_answer().status, 200);
    // A new connection beyond the 300 is still answered within a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(serve.terminate(), 0);
}

TEST(VelquorServe, StoppedWhileItsJobIsHeldInAStalledSpoolerItPrintsNothingLater) {
    using namespace std::chrono_literals;
    testing::PrivateCupsd cupsd;
    // There is no use_in_environment here: the child reaches cupsd only through the proxy, named
    // by the exported CUPS_SERVER.
    cupsd.add_capture_queue("Receipt");
    testing::CupsStallProxy proxy(cupsd.server(), cupsd.dir() / "proxy.sock");
    // The whole document sent, cupsd stops before it has read the end of it.
    proxy.arm(testing::StallPoint::document_end, [&] { cupsd.pause(); });
    const auto port = free_port();
    ServeProcess serve("export CUPS_SERVER='" + proxy.server() + "';",
                       {"--port", std::to_string(port), "--default-printer", "Receipt"});
    serve.read_line();
    RawClient client(port);
    // A 300000-byte raw document; reaching its end trips the proxy's stall point.
    client.send(post(std::string(300000, 'x'), "application/octet-stream"));
    ASSERT_TRUE(proxy.wait_fired(20s));

    // The server is ended while cupsd is paused and has not read the whole document; cupsd is
    // resumed only afterwards.
    EXPECT_EQ(serve.terminate(), 0);
    cupsd.resume();
    // Given time to act on what it was sent, cupsd keeps the job held and prints nothing.
    std::this_thread::sleep_for(2s);
    const auto active = cupsd.active_jobs("Receipt");
    ASSERT_TRUE(active);
    // No job waits or prints, and none completes within a further second.
    EXPECT_EQ(active->waiting_or_printing, 0u);
    EXPECT_TRUE(cupsd.wait_for_jobs("Receipt", 1, 1s).empty());
}

} // namespace
} // namespace velquor
