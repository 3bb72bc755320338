/*
 * Maps a read-only anonymous region without reserving swap, so pages read as zeros. When the
 * mapping fails, data_ and size_ are left unset and the destructor unmaps nothing.
 */
#include "support/reserved_memory.hpp"

#include <sys/mman.h>

namespace velquor::testing {

ReservedMemory::ReservedMemory(std::size_t size) {
    void* memory =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED) {
        data_ = static_cast<const char*>(memory);
        size_ = size;
    }
}

ReservedMemory::~ReservedMemory() {
    if (data_ != nullptr) {
        ::munmap(const_cast<char*>(data_), size_);
    }
}

} // namespace velquor::testing
