/*
 * Starts a test's child process on Windows with its standard output and error written to a file,
 * and tracks it through the process handle kept in id_. Each argument is quoted the way the
 * child's C runtime splits its command line back. An optional environment replaces the inherited
 * one as a Unicode block. poll caches the exit code once the process has ended; the destructor
 * kills a child that still runs, waits for it and closes the handle.
 */
#include "support/child_process.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <cstdio>

namespace velquor::testing {
namespace {

// One argument as the C runtime of the child splits its command line back.
std::wstring quoted(const std::wstring& argument) {
    // An argument without space, tab, newline, vertical tab or quote passes bare. An empty
    // argument is quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    // Backslashes are counted, not copied, because their meaning depends on what follows: before a
    // quote each is doubled and one more escapes the quote, so one backslash before a quote
    // becomes three backslashes and the quote.
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& output,
                           const std::optional<Environment>& env)
    : output_(output) {
    // The program is the first token, quoted like the rest, because CreateProcessW is given no
    // application name and takes the program from the command line.
    std::wstring command_line = quoted(program.native());
    for (const auto& argument : args) {
        command_line += L" " + quoted(platform::to_wide(argument));
    }
    // Each name=value entry ends in a null, and one more null closes the block, the layout that
    // CREATE_UNICODE_ENVIRONMENT expects.
    std::wstring block;
    if (env) {
        for (const auto& [name, value] : *env) {
            block += platform::to_wide(name + "=" + value);
            block += L'\0';
        }
        block += L'\0';
    }

    // The handle is inheritable and the process is created with inheritance on, so the child
    // writes into this file; shared reading lets a test read it meanwhile.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the file cannot be opened, no process is started and id_ is not assigned.
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    // A bare name is looked up on the search path; a path is used as it is.
    if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                       env ? CREATE_UNICODE_ENVIRONMENT : 0, env ? block.data() : nullptr, nullptr,
                       &startup, &process)) {
        // Only the process handle is kept; the thread handle is closed at once.
        CloseHandle(process.hThread);
        id_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    }
    // The parent's copy is closed whether or not the child started; a started child holds its own
    // inherited copy.
    CloseHandle(file);
}

ChildProcess::~ChildProcess() {
    // A child that still runs is killed and given up to 10 seconds to exit before its handle is
    // closed.
    if (running()) {
        kill();
        wait_for_exit(std::chrono::seconds(10));
    }
    if (started()) {
        CloseHandle(reinterpret_cast<HANDLE>(id_));
    }
}

// Console programs have no message to end by that another process can send them alone
// (GenerateConsoleCtrlEvent reaches the whole console): they are ended outright.
void ChildProcess::request_termination() {
    kill();
}

void ChildProcess::kill() {
    // The forced end leaves exit code 1, which poll then reports.
    TerminateProcess(reinterpret_cast<HANDLE>(id_), 1);
}

bool ChildProcess::poll() {
    // With nothing started, or an exit already recorded, the answer comes without asking the
    // system again.
    if (id_ <= 0 || exit_code_) {
        return exit_code_.has_value();
    }
    const HANDLE process = reinterpret_cast<HANDLE>(id_);
    DWORD code = 0;
    // The zero wait only checks. The code is read once the process has signalled its end, because
    // a live process also reports a code (STILL_ACTIVE).
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code)) {
        exit_code_ = static_cast<int>(code);
        return true;
    }
    return false;
}

CommandResult run_command(const std::string& command) {
    CommandResult result;
    // Binary mode hands the output bytes over without CRLF translation.
    FILE* pipe = ::_wpopen(platform::to_wide(command).c_str(), L"rb");
    if (pipe == nullptr) {
        return result;
    }
    char data[4096];
    while (const auto n = std::fread(data, 1, sizeof data, pipe)) {
        result.output.append(data, n);
    }
    // _pclose already returns the command's exit status, or -1 when closing fails, so it is stored
    // as it is.
    result.status = ::_pclose(pipe);
    return result;
}

} // namespace velquor::testing
