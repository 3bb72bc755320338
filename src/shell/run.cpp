#include "shell/run.hpp"

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/tray.hpp"
#include "config/app_context.hpp"
#include "platform/thread.hpp"
#include "shell/app_builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace velquor {

namespace {

constexpr std::size_t STARTUP_STACK_SIZE = 8 * 1024 * 1024;
constexpr int FATAL_EXIT_CODE = 101;

void build_context_thread_body(std::optional<AppContext>& result, PageAssets assets) {
    result = build_app_context(assets);
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(FATAL_EXIT_CODE);
}

} // namespace

void run() {
    AppBuilder builder;
    builder.manage(std::make_shared<AppState>())
        .setup(setup_app)
        .on_window_event(on_window_event)
        .invoke_handler(dispatch_command);

    // The permission data makes the context large, so it is built on a thread with a big stack.
    std::optional<AppContext> context;
    auto built = platform::run_on_thread_with_stack(STARTUP_STACK_SIZE,
                                                    [&context, assets = embedded_page_assets()] {
                                                        build_context_thread_body(context, assets);
                                                    });
    if (!built) {
        fatal("unable to create thread with 8MiB stack: " + built.error());
    }
    if (!context) {
        fatal("creating the application context failed");
    }

    builder.run(std::move(*context));
}

} // namespace velquor
