// Not a test: renders both windows with the real pages and commands, in the dark and the light
// theme, into PNG files for a person to look at. Run it under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/release/tests/shell/shell_screenshots <folder>
#include "support/web_view_harness.hpp"

#include "app/commands.hpp"
#include "shell/shell_window.hpp"

#include <QDir>

#include <cstdio>
#include <filesystem>

using namespace velquor;
using namespace velquor::testing;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_screenshots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // The manual is looked up beside the executable, among other places.
    std::filesystem::copy_file(VELQUOR_SOURCE_DIR "/README.md",
                               std::filesystem::canonical("/proc/self/exe").parent_path() /
                                   "README.md",
                               std::filesystem::copy_options::overwrite_existing);
    ShellHandlers handlers;
    handlers.command = dispatch_command;
    WebViewHarness harness(std::move(handlers));
    if (!harness.start() || !harness.wait_loaded("main")) {
        return 1;
    }
    harness.eval("main", "document.getElementById('manual-btn').click();");
    if (!harness.wait_loaded("manual")) {
        return 1;
    }
    wait_until([] { return false; }, 1500); // let both pages finish their first commands
    for (const char* theme : {"dark", "light"}) {
        for (const char* label : {"main", "manual"}) {
            harness.eval(label, std::string("document.body.classList.toggle('light', ") +
                                    (std::string(theme) == "light" ? "true" : "false") + ");");
            wait_until([] { return false; }, 300);
            const QString file = QStringLiteral("%1/%2-%3.png").arg(folder, label, theme);
            if (!harness.grab(label).save(file)) {
                return 1;
            }
            std::printf("%s\n", file.toLocal8Bit().constData());
        }
    }
    // The manual's tables, each scrolled to the top, at the window's default and minimum sizes.
    const struct {
        int width;
        int height;
    } sizes[] = {{800, 680}, {520, 400}};
    for (const auto& size : sizes) {
        harness.core().window("manual")->resize(size.width, size.height);
        for (const char* theme : {"dark", "light"}) {
            for (const char* column : {"Field", "Bytes", "error", "Body"}) {
                harness.eval("manual", std::string("document.body.classList.toggle('light', ") +
                                           (std::string(theme) == "light" ? "true" : "false") +
                                           "); [...document.querySelectorAll('th')].find((th) => "
                                           "th.textContent === '" +
                                           column + "').closest('table').scrollIntoView();");
                wait_until([] { return false; }, 300);
                const QString file = QStringLiteral("%1/manual-%2-%3x%4-%5.png")
                                         .arg(folder, column)
                                         .arg(size.width)
                                         .arg(size.height)
                                         .arg(theme);
                if (!harness.grab("manual").save(file)) {
                    return 1;
                }
                std::printf("%s\n", file.toLocal8Bit().constData());
            }
        }
    }
    return 0;
}
