// The web engine will not start as root with its sandbox on. It shows only the program's own
// pages, from the embedded table, so as root the sandbox is switched off; any other user keeps it.
#pragma once

namespace velquor {

// Call before the web engine starts. True when it switched the sandbox off.
bool switch_sandbox_off_for_superuser();

} // namespace velquor
