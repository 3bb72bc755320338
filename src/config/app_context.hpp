// The compiled-in application configuration: identity, package information, the main window,
// icons, page switches, the page table and the permission table, assembled once at start-up.
#pragma once

#include "config/page_assets.hpp"
#include "config/permission_table.hpp"
#include "config/window_icon.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velquor {

struct WindowDefinition {
    std::string label;
    std::string page; // a path under the app scheme
    std::string title;
    int width = 0; // inner size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centered = false; // false: the window manager places it
    bool visible = true;
    bool focused = true;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowDefinition main_window;
    std::string page_folder;
    std::array<std::string_view, 5> bundle_icons;
    bool content_security_policy = false; // pages get no policy
    bool global_script_object = true;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    WindowIcon default_window_icon;
    PageAssets assets;
    PermissionTable permissions;
};

// Reads "MAJOR.MINOR.PATCH[-pre][+build]"; none on anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

WindowDefinition main_window_definition();

AppContext build_app_context(PageAssets assets);

} // namespace velquor
