// http_load: a loopback load generator for the server benchmarks. Many persistent connections
// share a fixed number of requests; it reports throughput, latency percentiles and every error.
// Optional slow connections trickle a request head a byte at a time meanwhile, and print jobs
// can be checked afterwards against the files a capture queue wrote.
//
//   http_load --port N [--connections C] [--requests R] [--threads T] [--path P]
//             [--job-bytes B [--unique]] [--trickle K] [--expect-jobs DIR]
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Run settings filled from the command line; main requires a nonzero port, and every other field
// keeps this default when its flag is absent.
struct Options {
    std::uint16_t port = 0;
    int connections = 16;
    // Total requests across all connections, not per connection; clients draw indices from
    // Totals::next until this count is reached.
    long requests = 10000;
    // Number of threads that run the io_context all clients share.
    int threads = 2;
    std::string path = "/status";
    std::size_t job_bytes = 0; // 0: GET path; else POST /print with a raw job of this size
    bool unique = false;       // each job ends in its own number
    // Number of slow Trickler connections held open during the run; 0 starts none.
    int trickle = 0;
    // Capture directory whose jobs are checked after the run; left empty, check_jobs is skipped.
    std::string expect_jobs;
};

// Job i: receipt-like lines up to the size, the last line naming the job when unique.
std::string make_job(const Options& options, long index) {
    // With --unique the tail carries the index, so each job's bytes differ and check_jobs can
    // match a file to one index; without it the tail is empty and all jobs are the same bytes.
    std::string tail = options.unique ? "job " + std::to_string(index) + "\n\x1dV\x41\x03" : "";
    std::string job;
    // Appends numbered lines until lines plus tail reach the size; the last line usually
    // overshoots it.
    while (job.size() + tail.size() < options.job_bytes) {
        job += "Item " + std::to_string(job.size()) + " ........ 1.00\n";
    }
    // Cuts the lines so lines plus tail come to exactly job_bytes: with 100 bytes and a 10-byte
    // tail, 90 bytes of lines remain. A tail longer than job_bytes leaves no lines, and the job is
    // then the tail alone.
    job.resize(options.job_bytes > tail.size() ? options.job_bytes - tail.size() : 0);
    return job + tail;
}

// Builds the whole request for one index; neither form sends a Connection header, so under
// HTTP/1.1 the connection stays open unless the server says otherwise.
std::string make_request(const Options& options, long index) {
    if (options.job_bytes == 0) {
        return "GET " + options.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    const std::string job = make_job(options, index);
    // Content-Length is the real size of the job, which make_job keeps equal to job_bytes whenever
    // the tail fits.
    return "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " +
           std::to_string(job.size()) + "\r\n\r\n" + job;
}

// Counters shared by all clients across threads: next hands out request indices, done counts
// answers, errors counts every failure including bad statuses, and non_2xx only those statuses.
// mutex guards the vector and the map.
struct Totals {
    std::atomic<long> next{0};
    std::atomic<long> done{0};
    std::atomic<long> errors{0};
    std::atomic<long> non_2xx{0};
    std::mutex mutex;
    std::vector<double> latencies_ms;
    std::map<std::string, long> error_kinds;

    // The total is atomic and counted outside the lock, while the per-kind map needs the mutex
    // because several threads may record errors at once.
    void error(const std::string& kind) {
        ++errors;
        std::lock_guard lock(mutex);
        ++error_kinds[kind];
    }
};

// One persistent connection that sends a request, waits for its answer and sends the next until no
// indices remain. Its socket runs on its own strand, so its handlers never run at once even with
// several threads. Each pending operation holds a shared_ptr to it; when none is left it is
// destroyed and its destructor merges its latencies.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& io, const Options& options, Totals& totals)
        : socket_(asio::make_strand(io)), options_(options), totals_(totals) {}

    void start() { connect(); }

private:
    // Used for the first connection and again after a failure or a response without keep-alive; a
    // fresh socket on the same strand executor replaces the old one.
    void connect() {
        socket_ = tcp::socket(socket_.get_executor());
        socket_.async_connect({asio::ip::make_address_v4("127.0.0.1"), options_.port},
                              [self = shared_from_this()](error_code ec) {
                                  if (ec) {
                                      self->totals_.error("connect: " + ec.message());
                                      // A failed connect is tried again at once while indices
                                      // remain; otherwise nothing stays pending and the client
                                      // ends.
                                      return self->retry();
                                  }
                                  self->send();
                              });
    }

    void retry() {
        if (totals_.next.load() < options_.requests) {
            connect();
        }
    }

    void send() {
        // fetch_add hands each index to exactly one client; indices past the limit are drawn too
        // and only tell the client to stop.
        index_ = totals_.next.fetch_add(1);
        if (index_ >= options_.requests) {
            // Closing with nothing pending lets the last shared_ptr go, so once every client gets
            // here io.run returns in every thread.
            error_code ignored;
            socket_.close(ignored);
            return;
        }
        // Kept in a member because async_write reads it after send returns.
        request_ = make_request(options_, index_);
        // Latency runs from the start of the write until the whole response is parsed.
        started_ = Clock::now();
        asio::async_write(socket_, asio::buffer(request_),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) {
                                  self->totals_.error("write: " + ec.message());
                                  // The index already taken is not sent again, so done ends below
                                  // requests and main returns 1.
                                  return self->connect();
                              }
                              self->read();
                          });
    }

    void read() {
        // A beast parser handles one message, so each response gets a new one.
        parser_.emplace();
        // Lifts the parser's default body size limit so a large response body does not end the
        // read with an error.
        parser_->body_limit(boost::none);
        // buffer_ survives across reads because it may already hold the start of the next response
        // on this connection.
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_answer(ec); });
    }

    void on_answer(error_code ec) {
        if (ec) {
            totals_.error("read: " + ec.message());
            // Leftover bytes belong to the broken connection and must not be parsed as part of the
            // next one.
            buffer_.clear();
            return connect();
        }
        // Latencies go to this client's own vector so recording needs no lock; the destructor
        // merges them.
        latencies_.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
        const unsigned status = parser_->get().result_int();
        // A non-2xx answer still counts as done but also as an error keyed by status and body, so
        // different bodies show as separate kinds.
        if (status < 200 || status > 299) {
            ++totals_.non_2xx;
            totals_.error("status " + std::to_string(status) + ": " + parser_->get().body());
        }
        ++totals_.done;
        // When the server will close the connection, the next request goes over a new one.
        if (!parser_->keep_alive()) {
            return connect();
        }
        send();
    }

