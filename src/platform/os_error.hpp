// The text form of an operating-system error inside error texts.
#pragma once

#include <string>

namespace velquor::platform {

// The system's message for the code, then " (os error N)".
std::string os_error_text(int code);

} // namespace velquor::platform
