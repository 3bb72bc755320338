// A limit on the size of the files this process writes, for tests of a disk that runs full
// half-way through a write.
#pragma once

#include <cstdint>

namespace velquor::testing {

// While it lives, a write past `bytes` into any file fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applied() const { return applied_; }

private:
    std::uint64_t saved_ = 0;
    bool applied_ = false;
};

} // namespace velquor::testing
