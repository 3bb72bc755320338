// Processes that are not the test's children (one a launcher started, say), found in /proc.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velquor::testing {

// The first process running `executable` whose environment holds `text`.
std::optional<int> find_process(const std::filesystem::path& executable, const std::string& text);

void request_termination_of(int pid); // SIGTERM

// Gone, or ended and waiting for a parent that does not reap it.
bool has_ended(int pid);

} // namespace velquor::testing
