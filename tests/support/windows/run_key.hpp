// The current user's Run key as the tests see it, beside the adapter under test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

inline constexpr unsigned long REGISTRY_STRING = 1; // REG_SZ
inline constexpr unsigned long REGISTRY_DWORD = 4;  // REG_DWORD

struct RegistryValue {
    unsigned long type = 0;
    std::vector<unsigned char> data; // as stored, size included
};

bool run_key_exists();
// None when the key or the value is missing; neither is created.
std::optional<RegistryValue> read_run_value(const std::wstring& name);
void write_run_dword(const std::wstring& name, std::uint32_t value);
void delete_run_value(const std::wstring& name);

// Deletes the Run key itself and puts it back, with its values, when destroyed.
class RunKeyRemoved {
public:
    RunKeyRemoved();
    ~RunKeyRemoved();
    RunKeyRemoved(const RunKeyRemoved&) = delete;
    RunKeyRemoved& operator=(const RunKeyRemoved&) = delete;

private:
    std::vector<std::pair<std::wstring, RegistryValue>> saved_;
};

} // namespace velquor::testing
