/*
 * Compares the effective user id, not the real one, to zero.
 */
#include "platform/superuser.hpp"

#include <unistd.h>

namespace velquor::platform {

bool running_as_superuser() {
    return ::geteuid() == 0;
}

} // namespace velquor::platform
