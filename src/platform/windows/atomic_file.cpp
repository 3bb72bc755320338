#include "platform/atomic_file.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>

namespace velquor::platform {
namespace {

// The temporary files this process is writing now (names within their folder), so that the
// clean-up of one save never takes the file of another that is under way.
std::mutex in_progress_mutex;
std::set<std::wstring> in_progress;

std::wstring temporary_prefix(const std::filesystem::path& path) {
    return L"." + path.filename().native() + L".tmp-";
}

void release_temporary(const std::filesystem::path& name) {
    std::lock_guard lock(in_progress_mutex);
    in_progress.erase(name.filename().native());
}

// A fresh file beside the target, named "." + file name + ".tmp-<process id>-<n>"; the name is
// unique within this process and CREATE_NEW keeps it from ever reusing another's file.
HANDLE create_temporary(const std::filesystem::path& path, std::filesystem::path& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring file = temporary_prefix(path) + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(counter.fetch_add(1));
        name = path.parent_path() / file;
        // Claimed before it exists, so no clean-up sees it unclaimed.
        {
            std::lock_guard lock(in_progress_mutex);
            in_progress.insert(file);
        }
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return handle;
        }
        const DWORD error = GetLastError();
        release_temporary(name);
        SetLastError(error);
        if (error != ERROR_FILE_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The process that wrote a temporary file of ours, from its name; none for any other name.
std::optional<DWORD> temporary_owner(std::wstring_view name, std::wstring_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    const auto dash = name.find(L'-');
    const auto digits = [](std::wstring_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    if (dash == std::wstring_view::npos || !digits(name.substr(0, dash)) ||
        !digits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<DWORD>(std::stoul(std::wstring(name.substr(0, dash))));
}

// A process id stays taken while any handle to the process is open, also after it has ended:
// only a process that has not ended counts. One that may not be opened belongs to another user
// and runs.
bool process_running(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// Removes what saves cut short by a crash left beside the target: temporary files of processes
// that have ended, and of this one that no save of this process is writing (an earlier process
// with the same id). Files of a save under way elsewhere and every other file stay.
void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::wstring prefix = temporary_prefix(path);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::wstring name = entry->path().filename().native();
        const auto owner = temporary_owner(name, prefix);
        if (!owner) {
            continue;
        }
        if (*owner == GetCurrentProcessId()) {
            std::lock_guard lock(in_progress_mutex);
            if (in_progress.contains(name)) {
                continue;
            }
        } else if (process_running(*owner)) {
            continue;
        }
        DeleteFileW(entry->path().c_str());
    }
}

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const auto size = static_cast<DWORD>(std::min<std::size_t>(content.size(), MAXDWORD));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), size, &written, nullptr)) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

} // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view content) {
    remove_stale_temporaries(path);
    std::filesystem::path temporary;
    HANDLE file = create_temporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    }
    const bool written = write_all(file, content) && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    CloseHandle(file);
    // The rename goes to disk before it returns, so the new name never points at lost content.
    if (!written || !MoveFileExW(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = written ? GetLastError() : write_error;
        DeleteFileW(temporary.c_str());
        release_temporary(temporary);
        return std::unexpected(os_error_text(static_cast<int>(error)));
    }
    release_temporary(temporary);
    return {};
}

} // namespace velquor::platform
