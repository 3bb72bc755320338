#include "platform/printer_queues.hpp"

#include "platform/app_paths.hpp"
#include "platform/os_error.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace velquor::platform {
namespace {

constexpr wchar_t PROGRAM_FILE[] = L"powershell.exe";
// After the program's own quoted path; the command holds a blank, so it is quoted.
constexpr wchar_t ARGUMENTS[] =
    L" -NoProfile -NonInteractive -Command \"(Get-CimInstance Win32_Printer).Name\"";

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    HANDLE* put() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

ListingToolFailure last_error() {
    return ListingToolFailure{os_error_text(static_cast<int>(GetLastError()))};
}

std::wstring folder_of_system(UINT(WINAPI* query)(wchar_t*, UINT)) {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = query(folder.data(), static_cast<UINT>(folder.size()));
    if (length > folder.size()) {
        folder.resize(length);
        length = query(folder.data(), static_cast<UINT>(folder.size()));
    }
    folder.resize(length <= folder.size() ? length : 0);
    return folder;
}

// The system's program search without the current folder, so that a powershell.exe planted in
// whatever folder the program was started from never runs: the application's folder, the system
// folders, then the absolute folders of PATH.
std::optional<std::filesystem::path> find_program() {
    std::vector<std::filesystem::path> folders;
    if (auto executable = executable_path()) {
        folders.push_back(executable->parent_path());
    }
    folders.emplace_back(folder_of_system(GetSystemDirectoryW));
    folders.emplace_back(folder_of_system(GetWindowsDirectoryW));
    std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    const DWORD length =
        GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        end = end == std::wstring::npos ? path.size() : end;
        std::wstring entry = path.substr(start, end - start);
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
            entry = entry.substr(1, entry.size() - 2);
        }
        folders.emplace_back(entry);
        start = end + 1;
    }
    for (const auto& folder : folders) {
        if (!folder.is_absolute()) {
            continue;
        }
        const std::filesystem::path candidate = folder / PROGRAM_FILE;
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Reads a pipe to its end; the system's error code when a read fails otherwise.
DWORD read_to_end(HANDLE pipe, std::string* bytes) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = GetLastError();
            return error == ERROR_BROKEN_PIPE ? ERROR_SUCCESS : error;
        }
        if (got == 0) {
            return ERROR_SUCCESS;
        }
        if (bytes != nullptr) {
            bytes->append(buffer, got);
        }
    }
}

// Each pipe is read on a thread of its own, so a child that fills either pipe never blocks and
// the caller's thread is free to watch the deadline. Standard error's content is dropped.
struct Drain {
    HANDLE pipe = nullptr;
    std::string* bytes = nullptr;
    DWORD error = ERROR_SUCCESS;
};

DWORD WINAPI drain_pipe(void* raw) {
    auto* drain = static_cast<Drain*>(raw);
    drain->error = read_to_end(drain->pipe, drain->bytes);
    return 0;
}

// Milliseconds from now to the deadline, none when it has passed.
DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

struct Pipe {
    OwnedHandle read;
    OwnedHandle write; // the child's end, inheritable
};

bool make_pipe(Pipe& pipe, SECURITY_ATTRIBUTES& inheritable) {
    return CreatePipe(pipe.read.put(), pipe.write.put(), &inheritable, 0) &&
           SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
}

// Inheritable handles exist only while this lock is held, so a child started by another call at
// the same moment never inherits this call's pipe ends (it would keep them open past our child).
std::mutex child_start;

} // namespace

std::expected<PrinterListing, PrinterQueryFailure>
query_printers(std::chrono::steady_clock::time_point deadline) {
    const auto program = find_program();
    if (!program) {
        return std::unexpected(ListingToolFailure{"program not found"});
    }
    std::wstring command_line = L"\"" + program->native() + L"\"" + ARGUMENTS;

    Pipe output;
    Pipe errors;
    OwnedHandle input;
    OwnedHandle process;
    std::string bytes;
    Drain drains[2];
    OwnedHandle readers[2];
    // The readers are waited for on every path once started: they use this frame.
    const auto wait_for_readers = [&readers] {
        for (const auto& reader : readers) {
            if (reader.get() != nullptr) {
                WaitForSingleObject(reader.get(), INFINITE);
            }
        }
    };
    {
        std::lock_guard lock(child_start);
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!make_pipe(output, inheritable) || !make_pipe(errors, inheritable)) {
            return std::unexpected(last_error());
        }
        *input.put() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
        if (input.get() == INVALID_HANDLE_VALUE) {
            return std::unexpected(last_error());
        }
        drains[0] = Drain{output.read.get(), &bytes};
        drains[1] = Drain{errors.read.get(), nullptr};
        for (int i = 0; i < 2; ++i) {
            *readers[i].put() = CreateThread(nullptr, 0, drain_pipe, &drains[i], 0, nullptr);
            if (readers[i].get() == nullptr) {
                const ListingToolFailure failure = last_error();
                // Without the child's ends the pipes end at once, and so does a reader.
                output.write.reset();
                errors.write.reset();
                wait_for_readers();
                return std::unexpected(failure);
            }
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.write.get();
        startup.hStdError = errors.write.get();
        PROCESS_INFORMATION started{};
        const BOOL created =
            CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
        const DWORD create_error = GetLastError();
        // Only the child holds its ends now, so each pipe ends when the child does.
        output.write.reset();
        errors.write.reset();
        input.reset();
        if (!created) {
            wait_for_readers();
            return std::unexpected(
                ListingToolFailure{os_error_text(static_cast<int>(create_error))});
        }
        CloseHandle(started.hThread);
        *process.put() = started.hProcess;
    }

    const DWORD waited = WaitForSingleObject(process.get(), milliseconds_until(deadline));
    if (waited == WAIT_TIMEOUT) {
        // Nobody waits for the answer any more: the child is ended rather than left running.
        // Its pipes close with it, which ends the readers.
        TerminateProcess(process.get(), ERROR_TIMEOUT);
        WaitForSingleObject(process.get(), INFINITE);
        wait_for_readers();
        return std::unexpected(unanswered_printer_query());
    }
    if (waited == WAIT_FAILED) {
        const ListingToolFailure failure = last_error();
        TerminateProcess(process.get(), ERROR_TIMEOUT);
        wait_for_readers();
        return std::unexpected(failure);
    }
    wait_for_readers();
    // Fetched but not looked at: a child that fails still counts by what it printed.
    DWORD exit_code = 0;
    GetExitCodeProcess(process.get(), &exit_code);
    for (const Drain& drain : drains) {
        if (drain.error != ERROR_SUCCESS) {
            return std::unexpected(
                ListingToolFailure{os_error_text(static_cast<int>(drain.error))});
        }
    }
    return PrinterListOutput{std::move(bytes)};
}

PrinterQueryFailure unanswered_printer_query() {
    return ListingToolFailure{"no answer from powershell"};
}

} // namespace velquor::platform
