#include "support/reserved_memory.hpp"

#include <windows.h>

namespace velquor::testing {

ReservedMemory::ReservedMemory(std::size_t size) {
    // Reserved, not committed: a read of it would crash the test, which is what it should do.
    if (void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) {
        data_ = static_cast<const char*>(memory);
        size_ = size;
    }
}

ReservedMemory::~ReservedMemory() {
    if (data_ != nullptr) {
        VirtualFree(const_cast<char*>(data_), 0, MEM_RELEASE);
    }
}

} // namespace velquor::testing
