/*
 * Sets one variable of the test process for a ScopedVariable's life. It first saves any earlier
 * value, so the destructor can put that value back, or remove the variable when there was none.
 */
#include "support/windows/process_environment.hpp"

#include <windows.h>

namespace velquor::testing {

ScopedVariable::ScopedVariable(std::wstring name, const std::wstring& value)
    : name_(std::move(name)) {
    if (const DWORD size = GetEnvironmentVariableW(name_.c_str(), nullptr, 0); size > 0) {
        std::wstring old(size, L'\0');
        // The resize to the returned length drops the terminator that the sizing call counted.
        old.resize(GetEnvironmentVariableW(name_.c_str(), old.data(), size));
        old_ = std::move(old);
    }
    SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
    SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

} // namespace velquor::testing
