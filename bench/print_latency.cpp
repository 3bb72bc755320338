// print_latency: how long a 2 KB job takes from the moment it is sent until its bytes are in the
// capture queue's file, through the print service (POST /print) and through `lp -o raw` of the
// same bytes, in alternating runs.
//
//   print_latency --port N --cups-server SOCKET --queue NAME --capture-dir DIR [--runs R]
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "support/child_process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts files named job-...; other entries in the capture directory are ignored.
std::size_t count_jobs(const fs::path& dir) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        count += entry.path().filename().string().starts_with("job-") ? 1 : 0;
    }
    return count;
}

// Waits until the directory holds more than `before` jobs.
bool await_job(const fs::path& dir, std::size_t before) {
    // Polls every 200 µs, so an arrival is seen within that step; gives up after 30 s.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (count_jobs(dir) <= before) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Blocking, one connection per job; connect throws if nothing listens on the port.
bool post_job(std::uint16_t port, const std::string& job) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    // Connection: close makes the server end the connection after answering, so the read below
    // ends at end of stream.
    const std::string request = "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(job.size()) + "\r\nConnection: close\r\n\r\n" + job;
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    // Reads until the server closes; the end-of-stream error code is expected and ignored.
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), ec);
    // Success is judged only from the status line.
    return answer.starts_with("HTTP/1.1 200");
}

bool lp_job(const std::string& server, const std::string& queue, const std::string& file) {
    // Sends the file raw to the queue on the given CUPS server; lp's output goes to a file in the
    // temp directory.
    velquor::testing::ChildProcess lp("lp", {"-h", server, "-d", queue, "-o", "raw", file},
                                      fs::temp_directory_path() / "velquor-print-latency-lp.txt");
    // Counts as sent only if lp exits with 0 within 60 s.
    return lp.wait_for_exit(std::chrono::seconds(60)) == 0;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    // Upper middle for even counts; an empty list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    std::string cups_server;
    std::string queue;
    fs::path capture_dir;
    int runs = 30;
    // Reads flags in pairs; an unknown flag is skipped with its value, and a trailing flag without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--port") {
            port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
        } else if (arg == "--cups-server") {
            cups_server = argv[i + 1];
        } else if (arg == "--queue") {
            queue = argv[i + 1];
        } else if (arg == "--capture-dir") {
            capture_dir = argv[i + 1];
        } else if (arg == "--runs") {
            runs = std::stoi(argv[i + 1]);
        }
    }
    if (port == 0 || cups_server.empty() || queue.empty() || capture_dir.empty()) {
        std::fputs("usage: print_latency --port N --cups-server SOCKET --queue NAME "
                   "--capture-dir DIR [--runs R]\n",
                   stderr);
        return 2;
    }
    // The same receipt-like lines http_load builds, cut to exactly 2048 bytes.
    std::string job;
    while (job.size() < 2048) {
        job += "Item " + std::to_string(job.size()) + " ........ 1.00\n";
    }
    job.resize(2048);
    // Written beside the capture directory rather than inside it, so that directory holds only
    // jobs.
    const fs::path job_file = capture_dir.parent_path() / "print_latency_job.bin";
    std::ofstream(job_file, std::ios::binary) << job;

    std::vector<double> service_ms;
    std::vector<double> lp_ms;
    for (int run = 0; run < runs; ++run) {
        // Each run sends through the service first, then through lp, so slow drifts affect both
        // sets alike.
        for (const bool through_service : {true, false}) {
            // The count before sending marks the point to wait past; the time covers sending, the
            // server or lp, and CUPS writing the file.
            const auto before = count_jobs(capture_dir);
            const auto started = Clock::now();
            const bool sent = through_service ? post_job(port, job)
                                              : lp_job(cups_server, queue, job_file.string());
            // Any job that fails or never lands ends the whole measurement.
            if (!sent || !await_job(capture_dir, before)) {
                std::fprintf(stderr, "print_latency: a job did not arrive\n");
                return 1;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            (through_service ? service_ms : lp_ms).push_back(ms);
        }
    }
    const double service = median(service_ms);
    const double lp = median(lp_ms);
    // A ratio below 1 means the service delivered faster than lp.
    std::printf("runs=%d service_median_ms=%.1f lp_median_ms=%.1f ratio=%.2f\n", runs, service, lp,
                service / lp);
    return 0;
}
