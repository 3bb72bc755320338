// The program's names and version, each written once. The version is project(VERSION) in the top
// CMakeLists.txt; the build reads PRODUCT_NAME off its line here for the Windows resource script.
#pragma once

#include "core/version.hpp"

#include <cstdint>
#include <string_view>

namespace velquor {

// The product: the title of `main`, the package, the version resource and the Run value.
inline constexpr std::string_view PRODUCT_NAME = "Velquor";
inline constexpr std::string_view APP_VERSION = build::PROJECT_VERSION;
// Names the per-user folders, the configuration folder of settings.json among them.
inline constexpr std::string_view APP_IDENTIFIER = "com.velquor.desktop";
inline constexpr std::string_view PACKAGE_NAME = "velquor";
inline constexpr std::string_view PACKAGE_AUTHORS = "The Velquor developers";
// The control panel shows the same text as its subtitle.
inline constexpr std::string_view PACKAGE_DESCRIPTION =
    "Print receipts instantly from any web POS — no dialog, no delay.";

// The display name: the tray, the manual window, and the texts below, which the status answer,
// the spooler's job list and the test page show as they stand.
inline constexpr std::string_view DISPLAY_NAME = "Orvale";
inline constexpr std::string_view STATUS_APP_NAME = "orvale";
inline constexpr std::string_view SPOOLER_DOCUMENT_NAME = "Orvale Job";
inline constexpr std::string_view TEST_PAGE_TEXT = "=== ORVALE ===\nTest print successful.\n"
                                                   "If this text printed,\nthe orvale is ready.\n";

inline constexpr std::uint16_t DEFAULT_PORT = 3535;

} // namespace velquor
