/*
 * Reads, writes and deletes values under the current user's Run key for tests. RunKeyRemoved
 * deletes the whole key for a test's length and writes its values back afterwards. Each function
 * opens and closes its own handle. The writers and RunKeyRemoved go through create_run_key, which
 * makes the key when it is missing. The readers only open it, so a missing key reads as absent and
 * is left missing.
 */
#include "support/windows/run_key.hpp"

#include <windows.h>

namespace velquor::testing {
namespace {

constexpr wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

HKEY create_run_key() {
    HKEY key = nullptr;
    // Creates the key if absent, with full access so values can be written and deleted; key stays
    // nullptr if the call fails.
    RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    return key;
}

HKEY open_run_key() {
    HKEY key = nullptr;
    // Read access only; a missing key leaves key nullptr, which the callers treat as absent.
    RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &key);
    return key;
}

void write_value(HKEY key, const std::wstring& name, const RegistryValue& value) {
    RegSetValueExW(key, name.c_str(), 0, value.type, value.data.data(),
                   static_cast<DWORD>(value.data.size()));
}

} // namespace

bool run_key_exists() {
    HKEY key = open_run_key();
    if (key == nullptr) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::optional<RegistryValue> read_run_value(const std::wstring& name) {
    HKEY key = open_run_key();
    if (key == nullptr) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    std::optional<RegistryValue> value;
    // The first query fills only the type and the byte size; the second fills a buffer of exactly
    // that size.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        value = RegistryValue{type, std::vector<unsigned char>(size)};
        RegQueryValueExW(key, name.c_str(), nullptr, &type, value->data.data(), &size);
    }
    RegCloseKey(key);
    return value;
}

void write_run_dword(const std::wstring& name, std::uint32_t number) {
    HKEY key = create_run_key();
    RegistryValue value{REG_DWORD, std::vector<unsigned char>(4)};
    for (int i = 0; i < 4; ++i) {
        // Bytes go in little-endian order, as REG_DWORD is stored: 0x01020304 becomes 04 03 02 01.
        value.data[i] = static_cast<unsigned char>(number >> (8 * i));
    }
    write_value(key, name, value);
    RegCloseKey(key);
}

void delete_run_value(const std::wstring& name) {
    HKEY key = create_run_key();
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

RunKeyRemoved::RunKeyRemoved() {
    HKEY key = create_run_key();
    // 16384 covers the registry's limit on value-name length, so every name fits. Length is reset
    // before each call because RegEnumValueW overwrites it.
    wchar_t name[16384];
    for (DWORD index = 0;; ++index) {
        DWORD length = 16384;
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        // The value is read back by name while the key still exists, so read_run_value finds it.
        saved_.emplace_back(name, *read_run_value(name));
    }
    RegCloseKey(key);
    // The key is deleted only after every value is saved and the handle is closed.
    RegDeleteKeyW(HKEY_CURRENT_USER, RUN_KEY);
}

RunKeyRemoved::~RunKeyRemoved() {
    // Recreates the key and writes back each saved name with its type and bytes as stored.
    HKEY key = create_run_key();
    for (const auto& [name, value] : saved_) {
        write_value(key, name, value);
    }
    RegCloseKey(key);
}

} // namespace velquor::testing
