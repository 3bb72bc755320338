/*
 * Checks for root and, when running as root, switches to uid 65534; a process that is already
 * unprivileged counts as success.
 */
#include "support/privileges.hpp"

#include <unistd.h>

namespace velquor::testing {

bool running_as_superuser() {
    return ::geteuid() == 0;
}

bool give_up_superuser() {
    constexpr uid_t nobody = 65534;
    return !running_as_superuser() || ::setuid(nobody) == 0;
}

} // namespace velquor::testing
