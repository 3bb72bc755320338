// Unicode white space: the code points with the White_Space property, and trimming them off the
// ends of UTF-8 text.
#pragma once

#include <string_view>

namespace velquor {

bool is_white_space(char32_t code_point);

// The text without the white space at either end; bytes that are not well-formed UTF-8 are not
// white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view utf8);

} // namespace velquor
