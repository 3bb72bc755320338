// A DesktopApp for tests: windows as labels with a visible flag, a record of every window
// request, the tray it was given, the exit it was asked for, and failures to switch on.
#pragma once

#include "app/desktop_app.hpp"
#include "core/app_state.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

class FakeDesktopApp : public DesktopApp {
public:
    struct Event {
        std::string name;
        std::string payload;
        bool operator==(const Event&) const = default;
    };

    AppState* app_state() override { return &state; }

    bool emit_event(std::string_view event, std::string_view json_payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), std::string(json_payload)});
        return true;
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    bool has_window(std::string_view label) override {
        return windows.contains(std::string(label));
    }

    std::expected<void, std::string> show_window(std::string_view label) override {
        return window_request("show", label, fail_show);
    }
    std::expected<void, std::string> focus_window(std::string_view label) override {
        return window_request("focus", label, fail_focus);
    }
    std::expected<void, std::string> restore_window(std::string_view label) override {
        return window_request("restore", label, fail_restore);
    }
    std::expected<void, std::string> hide_window(std::string_view label) override {
        return window_request("hide", label, fail_hide);
    }

    std::expected<void, std::string> build_window(const WindowDefinition& definition) override {
        requests.push_back("build " + definition.label);
        if (build_error) {
            return std::unexpected(*build_error);
        }
        built.push_back(definition);
        windows[definition.label] = definition.visible;
        return {};
    }

    std::optional<WindowIcon> default_window_icon() override { return icon; }

    std::expected<void, std::string> create_tray(TrayDefinition definition) override {
        if (tray_error) {
            return std::unexpected(*tray_error);
        }
        tray = std::move(definition);
        return {};
    }

    std::optional<std::filesystem::path> resource_dir() override { return resources; }
    std::expected<std::filesystem::path, std::string> executable_path() override {
        return executable;
    }
    bool web_engine_sandbox_off() override { return sandbox_off; }
    void exit(int code) override { exit_code = code; }

    AppState state;
    std::map<std::string, bool> windows; // label → visible
    std::vector<std::string> requests;   // "show main", "restore main", "hide manual", …
    std::vector<WindowDefinition> built;
    bool fail_show = false;
    bool fail_focus = false;
    bool fail_restore = false;
    bool fail_hide = false;
    std::optional<std::string> build_error;
    std::optional<WindowIcon> icon = WindowIcon{1, 1, pixel_};
    std::optional<std::string> tray_error;
    std::optional<TrayDefinition> tray;
    std::optional<std::filesystem::path> resources;
    std::expected<std::filesystem::path, std::string> executable =
        std::filesystem::path("/opt/velquor/bin/velquor");
    std::optional<int> exit_code;
    bool sandbox_off = false;

private:
    std::expected<void, std::string> window_request(const char* what, std::string_view label,
                                                    bool fail) {
        requests.push_back(std::string(what) + " " + std::string(label));
        auto found = windows.find(std::string(label));
        if (found == windows.end() || fail) {
            return std::unexpected(std::string(what) + " failed");
        }
        if (std::string_view(what) == "show") {
            found->second = true;
        } else if (std::string_view(what) == "hide") {
            found->second = false;
        }
        return {};
    }

    static constexpr std::uint8_t pixel_[4] = {0x25, 0x63, 0xEB, 0xFF};
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace velquor::testing
