// The script the shell puts into every page before the page's own scripts: Qt's qwebchannel.js
// and our bootstrap, which defines `window.shell` with `invoke`, `listen` and `emit`.
#pragma once

#include <QString>

namespace velquor {

// Name under which each page's bridge object is registered on its web channel.
inline constexpr char BRIDGE_OBJECT_NAME[] = "shellBridge";

QString global_script_source();

} // namespace velquor
