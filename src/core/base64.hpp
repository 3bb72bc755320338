// Strict, canonical Base64 (standard alphabet) with the decoder's own error texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

// Trims Unicode white space at both ends, then decodes strictly.
std::expected<std::string, std::string> decode_base64(std::string_view text);

} // namespace velquor
