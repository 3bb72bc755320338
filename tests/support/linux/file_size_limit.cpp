#include "support/file_size_limit.hpp"

#include "support/linux/soft_limit.hpp"

#include <csignal>

namespace velquor::testing {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // Past the limit the system sends SIGXFSZ; ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    applied_ = set_soft_limit(RLIMIT_FSIZE, bytes, saved_);
}

FileSizeLimit::~FileSizeLimit() {
    if (applied_) {
        restore_soft_limit(RLIMIT_FSIZE, saved_);
    }
}

} // namespace velquor::testing
