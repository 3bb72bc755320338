// A bound on this process's address space, for tests of how much memory an operation may take:
// past it every allocation fails, as on a machine that has no more. Linux only.
#pragma once

#include <cstdint>

namespace velquor::testing {

// While it lives, the process can map at most `extra_bytes` beyond what it maps now.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t extra_bytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool applied() const { return applied_; }

private:
    std::uint64_t saved_ = 0;
    bool applied_ = false;
};

// From now on the allocator maps every large block on its own and unmaps it when it is freed, so
// that memory freed before a limit is set cannot serve as room under it. For a test's child
// process: it lasts.
void map_large_blocks_on_their_own();

} // namespace velquor::testing
