// The program's start: state and handlers registered, the context built on a start-up thread,
// then the shell's event loop until "Quit".
#pragma once

namespace velquor {

[[noreturn]] void run();

} // namespace velquor
