#include "platform/os_error.hpp"

#include <string.h>

namespace velquor::platform {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r: returns either the buffer or a static message.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error) {
    // The standard library reports errno values, in either category.
    return os_error_text(error.value());
}

} // namespace velquor::platform
