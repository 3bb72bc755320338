// A child process with arguments and, if the test wants, an environment of its own; its standard
// output and error kept in a file, and waited for with a time limit. The child is killed if the
// test forgets it. Also: one command line run by the system's shell.
#pragma once

#include "support/file_contents.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquor::testing {

using Environment = std::map<std::string, std::string>;

class ChildProcess {
public:
    // `program` is a path, or a bare name looked up on the search path. Without `env` the child
    // gets this process's environment.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output,
                 const std::optional<Environment>& env = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return id_ > 0; }
    // The system's id of the child process.
    std::intptr_t id() const { return id_; }
    bool running() { return started() && !exit_code_ && !poll(); }
    // The system's request to end (SIGTERM on Linux).
    void request_termination();

    // The exit code, or none while it still runs after the wait (-1: ended by a signal).
    std::optional<int> wait_for_exit(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!exit_code_ && !poll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exit_code_;
    }

    // Empty until the child has written its first byte.
    std::string output() const { return file_contents(output_).value_or(""); }

    // The next whole line of the output, without its line end; none if no line came in time.
    std::optional<std::string>
    next_line(std::chrono::milliseconds within = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const std::string text = output();
            if (const auto end = text.find('\n', taken_); end != std::string::npos) {
                std::string line = text.substr(taken_, end - taken_);
                taken_ = end + 1;
                return line;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    void kill();
    // Whether it has ended; records the exit code when it has.
    bool poll();

    std::filesystem::path output_;
    std::intptr_t id_ = -1;
    std::optional<int> exit_code_;
    std::size_t taken_ = 0;
};

// Runs a command line in the system's shell; its standard output and its exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult run_command(const std::string& command);

} // namespace velquor::testing
