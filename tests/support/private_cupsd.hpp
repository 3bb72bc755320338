// A cupsd of the test's own: configuration, spool, logs and socket in a fresh temporary directory,
// raw queues whose device captures each job's bytes in a file. Test processes running at the same
// time each get their own directory and socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

class PrivateCupsd {
public:
    // Creates the directory and starts cupsd; throws std::runtime_error when it cannot start.
    PrivateCupsd();
    // Stops cupsd and removes the directory.
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // The CUPS_SERVER value that reaches this cupsd: its domain socket. It stays the same across
    // stop and start.
    const std::string& server() const { return socket_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Sets CUPS_SERVER for threads started from now on and for the calling thread (libcups keeps
    // the server a thread first used, so call this before other threads talk to CUPS).
    void use_in_environment() const;

    // cupsd dies with the thread that started it, so a crashed test leaves none behind.
    void start();
    void stop();
    void restart();
    // Stops and continues the cupsd process (SIGSTOP, SIGCONT): a spooler that stops answering
    // while its socket still accepts connections.
    void pause();
    void resume();
    bool running() const { return pid_ > 0; }

    // A raw queue whose jobs are captured; queues survive a restart.
    void add_capture_queue(const std::string& queue);

    // The queue's jobs not yet done or cancelled, as cupsd reports them; none when it does not
    // answer.
    struct ActiveJobs {
        std::size_t held = 0;
        std::size_t waiting_or_printing = 0;
    };
    std::optional<ActiveJobs> active_jobs(const std::string& queue) const;

    // The jobs captured so far on the queue, whole jobs only, in the order CUPS numbered them.
    std::vector<std::string> jobs(const std::string& queue) const;
    // Waits until the queue has captured at least `count` jobs or the time is up; returns them.
    std::vector<std::string>
    wait_for_jobs(const std::string& queue, std::size_t count,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    std::filesystem::path dir_;
    std::string socket_;
    std::intptr_t pid_ = -1; // the process id of cupsd
};

} // namespace velquor::testing
