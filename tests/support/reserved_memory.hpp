// A large range of address space that is never backed by memory while nothing touches it, for
// tests of sizes that no test machine could hold.
#pragma once

#include <cstddef>

namespace velquor::testing {

class ReservedMemory {
public:
    explicit ReservedMemory(std::size_t size);
    ~ReservedMemory();
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    // Null when the system refused the range.
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace velquor::testing
