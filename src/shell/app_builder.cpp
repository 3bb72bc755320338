#include "shell/app_builder.hpp"

#include "core/identity.hpp"
#include "platform/termination_signal.hpp"
#include "shell/app_scheme.hpp"
#include "shell/engine_logging.hpp"
#include "shell/exit_signal.hpp"
#include "shell/shell_core.hpp"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace velquor {

AppBuilder& AppBuilder::manage(std::shared_ptr<AppState> state) {
    handlers_.state = std::move(state);
    return *this;
}

AppBuilder& AppBuilder::setup(decltype(ShellHandlers::setup) hook) {
    handlers_.setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(decltype(ShellHandlers::window_event) handler) {
    handlers_.window_event = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(decltype(ShellHandlers::command) handler) {
    handlers_.command = std::move(handler);
    return *this;
}

void AppBuilder::run(AppContext context) {
    // Catch SIGTERM from the first moment: one that comes during start-up waits in the pipe
    // until the loop runs, instead of killing the process.
    platform::termination_signal_fd();
    register_app_scheme();
    quiet_web_engine_logging();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program takes no command-line arguments; Qt gets only the program name.
    static int argc = 1;
    static char program[] = "velquor";
    static char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(PRODUCT_NAME.data(), static_cast<qsizetype>(PRODUCT_NAME.size())));
    QApplication::setQuitOnLastWindowClosed(false);

    auto core = std::make_unique<ShellCore>(std::move(context), std::move(handlers_));
    route_sigterm_to([] { QCoreApplication::exit(0); });
    QTimer::singleShot(0, core.get(), [&core] {
        if (auto started = core->start(); !started) {
            std::fprintf(stderr, "setting up the application failed: %s\n",
                         started.error().c_str());
            QCoreApplication::exit(1);
        }
    });
    const int code = QApplication::exec();
    // The process ends here without tearing the shell down: the print server's threads may
    // still send events, and the web engine's helper processes end with ours.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace velquor
