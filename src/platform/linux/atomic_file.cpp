#include "platform/atomic_file.hpp"

#include "platform/linux/replace_file.hpp"
#include "platform/os_error.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace velquor::platform {

namespace {

// The temporary files this process is writing now (names within their folder), so that the
// clean-up of one save never takes the file of another that is under way.
std::mutex in_progress_mutex;
std::set<std::string> in_progress;

std::string temporary_prefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

// Opens a fresh file beside the target, named "." + file name + ".tmp-<pid>-<n>"; the name is
// unique within this process and O_EXCL keeps it from ever reusing another's file.
int open_temporary(const std::filesystem::path& path, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string file = temporary_prefix(path) + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1));
        name = (path.parent_path() / file).string();
        // Claimed before it exists, so no clean-up sees it unclaimed.
        {
            std::lock_guard lock(in_progress_mutex);
            in_progress.insert(file);
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        const int error = errno;
        {
            std::lock_guard lock(in_progress_mutex);
            in_progress.erase(file);
        }
        errno = error;
        if (error != EEXIST) {
            return -1;
        }
    }
    return -1;
}

void release_temporary(const std::string& name) {
    std::lock_guard lock(in_progress_mutex);
    in_progress.erase(std::filesystem::path(name).filename().string());
}

// The process that wrote a temporary file of ours, from its name; none for any other name.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(name.substr(0, dash)) ||
        !digits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes what saves cut short by a crash left beside the target: temporary files of processes
// that have ended, and of this one that no save of this process is writing (an earlier process
// with the same id). Files of a save under way elsewhere and every other file stay.
void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::string prefix = temporary_prefix(path);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const auto owner = temporary_owner(name, prefix);
        if (!owner) {
            continue;
        }
        if (*owner == ::getpid()) {
            std::lock_guard lock(in_progress_mutex);
            if (in_progress.contains(name)) {
                continue;
            }
        } else if (process_exists(*owner)) {
            continue;
        }
        ::unlink(entry->path().c_str());
    }
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

int replace_file_or_error(const std::filesystem::path& path, std::string_view content) {
    remove_stale_temporaries(path);
    std::string temporary;
    int fd = open_temporary(path, temporary);
    if (fd < 0) {
        return errno;
    }
    const auto abandon = [&](int code) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        release_temporary(temporary);
        return code;
    };
    if (!write_all(fd, content) || ::fsync(fd) != 0) {
        return abandon(errno);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return abandon(errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return abandon(errno);
    }
    release_temporary(temporary);
    // Makes the rename itself durable. The new content is in place whatever this reports, so a
    // failure here is not a failed write.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view content) {
    if (const int error = replace_file_or_error(path, content); error != 0) {
        return std::unexpected(os_error_text(error));
    }
    return {};
}

} // namespace velquor::platform
