#include "shell/qt_icon.hpp"

#include <QImage>
#include <QPixmap>

namespace velquor {

QIcon qt_icon(const WindowIcon& icon) {
    const QImage image(icon.rgba.data(), static_cast<int>(icon.width),
                       static_cast<int>(icon.height), QImage::Format_RGBA8888);
    // A copy: the image above only borrows the pixels.
    return QIcon(QPixmap::fromImage(image.copy()));
}

} // namespace velquor
