// The text form of an operating-system error inside error texts.
#pragma once

#include <string>
#include <system_error>

namespace velquor::platform {

// The system's message for the code, then " (os error N)".
std::string os_error_text(int code);

// The same for an error that the standard library reports (std::filesystem, std::thread), whose
// code may be the C library's rather than the system's.
std::string os_error_text(const std::error_code& error);

} // namespace velquor::platform
