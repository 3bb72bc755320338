// Setting and restoring one soft resource limit of this process, for the limit fixtures.
#pragma once

#include <cstdint>
#include <sys/resource.h>

namespace velquor::testing {

// Sets the soft limit of `resource` to `value`, keeping the one before in `saved`.
inline bool set_soft_limit(int resource, std::uint64_t value, std::uint64_t& saved) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) {
        return false;
    }
    saved = limit.rlim_cur;
    limit.rlim_cur = value;
    return ::setrlimit(resource, &limit) == 0;
}

inline void restore_soft_limit(int resource, std::uint64_t saved) {
    rlimit limit{};
    ::getrlimit(resource, &limit);
    limit.rlim_cur = saved;
    ::setrlimit(resource, &limit);
}

} // namespace velquor::testing
