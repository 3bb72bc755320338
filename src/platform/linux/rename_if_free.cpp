#include "platform/rename_if_free.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace velquor::platform {

std::expected<bool, std::string> rename_if_free(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the no-replace rename (NFS, for one): a second hard link
        // fails as well when the name is taken.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        code = errno;
    }
    if (code == EEXIST) {
        return false;
    }
    return std::unexpected(os_error_text(code));
}

} // namespace velquor::platform
