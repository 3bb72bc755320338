#include "shell/page_bridge.hpp"

#include "core/json_text.hpp"
#include "shell/app_scheme.hpp"
#include "shell/shell_core.hpp"

#include <nlohmann/json.hpp>

namespace velquor {

namespace {

constexpr int MAX_ARGUMENT_DEPTH = 512;

QString answer(bool ok, const std::string& json) {
    std::string text = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    text += json;
    text += '}';
    return QString::fromStdString(text);
}

} // namespace

PageBridge::PageBridge(ShellCore& core, QWebEnginePage* page, std::string window_label)
    : QObject(page), core_(core), page_(page), window_label_(std::move(window_label)) {}

void PageBridge::deliver(const std::string& event, const std::string& payload_json) {
    if (listens_to(event)) {
        emit eventFired(QString::fromStdString(event), QString::fromStdString(payload_json));
    }
}

QString PageBridge::invoke(const QString& name_text, const QString& args_json) {
    const std::string name = name_text.toStdString();
    if (!page_ || !is_app_origin(page_->url())) {
        return answer(false, json_string("calls from this page's origin are not allowed"));
    }
    // Parsing is iterative but copying and writing a value recurse, so a page could nest deeply
    // enough to overflow the stack.
    bool too_deep = false;
    nlohmann::json args = nlohmann::json::parse(
        args_json.toStdString(),
        [&too_deep](int depth, nlohmann::json::parse_event_t, const nlohmann::json&) {
            too_deep = too_deep || depth > MAX_ARGUMENT_DEPTH;
            return true;
        },
        false);
    if (too_deep) {
        return answer(false, json_string("the arguments of " + name + " are nested too deeply"));
    }
    if (!args.is_object()) {
        return answer(false, json_string("the arguments of " + name + " must be a JSON object"));
    }
    constexpr std::string_view builtin_prefix = "shell:";
    auto result = name.starts_with(builtin_prefix)
                      ? core_.run_builtin(*this, name.substr(builtin_prefix.size()), args)
                      : core_.run_command(name, std::move(args));
    if (result) {
        return answer(true, *result);
    }
    return answer(false, result.error());
}

} // namespace velquor