public:
    // Runs when the last handler releases the client, inside io.run, so by the time every run call
    // in main has returned all latencies are merged.
    ~Client() {
        std::lock_guard lock(totals_.mutex);
        totals_.latencies_ms.insert(totals_.latencies_ms.end(), latencies_.begin(),
                                    latencies_.end());
    }

private:
    tcp::socket socket_;
    // Both refer to main's locals, which outlive every client because main joins the threads
    // first.
    const Options& options_;
    Totals& totals_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> parser_;
    std::string request_;
    long index_ = 0;
    Clock::time_point started_;
    std::vector<double> latencies_;
};

// Sends a request head one byte every 100 ms and never finishes it.
class Trickler : public std::enable_shared_from_this<Trickler> {
public:
    // Runs on its own strand of the trickle io_context; stop is main's flag, set once the timed
    // run ends.
    Trickler(asio::io_context& io, std::uint16_t port, std::atomic<bool>& stop)
        : socket_(asio::make_strand(io)), timer_(socket_.get_executor()), port_(port), stop_(stop) {
    }

    void start() {
        // A failed connect ends the trickler quietly; it is never counted in Totals.
        socket_.async_connect({asio::ip::make_address_v4("127.0.0.1"), port_},
                              [self = shared_from_this()](error_code ec) {
                                  if (!ec) {
                                      self->tick();
                                  }
                              });
    }

private:
    void tick() {
        // The flag is read once per byte, so a trickler stops within about 100 ms of it being set,
        // and trickle_io.run returns when all have stopped.
        if (stop_) {
            error_code ignored;
            socket_.close(ignored);
            return;
        }
        // The head stops inside a header value with no line end, so after it the trickler sends
        // 'a' bytes forever and the server never sees a complete head.
        static const std::string head = "GET /status HTTP/1.1\r\nX-Slow: ";
        // byte_ is a member so the one-byte buffer stays valid during async_write.
        byte_ = sent_ < head.size() ? head[sent_] : 'a';
        ++sent_;
        asio::async_write(socket_, asio::buffer(&byte_, 1),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              // A write error, such as the server closing the connection, ends the
                              // trickler.
                              if (ec) {
                                  return;
                              }
                              // The timer shares the socket's strand executor, so the next tick
                              // runs on the same strand.
                              self->timer_.expires_after(std::chrono::milliseconds(100));
                              self->timer_.async_wait([self](error_code wait_ec) {
                                  if (!wait_ec) {
                                      self->tick();
                                  }
                              });
                          });
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::uint16_t port_;
    std::atomic<bool>& stop_;
    std::size_t sent_ = 0;
    char byte_ = 0;
};

// Expects ascending order and picks the truncated index p/100 × (n − 1): with 1000 latencies p99
// gives index 989, and p50 of 4 values gives index 1. An empty vector yields 0.
double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

