#include "shell/web_engine_sandbox.hpp"

#include "platform/superuser.hpp"

#include <QByteArray>

namespace velquor {

bool switch_sandbox_off_for_superuser() {
    if (!platform::running_as_superuser()) {
        return false;
    }
    // Read once, when the engine starts; unlike a command-line switch for the engine, no
    // QTWEBENGINE_CHROMIUM_FLAGS of the user's can drop it.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    return true;
}

} // namespace velquor
