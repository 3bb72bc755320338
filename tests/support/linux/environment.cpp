/*
 * Reads and sets process environment variables for tests. An unset variable and std::nullopt stand
 * for each other in both directions, so a value read earlier can be put back exactly.
 */
#include "support/environment.hpp"

#include <cstdlib>

namespace velquor::testing {

std::optional<std::string> environment_variable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return value;
    }
    return std::nullopt;
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

} // namespace velquor::testing
