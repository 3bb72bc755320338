#include "platform/superuser.hpp"

namespace velquor::platform {

// Windows has no such account: an elevated administrator is still bound by permissions.
bool running_as_superuser() {
    return false;
}

} // namespace velquor::platform
