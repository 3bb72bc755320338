/*
 * Starts a program as a child process with its standard output and error both sent to one file,
 * and tracks how it exits; run_command runs a shell command and gathers its output. The
 * constructor builds argv and an optional environment, then spawns; id_ stays as it was when
 * spawning fails. poll() reaps the child without blocking and keeps the exit code, which every
 * later call returns. The destructor kills a child that is still running and waits up to ten
 * seconds for it.
 */
#include "support/child_process.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velquor::testing {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& output,
                           const std::optional<Environment>& env)
    : output_(output) {
    std::string path = program.string();
    std::vector<std::string> arguments{path};
    arguments.insert(arguments.end(), args.begin(), args.end());
    // argv points into the strings of `arguments`, so they must outlive the spawn call; element 0
    // is the program path itself.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    if (env) {
        for (const auto& [name, value] : *env) {
            entries.push_back(name + "=" + value);
        }
    }
    // With `env` given the child sees only those entries; without it, it inherits this process's
    // environ.
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Descriptor 2 becomes a copy of descriptor 1, so errors and output land in the same truncated
    // file in the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // A bare name is looked up on the search path; a path is used as it is.
    if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(),
                     env ? envp.data() : environ) == 0) {
        id_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill();
        wait_for_exit(std::chrono::seconds(10));
    }
}

void ChildProcess::request_termination() {
    ::kill(static_cast<pid_t>(id_), SIGTERM);
}

void ChildProcess::kill() {
    ::kill(static_cast<pid_t>(id_), SIGKILL);
}

bool ChildProcess::poll() {
    // Once an exit code is stored, waitpid is not called again, since that child is already
    // reaped; a child ended by a signal records -1.
    if (id_ <= 0 || exit_code_) {
        return exit_code_.has_value();
    }
    int status = 0;
    if (::waitpid(static_cast<pid_t>(id_), &status, WNOHANG) == id_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    return false;
}

CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char data[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    while (const auto n = std::fread(data, 1, sizeof data, pipe)) {
        result.output.append(data, n);
    }
    const int status = ::pclose(pipe);
    // A command that did not exit normally gets status -1; when popen fails, the default result is
    // returned untouched.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace velquor::testing
