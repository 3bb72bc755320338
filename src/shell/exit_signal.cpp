#include "shell/exit_signal.hpp"

#include "platform/termination_signal.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace velquor {

void route_sigterm_to(std::function<void()> quit) {
    const int fd = platform::termination_signal_fd();
    if (fd < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, quit = std::move(quit)] {
        platform::drain_termination_signal(fd);
        quit();
    });
}

} // namespace velquor
