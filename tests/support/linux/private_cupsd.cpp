/*
 * Runs a private CUPS scheduler for tests in a fresh temporary directory, through a helper script
 * whose path comes from a build-time macro. The constructor creates the directory and calls start,
 * which forks the script's run mode and polls the directory's cups.sock until it accepts
 * connections. stop sends SIGCONT then SIGTERM, and after ten seconds SIGKILL. Queues are added
 * through the script's add-queue mode, and captured jobs are read back as files under
 * capture/<queue>. pid_ is reset to -1 once the child has been reaped.
 */
#include "support/private_cupsd.hpp"
#include "support/file_contents.hpp"

#include <cups/cups.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquor::testing {
namespace {

using namespace std::chrono_literals;

const char* const SCRIPT = VELQUOR_PRIVATE_CUPSD_SCRIPT;

// Appends the scheduler's error log and its captured output to the message, so a failed start or
// queue change shows why. A missing log file adds nothing.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& dir) {
    throw std::runtime_error("private cupsd: " + what + "\n" +
                             file_contents(dir / "log/error_log").value_or("") +
                             file_contents(dir / "log/cupsd.out").value_or(""));
}

// Runs the script and waits for it; true when it exits with 0.
bool run_script(const std::vector<std::string>& args) {
    // argv points into args, which stay alive until waitpid returns. argv[0] is the script path
    // itself.
    std::vector<char*> argv{const_cast<char*>(SCRIPT)};
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(SCRIPT, argv.data());
        // Reached only when execv fails; 127 makes the parent report failure. _exit skips the
        // child's copy of the test's atexit handlers and stdio buffers.
        _exit(127);
    }
    int status = 0;
    // A failed fork (pid -1), a wait error, death by a signal and a non-zero exit all give false.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Tests readiness by connecting to the Unix socket; connect fails while the socket file is missing
// or nothing listens on it yet.
bool accepts_connections(const std::string& socket_path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The constructor has already checked the path length against sun_path, so this copy is never
    // truncated and stays nul-terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

PrivateCupsd::PrivateCupsd() {
    // mkdtemp replaces the six X characters in place and creates the directory under that unique
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "velquor-cupsd-XXXXXX");
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("private cupsd: cannot create " + pattern);
    }
    dir_ = pattern;
    socket_ = (dir_ / "cups.sock").string();
    // sun_path is a fixed-size array that must also hold the terminating nul, so a long temporary
    // directory path is refused here rather than failing later at connect.
    if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
        throw std::runtime_error("private cupsd: socket path too long: " + socket_);
    }
    start();
}

PrivateCupsd::~PrivateCupsd() {
    stop();
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws. stop has already ended the scheduler
    // that writes in this directory.
    std::filesystem::remove_all(dir_, ignored);
}

void PrivateCupsd::use_in_environment() const {
    // cupsSetServer(nullptr) makes libcups drop its cached server, so the next lookup reads
    // CUPS_SERVER again.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);
}

void PrivateCupsd::start() {
    if (running()) {
        return;
    }
    // Taken before fork so the child can tell whether the parent died before PR_SET_PDEATHSIG took
    // effect.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed", dir_);
    }
    if (pid == 0) {
        // If the test process dies, the kernel sends SIGTERM to this child, so the scheduler does
        // not outlive the test. The getppid check covers a parent that exited before prctl ran.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        execl(SCRIPT, SCRIPT, "run", dir_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    // Polls every 5 ms for up to 10 s. A child that exits first is reaped and reported; one that
    // never listens is stopped before the failure is thrown.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!accepts_connections(socket_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Already reaped here, so stop must not signal or wait for this pid again.
            pid_ = -1;
            fail("cupsd exited at start", dir_);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            fail("cupsd did not start listening", dir_);
        }
        std::this_thread::sleep_for(5ms);
    }
}

void PrivateCupsd::stop() {
    if (!running()) {
        return;
    }
    kill(pid_, SIGCONT); // a paused cupsd would not act on the SIGTERM
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    // waitpid returns 0 while the child still runs; any other result, whether reaped or an error,
    // ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
}

void PrivateCupsd::pause() {
    if (running()) {
        // SIGSTOP cannot be caught or ignored. stop sends SIGCONT first, so that a paused
        // scheduler still handles the SIGTERM.
        kill(pid_, SIGSTOP);
    }
}

void PrivateCupsd::resume() {
    if (running()) {
        kill(pid_, SIGCONT);
    }
}

void PrivateCupsd::restart() {
    // The new process gets a new pid but keeps the same directory and socket path.
    stop();
    start();
}

void PrivateCupsd::add_capture_queue(const std::string& queue) {
    if (!run_script({"add-queue", dir_.string(), queue})) {
        fail("cannot add queue " + queue, dir_);
    }
}

std::optional<PrivateCupsd::ActiveJobs> PrivateCupsd::active_jobs(const std::string& queue) const {
    // Connects to the socket path with port 0, unencrypted, blocking and with a 5000 ms timeout.
    // No connection gives nullopt rather than zero jobs.
    http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                5000, nullptr);
    if (http == nullptr) {
        return std::nullopt;
    }
    cups_job_t* listed = nullptr;
    // Asks for only the active jobs of this queue, from all users (myjobs is 0). A negative count
    // means the request failed.
    const int count = cupsGetJobs2(http, &listed, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    httpClose(http);
    if (count < 0) {
        return std::nullopt;
    }
    ActiveJobs active;
    for (int i = 0; i < count; ++i) {
        // Held jobs are counted on their own; every other active state counts as
        // waiting_or_printing.
        ++(listed[i].state == IPP_JSTATE_HELD ? active.held : active.waiting_or_printing);
    }
    cupsFreeJobs(count, listed);
    return active;
}

std::vector<std::string> PrivateCupsd::jobs(const std::string& queue) const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A missing capture directory sets error and yields no entries, so the result is an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "capture" / queue, error)) {
        const std::string name = entry.path().filename().string();
        // A job's file gets its final name only once the backend has written all of it.
        if (name.starts_with("job-") && !name.ends_with(".part")) {
            files.push_back(entry.path());
        }
    }
    // Sorted so that the order does not depend on the order the directory lists entries in.
    std::ranges::sort(files);
    std::vector<std::string> contents;
    for (const auto& file : files) {
        // A file that vanished or cannot be read yields an empty string, so the count stays the
        // same.
        contents.push_back(file_contents(file).value_or(""));
    }
    return contents;
}

std::vector<std::string> PrivateCupsd::wait_for_jobs(const std::string& queue, std::size_t count,
                                                     std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto captured = jobs(queue);
        // When the time is up, whatever was captured is returned, so callers must check the size.
        // More than count jobs are returned as they are.
        if (captured.size() >= count || std::chrono::steady_clock::now() > deadline) {
            return captured;
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace velquor::testing
