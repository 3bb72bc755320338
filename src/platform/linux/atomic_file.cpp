#include "platform/atomic_file.hpp"

#include "platform/linux/replace_file.hpp"
#include "platform/os_error.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velquor::platform {

namespace {

// Opens a fresh file beside the target; the name is unique within this process and O_EXCL
// keeps it from ever reusing another's file.
int open_temporary(const std::filesystem::path& path, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (path.parent_path() /
                ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter.fetch_add(1))))
                   .string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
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
