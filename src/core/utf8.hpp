// UTF-8 validation for texts read from files.
#pragma once

#include <string_view>

namespace velquor {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

} // namespace velquor
