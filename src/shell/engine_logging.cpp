#include "shell/engine_logging.hpp"

#include <QLoggingCategory>

namespace velquor {

void quiet_web_engine_logging() {
    // "qt.webenginecontext" reports the GL set-up and every Chromium switch on each start; the
    // engine's other notes ("Sandboxing disabled by user.") are plain information messages.
    // The program itself writes no information messages. QT_LOGGING_RULES still wins, for
    // whoever needs to see them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false\n"
                                                    "default.info=false"));
}

} // namespace velquor
