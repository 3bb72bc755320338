// The manual window and the README.md it shows, found beside the program.
#include "app/commands.hpp"

#include "core/identity.hpp"
#include "core/utf8.hpp"

#include <fstream>
#include <iterator>

namespace velquor {

namespace {

std::optional<std::filesystem::path> nth_ancestor(std::filesystem::path path, int n) {
    for (int i = 0; i < n; ++i) {
        if (!path.has_relative_path()) {
            return std::nullopt; // the root has no parent
        }
        path = path.parent_path();
    }
    return path;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

WindowDefinition manual_window_definition() {
    return WindowDefinition{
        .label = "manual",
        .page = "manual.html",
        .title = std::string(DISPLAY_NAME) + " \u2014 Manual",
        .width = 800,
        .height = 680,
        .min_width = 520,
        .min_height = 400,
        .centered = true,
        .visible = true,
        .focused = true,
    };
}

std::expected<void, std::string> open_manual(DesktopApp& app) {
    if (app.has_window("manual")) {
        (void)app.show_window("manual");
        (void)app.focus_window("manual");
        return {};
    }
    return app.build_window(manual_window_definition());
}

std::expected<std::string, std::string> get_readme(DesktopApp& app) {
    std::vector<std::filesystem::path> candidates;
    if (auto resources = app.resource_dir()) {
        candidates.push_back(*resources / README_FILE_NAME);
        candidates.push_back(*resources / "_up_" / README_FILE_NAME);
    }
    if (auto executable = app.executable_path()) {
        if (auto folder = nth_ancestor(*executable, 1)) {
            candidates.push_back(*folder / README_FILE_NAME);
        }
        if (auto fourth = nth_ancestor(*executable, 4)) {
            candidates.push_back(*fourth / README_FILE_NAME);
        }
    }
    for (const auto& candidate : candidates) {
        if (auto text = read_text_file(candidate)) {
            return std::move(*text);
        }
    }
    return std::unexpected(std::string("README.md not found"));
}

} // namespace velquor
