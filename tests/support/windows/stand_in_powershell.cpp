// Stands in for powershell.exe in the printer-list tests (wine's own prints nothing). It answers
// with fixed printer names and with what it saw of its start, floods standard error, and fails.
// With VELQUOR_TEST_POWERSHELL_HANGS set it prints one name and then never ends, as a PowerShell
// stuck on an unanswering print service does.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

void write_all(HANDLE to, const std::string& bytes) {
    DWORD written = 0;
    for (std::size_t done = 0; done < bytes.size(); done += written) {
        if (!WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr)) {
            ExitProcess(90);
        }
    }
}

} // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string arguments;
    for (int i = 1; i < count; ++i) {
        arguments += (i > 1 ? "|" : "") + utf8(argv[i]);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    char byte;
    DWORD got = 1;
    const bool input_empty =
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got == 0;

    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    write_all(output, "  Receipt One  \r\n\r\n");
    if (GetEnvironmentVariableW(L"VELQUOR_TEST_POWERSHELL_HANGS", nullptr, 0) > 0) {
        Sleep(INFINITE);
    }
    // More than a pipe holds, before the rest of standard output: a reader that waits for the
    // end of standard output first never gets there.
    write_all(GetStdHandle(STD_ERROR_HANDLE), std::string(1 << 20, 'e'));
    write_all(output, "Kitchen\r\nargs: " + arguments + "\r\ninput: " +
                          (input_empty ? "empty" : "not empty") + "\r\nfrom: " + utf8(self));
    return 3;
}
