// The SHA-256 digest of some bytes in Base64, computed by the system's own cryptography, to check
// the page table's script hash independently of the build tool.
#pragma once

#include <string>
#include <string_view>

namespace velquor::testing {

std::string sha256_base64(std::string_view bytes);

} // namespace velquor::testing
