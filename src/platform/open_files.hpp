// How many files and sockets the process may hold open at once, which bounds the print
// server's connections.
#pragma once

#include <cstddef>

namespace velquor::platform {

// Raises the soft limit on open files to the hard limit where the system has one; the limit in
// force afterwards.
std::size_t raise_open_file_limit();

// The limit in force now.
std::size_t open_file_limit();

} // namespace velquor::platform
