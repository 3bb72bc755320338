#include "platform/atomic_file.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace velquor::platform {
namespace {

std::unexpected<std::string> last_error() {
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
}

// A fresh file beside the target; CREATE_NEW keeps it from ever reusing another's file.
HANDLE create_temporary(const std::filesystem::path& path, std::filesystem::path& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path.parent_path() / (L"." + path.filename().native() + L".tmp-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(counter.fetch_add(1)));
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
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
    std::filesystem::path temporary;
    HANDLE file = create_temporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    const bool written = write_all(file, content) && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    CloseHandle(file);
    // The rename goes to disk before it returns, so the new name never points at lost content.
    if (!written || !MoveFileExW(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = written ? GetLastError() : write_error;
        DeleteFileW(temporary.c_str());
        return std::unexpected(os_error_text(static_cast<int>(error)));
    }
    return {};
}

} // namespace velquor::platform
