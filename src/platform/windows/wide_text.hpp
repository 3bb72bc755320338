// UTF-8 at the program's interfaces, UTF-16 at the system's wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace velquor::platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

} // namespace velquor::platform