// Waits for the capture queue to hold every job, then checks each arrived exactly once.
int check_jobs(const Options& options) {
    namespace fs = std::filesystem;
    // Jobs may still be landing after the last answer, so the directory is polled every 20 ms for
    // up to 180 s; past the deadline the check runs anyway on what is there.
    const auto deadline = Clock::now() + std::chrono::seconds(180);
    std::size_t files = 0;
    while (Clock::now() < deadline) {
        // Counts every entry, not only job- files, so other files can end the wait early.
        files = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(options.expect_jobs), fs::directory_iterator{}));
        if (files >= static_cast<std::size_t>(options.requests)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Rebuilds each expected job from the same options, so keys are the exact bytes sent; without
    // --unique all indices share one key.
    std::map<std::string, long> expected;
    for (long i = 0; i < options.requests; ++i) {
        expected[make_job(options, i)] = 0;
    }
    long unknown = 0;
    long jobs = 0;
    for (const auto& entry : fs::directory_iterator(options.expect_jobs)) {
        // Only files named job-... are jobs; other entries are skipped.
        if (!entry.path().filename().string().starts_with("job-")) {
            continue;
        }
        ++jobs;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto found = expected.find(bytes);
        // Bytes matching no expected job are counted as garbled.
        found == expected.end() ? ++unknown : ++found->second;
    }
    // lost counts expected jobs no file matched; doubled counts those matched by more than one
    // file.
    const auto lost = std::ranges::count(expected, 0L, [](const auto& e) { return e.second; });
    const auto doubled =
        std::ranges::count_if(expected, [](const auto& e) { return e.second > 1; });
    std::printf("documents=%ld lost=%ld doubled=%ld garbled=%ld\n", jobs, static_cast<long>(lost),
                static_cast<long>(doubled), unknown);
    // Passes only when each job arrived once, nothing unknown appeared and the file count equals
    // requests.
    return lost == 0 && doubled == 0 && unknown == 0 && jobs == options.requests ? 0 : 1;
}

int usage() {
    std::fputs("usage: http_load --port N [--connections C] [--requests R] [--threads T] "
               "[--path P] [--job-bytes B [--unique]] [--trickle K] [--expect-jobs DIR]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the flag's value; a flag given last yields an empty string,
        // which std::stoi and its kin reject by throwing.
        const auto value = [&]() -> std::string {
            return i + 1 < argc ? argv[++i] : "";
        };
        if (arg == "--port") {
            options.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (arg == "--connections") {
            options.connections = std::stoi(value());
        } else if (arg == "--requests") {
            options.requests = std::stol(value());
        } else if (arg == "--threads") {
            options.threads = std::stoi(value());
        } else if (arg == "--path") {
            options.path = value();
        } else if (arg == "--job-bytes") {
            options.job_bytes = std::stoul(value());
        } else if (arg == "--unique") {
            options.unique = true;
        } else if (arg == "--trickle") {
            options.trickle = std::stoi(value());
        } else if (arg == "--expect-jobs") {
            options.expect_jobs = value();
        } else {
            return usage();
        }
    }
    // Port 0 means --port was missing, leaving nothing to connect to.
    if (options.port == 0) {
        return usage();
    }

    Totals totals;
    std::atomic<bool> stop_trickling{false};
    asio::io_context trickle_io;
    std::thread trickle_thread;
    // Tricklers run on their own io_context and thread and get a second to connect, so they
    // already hold connections when the timed run starts.
    if (options.trickle > 0) {
        for (int i = 0; i < options.trickle; ++i) {
            std::make_shared<Trickler>(trickle_io, options.port, stop_trickling)->start();
        }
        trickle_thread = std::thread([&] { trickle_io.run(); });
        std::this_thread::sleep_for(std::chrono::seconds(1)); // let them get going
    }

    asio::io_context io;
    for (int i = 0; i < options.connections; ++i) {
        // Each client starts connecting here, but the connects only run once the threads call
        // io.run.
        std::make_shared<Client>(io, options, totals)->start();
    }
    // Timing starts before the threads, so it covers connecting as well as the requests.
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) {
        threads.emplace_back([&] { io.run(); });
    }
    // Each run returns only when no client has work left, that is after every index was handed out
    // and every client stopped.
    for (auto& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Tricklers are stopped only after the timing, so they load the server for the whole run.
    stop_trickling = true;
    if (trickle_thread.joinable()) {
        trickle_thread.join();
    }

    auto& latencies = totals.latencies_ms;
    // percentile needs ascending order, and the largest value is then back().
    std::ranges::sort(latencies);
    std::printf("requests=%ld errors=%ld non_2xx=%ld seconds=%.2f rps=%.0f p50_ms=%.3f "
                "p99_ms=%.3f max_ms=%.3f\n",
                totals.done.load(), totals.errors.load(), totals.non_2xx.load(), seconds,
                static_cast<double>(totals.done.load()) / seconds, percentile(latencies, 50),
                percentile(latencies, 99), latencies.empty() ? 0.0 : latencies.back());
    for (const auto& [kind, count] : totals.error_kinds) {
        // Kinds carrying long response bodies are cut to 200 characters.
        std::printf("  error %ldx %s\n", count, kind.substr(0, 200).c_str());
    }
    // Success needs no errors and exactly requests answers; a failed job check turns it to 1 as
    // well.
    int result = totals.errors.load() == 0 && totals.done.load() == options.requests ? 0 : 1;
    if (!options.expect_jobs.empty() && check_jobs(options) != 0) {
        result = 1;
    }
    return result;
}
