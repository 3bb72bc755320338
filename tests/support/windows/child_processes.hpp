// The processes that this process started and that still run, for tests that check that none is
// left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquor::testing {

// The ids of this process's running children whose program file is `file_name`
// ("powershell.exe").
std::vector<std::uint32_t> running_children(const std::wstring& file_name);

} // namespace velquor::testing
