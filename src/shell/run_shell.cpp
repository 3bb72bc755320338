#include "shell/run_shell.hpp"

#include "core/identity.hpp"
#include "platform/termination.hpp"
#include "shell/app_scheme.hpp"
#include "shell/engine_logging.hpp"
#include "shell/shell_core.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velquor {

namespace {

// The system's request to end the program quits the event loop the way the tray's "Quit" does,
// exit code 0. It arrives on a thread of its own, possibly before the application exists; then it
// waits until the application does.
class TerminationQuit {
public:
    void requested() {
        std::lock_guard lock(mutex_);
        requested_ = true;
        post_quit();
    }

    void application_ready(QCoreApplication& application) {
        std::lock_guard lock(mutex_);
        application_ = &application;
        if (requested_) {
            post_quit();
        }
    }

private:
    void post_quit() {
        if (application_ != nullptr) {
            QMetaObject::invokeMethod(
                application_, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
    }

    std::mutex mutex_;
    QCoreApplication* application_ = nullptr;
    bool requested_ = false;
};

} // namespace

void run_shell(AppContext context, ShellHandlers handlers) {
    // Taken from the first moment, so a request during start-up ends the program through the
    // loop instead of killing it. Lives as long as the process, as the request's thread may.
    static TerminationQuit termination;
    // Without it the system's default ending still applies; the program runs on.
    [[maybe_unused]] const auto taken =
        platform::on_termination_request([] { termination.requested(); });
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
    termination.application_ready(application);

    auto core = std::make_unique<ShellCore>(std::move(context), std::move(handlers));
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
