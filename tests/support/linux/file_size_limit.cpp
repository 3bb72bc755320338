#include "support/file_size_limit.hpp"

#include <csignal>
#include <sys/resource.h>

namespace velquor::testing {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // Past the limit the system sends SIGXFSZ; ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return;
    }
    saved_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    applied_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (applied_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = saved_;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

} // namespace velquor::testing
