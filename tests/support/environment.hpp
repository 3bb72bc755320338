// The process's environment variables, for tests that point the program at their own folders
// and servers.
#pragma once

#include <optional>
#include <string>

namespace velquor::testing {

std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, or removes it when there is no value.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

} // namespace velquor::testing
