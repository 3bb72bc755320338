#include "platform/open_files.hpp"

namespace velquor::platform {
namespace {

// Windows bounds sockets by memory, not by a per-process count: the print server's own
// connection bound is the one that counts.
constexpr std::size_t SOCKET_ALLOWANCE = 16384;

} // namespace

std::size_t raise_open_file_limit() {
    return SOCKET_ALLOWANCE;
}

std::size_t open_file_limit() {
    return SOCKET_ALLOWANCE;
}

} // namespace velquor::platform
