// Launch at login through the platform: the record's name and the wording of its failures.
#pragma once

#include "platform/launch_at_login.hpp"

#include <string>

namespace velquor {

// What the user reads when the store named failed at that step.
std::string launch_at_login_failure_text(platform::LaunchAtLoginStore store,
                                         const platform::LaunchAtLoginFailure& failure);

} // namespace velquor
