// The program's identity, one value each wherever it appears.
#pragma once

#include <cstdint>
#include <string_view>

namespace velquor {

inline constexpr std::string_view PRODUCT_NAME = "Velquor";
inline constexpr std::string_view APP_VERSION = "0.3.0";
inline constexpr std::string_view APP_IDENTIFIER = "com.velquor.desktop";
inline constexpr std::uint16_t DEFAULT_PORT = 3535;

} // namespace velquor
