// The process's environment variables, for tests that point the program at their own folders
// and servers.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velquor::testing {

// Values are UTF-8 on every system (wide at the Windows calls).
std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, or removes it when there is no value.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// A variable set, or removed, for the length of a test; the old value comes back at the end.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(environment_variable(name_)) {
        set_environment_variable(name_, value);
    }
    ~ScopedEnv() { set_environment_variable(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace velquor::testing
