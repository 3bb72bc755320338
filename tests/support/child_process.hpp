// A child process started with an environment of the test's choosing, its output kept in a
// file, and waited for with a time limit. The child is killed if the test forgets it.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquor::testing {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program,
                 const std::map<std::string, std::string>& env, const std::filesystem::path& output)
        : output_(output) {
        std::vector<std::string> entries;
        for (const auto& [name, value] : env) {
            entries.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait_for_exit(std::chrono::seconds(10));
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() { return started() && !exit_code_ && !poll(); }
    void signal(int number) const { ::kill(pid_, number); }

    // The exit code, or none while it still runs after the wait (-1: ended by a signal).
    std::optional<int> wait_for_exit(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!exit_code_ && !poll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exit_code_;
    }

    std::string output() const {
        std::ifstream in(output_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    bool poll() {
        if (pid_ <= 0 || exit_code_) {
            return exit_code_.has_value();
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return false;
    }

    std::filesystem::path output_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

} // namespace velquor::testing
