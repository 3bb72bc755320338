// Which of the shell's own built-in operations a page may call: grants per operation, by window
// label and origin, made once at start-up and only read afterwards.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

enum class PageOrigin { local, remote };

struct OperationGrant {
    PageOrigin origin = PageOrigin::local;
    std::vector<std::string> windows; // window-label patterns, matched exactly
    std::vector<std::string> webviews;
};

struct PermissionTable {
    std::map<std::string, std::vector<OperationGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<OperationGrant>, std::less<>> denied;
};

// The shell's built-in operations that pages reach, each named "<module>.<operation>".
struct BuiltinOperations {
    // The default set: reads and event traffic.
    static constexpr std::string_view granted[] = {
        "app.identifier",    "app.name",          "app.version",         "event.emit",
        "event.emit_to",     "event.listen",      "event.unlisten",      "window.inner_size",
        "window.is_visible", "window.outer_size", "window.scale_factor", "window.title",
    };
    // Operations that change a window: the shell has them, no default set holds them.
    static constexpr std::string_view withheld[] = {
        "window.close",
        "window.hide",
        "window.set_size",
        "window.set_title",
    };
};

// The table of the one page capability: every granted operation for "main" and "manual",
// local pages only.
PermissionTable build_permission_table();

// True when a grant matches the window and origin and no refusal does.
bool operation_allowed(const PermissionTable& table, std::string_view operation,
                       std::string_view window_label, PageOrigin origin);

} // namespace velquor
