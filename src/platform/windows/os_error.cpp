#include "platform/os_error.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <cwctype>

namespace velquor::platform {
namespace {

std::string with_code(std::string message, int code) {
    return message + " (os error " + std::to_string(code) + ")";
}

} // namespace

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        return with_code("Unknown error", code);
    }
    std::wstring_view message(buffer, length);
    // System messages end in CR LF; the sentence keeps its period.
    while (!message.empty() && std::iswspace(message.back())) {
        message.remove_suffix(1);
    }
    std::string text = to_utf8(message);
    LocalFree(buffer);
    return with_code(std::move(text), code);
}

std::string os_error_text(const std::error_code& error) {
    // The C library's errors (std::filesystem reports errno values) are no Windows codes.
    if (error.category() != std::system_category()) {
        return with_code(error.message(), error.value());
    }
    return os_error_text(error.value());
}

} // namespace velquor::platform
