#include "platform/open_files.hpp"

#include <sys/resource.h>

#include <limits>

namespace velquor::platform {
namespace {

std::size_t as_count(rlim_t limit) {
    return limit == RLIM_INFINITY || limit > std::numeric_limits<std::size_t>::max()
               ? std::numeric_limits<std::size_t>::max()
               : static_cast<std::size_t>(limit);
}

} // namespace

std::size_t raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return open_file_limit();
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // Some kernels cap the soft limit below an unlimited hard one: keep what is in force.
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    return open_file_limit();
}

std::size_t open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024; // the usual default
    }
    return as_count(limit.rlim_cur);
}

} // namespace velquor::platform
