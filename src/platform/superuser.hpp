// Whether the program runs as the system's superuser, the account that permissions do not bind.
#pragma once

namespace velquor::platform {

bool running_as_superuser();

} // namespace velquor::platform
