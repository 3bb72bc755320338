/*
 * Lists the direct children of this process that run a given program, by walking a system-wide
 * process snapshot and matching the parent id and the executable name, ignoring case.
 */
#include "support/windows/child_processes.hpp"

#include <windows.h>

#include <tlhelp32.h>

namespace velquor::testing {

std::vector<std::uint32_t> running_children(const std::wstring& file_name) {
    std::vector<std::uint32_t> children;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A snapshot that cannot be taken reads as no children.
    if (snapshot == INVALID_HANDLE_VALUE) {
        return children;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // Only direct children match; grandchildren carry another parent id.
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            CompareStringOrdinal(entry.szExeFile, -1, file_name.c_str(), -1, TRUE) == CSTR_EQUAL) {
            children.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return children;
}

} // namespace velquor::testing
