/*
 * Finds, signals and watches processes through /proc, including ones the test did not start
 * itself.
 */
#include "support/linux/processes.hpp"
#include "support/file_contents.hpp"

#include <csignal>
#include <system_error>

namespace velquor::testing {

std::optional<int> find_process(const std::filesystem::path& executable, const std::string& text) {
    std::error_code error;
    const auto wanted = std::filesystem::canonical(executable, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code unreadable;
        // The exe link is the resolved path of the running binary, compared with the canonical
        // form of executable. environ holds NUL-separated entries, and text is a plain substring
        // search over all of them.
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) != wanted ||
            file_contents(entry.path() / "environ").value_or("").find(text) == std::string::npos) {
            continue;
        }
        // The directory name of a matching entry is the pid.
        return std::stoi(entry.path().filename().string());
    }
    return std::nullopt;
}

void request_termination_of(int pid) {
    ::kill(pid, SIGTERM);
}

bool has_ended(int pid) {
    // The state follows the name, which is in parentheses and may hold any character.
    const std::string stat = file_contents("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // rfind finds the last ") ", so a name that holds ") " does not mislead. For example, "42 (a)
    // b) Z 1" gives state Z. An unreadable stat file means the process is gone.
    const auto name_end = stat.rfind(") ");
    return name_end == std::string::npos || stat.compare(name_end + 2, 1, "Z") == 0;
}

} // namespace velquor::testing
