// The running shell on the GUI thread: the page profile with the app scheme and the global
// script, the labelled windows, one channel and bridge per page, event delivery, the tray.
#pragma once

#include "app/desktop_app.hpp"
#include "config/app_context.hpp"
#include "shell/shell_handlers.hpp"

#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;

namespace velquor {

class PageBridge;
class ShellWindow;
class TrayIcon;
class QtDesktopApp;

class ShellCore : public QObject {
public:
    ShellCore(AppContext context, ShellHandlers handlers);
    ~ShellCore() override;

    // Creates the window `main` and runs the setup hook; the error text says what failed.
    std::expected<void, std::string> start();

    const AppContext& context() const { return context_; }
    DesktopAppPtr desktop_app() const;
    // The pages' profile; the first call starts the web engine.
    QWebEngineProfile* profile();

    std::expected<void, std::string> build_window(const WindowDefinition& definition);
    ShellWindow* window(std::string_view label) const;

    // Gives the page its channel and bridge; the label decides its grants.
    void attach_bridge(QWebEnginePage* page, std::string window_label);

    // GUI thread only.
    void emit_to_all(const std::string& event, const std::string& payload_json);

    std::expected<void, std::string> create_tray(TrayDefinition tray);

    // Both answer with JSON text: the value, or the rejection value.
    std::expected<std::string, std::string> run_command(const std::string& name,
                                                        nlohmann::json args);
    std::expected<std::string, std::string>
    run_builtin(PageBridge& caller, const std::string& operation, const nlohmann::json& args);

private:
    std::expected<void, std::string> create_window(const WindowDefinition& definition);
    void load_page(ShellWindow& window, const std::string& page_path);
    bool close_requested(const std::string& label);

    AppContext context_;
    ShellHandlers handlers_;
    std::shared_ptr<QtDesktopApp> app_;
    QWebEngineProfile* profile_ = nullptr;
    std::map<std::string, QPointer<ShellWindow>, std::less<>> windows_;
    std::vector<QPointer<PageBridge>> bridges_;
    std::unique_ptr<TrayIcon> tray_;
};

} // namespace velquor
