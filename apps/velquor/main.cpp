// The desktop program: the state and the handlers given to the shell, which runs them until
// "Quit".
#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/tray.hpp"
#include "config/app_context.hpp"
#include "shell/run_shell.hpp"

#include <memory>

namespace {

[[noreturn]] void run() {
    using namespace velquor;
    run_shell(build_app_context(embedded_page_assets()), ShellHandlers{
                                                             .state = std::make_shared<AppState>(),
                                                             .setup = setup_app,
                                                             .window_event = on_window_event,
                                                             .command = dispatch_command,
                                                         });
}

int process_main() {
    run();
}

} // namespace

int main() {
    return process_main();
}
