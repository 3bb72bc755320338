#include "support/address_space_limit.hpp"

#include "support/linux/soft_limit.hpp"

#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace velquor::testing {

AddressSpaceLimit::AddressSpaceLimit(std::uint64_t extra_bytes) {
    std::uint64_t pages = 0;
    if (std::ifstream("/proc/self/statm") >> pages) {
        const auto mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        applied_ = set_soft_limit(RLIMIT_AS, mapped + extra_bytes, saved_);
    }
}

AddressSpaceLimit::~AddressSpaceLimit() {
    if (applied_) {
        restore_soft_limit(RLIMIT_AS, saved_);
    }
}

void map_large_blocks_on_their_own() {
    // A fixed threshold also stops glibc from raising it after each large block freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

} // namespace velquor::testing
