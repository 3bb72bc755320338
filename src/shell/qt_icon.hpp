// The application's icon pixels as a Qt icon, for the windows and the tray.
#pragma once

#include "config/window_icon.hpp"

#include <QIcon>

namespace velquor {

QIcon qt_icon(const WindowIcon& icon);

} // namespace velquor
