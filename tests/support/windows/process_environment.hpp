// The test process's own environment variables, set for the length of a test.
#pragma once

#include <optional>
#include <string>

namespace velquor::testing {

class ScopedVariable {
public:
    ScopedVariable(std::wstring name, const std::wstring& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

} // namespace velquor::testing
