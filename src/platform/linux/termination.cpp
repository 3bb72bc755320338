#include "platform/termination.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace velquor::platform {

namespace {

// The handler only writes a byte here; a thread of its own reads it and does the real work.
int request_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe work here; a full pipe already holds a request.
    [[maybe_unused]] const auto written = ::write(request_pipe[1], &byte, 1);
    errno = saved;
}

void wait_for_request(int fd, const std::function<void()>& on_request) {
    char byte;
    ssize_t n;
    do {
        n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        on_request();
    }
}

} // namespace

std::expected<void, std::string> on_termination_request(std::function<void()> on_request) {
    if (::pipe2(request_pipe, O_CLOEXEC) != 0 ||
        ::fcntl(request_pipe[1], F_SETFL, O_NONBLOCK) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    try {
        std::thread(wait_for_request, request_pipe[0], std::move(on_request)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(os_error_text(error.code().value()));
    }
    // A handler rather than a blocked signal mask: child processes start with the default
    // action again, and threads started before this call take part too.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT}) {
        if (::sigaction(number, &action, nullptr) != 0) {
            return std::unexpected(os_error_text(errno));
        }
    }
    return {};
}

} // namespace velquor::platform
