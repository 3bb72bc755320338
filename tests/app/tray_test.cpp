// The tray: its menu, which clicks raise the control panel, "Quit"; closing windows only hides.
#include "app/tray.hpp"

#include "support/fake_desktop_app.hpp"

#include <gtest/gtest.h>

namespace velquor::testing {
namespace {

using Kind = TrayEvent::Kind;

TEST(Tray, IsBuiltWithTwoItemsTheDisplayNameAndTheWindowIcon) {
    auto shell = std::make_shared<FakeDesktopApp>();
    // Uses a fresh fake shell, which has an icon and no tray error set.
    ASSERT_TRUE(build_tray(shell));
    ASSERT_TRUE(shell->tray);
    EXPECT_EQ(shell->tray->tooltip, "Orvale");
    ASSERT_EQ(shell->tray->menu.size(), 2u);
    EXPECT_EQ(shell->tray->menu[0].id, "show");
    EXPECT_EQ(shell->tray->menu[0].text, "Open");
    EXPECT_EQ(shell->tray->menu[1].id, "quit");
    EXPECT_EQ(shell->tray->menu[1].text, "Quit");
    EXPECT_TRUE(shell->tray->menu[0].enabled && shell->tray->menu[1].enabled);
    // Equal data pointers show that the tray reuses the shell icon's pixel buffer instead of
    // copying it.
    EXPECT_EQ(shell->tray->icon.rgba.data(), shell->icon->rgba.data());

    // The registered handlers are the tray handlers.
    shell->tray->on_menu_event("quit");
    // Firing "quit" through the tray's stored handler sets the exit code, which shows build_tray
    // registered the tray menu handler.
    EXPECT_EQ(shell->exit_code, 0);
}

TEST(Tray, ErrorsEndTheConstruction) {
    auto without_icon = std::make_shared<FakeDesktopApp>();
    // Without an icon, construction fails before any tray is attached to the shell.
    without_icon->icon.reset();
    EXPECT_FALSE(build_tray(without_icon));
    EXPECT_FALSE(without_icon->tray);

    auto refused = std::make_shared<FakeDesktopApp>();
    refused->tray_error = "no tray";
    // The tray host's refusal comes back unchanged as the error.
    EXPECT_EQ(build_tray(refused), std::unexpected(std::string("no tray")));
}

TEST(Tray, OnlyALeftButtonReleaseRaisesTheControlPanel) {
    struct Case {
        TrayEvent event;
        bool raises;
    };
    const Case cases[] = {
        {{Kind::click, MouseButton::left, ButtonState::up}, true},
        {{Kind::click, MouseButton::left, ButtonState::down}, false},
        {{Kind::click, MouseButton::right, ButtonState::up}, false},
        {{Kind::click, MouseButton::middle, ButtonState::up}, false},
        {{Kind::double_click, MouseButton::left, ButtonState::up}, false},
    };
    // Each case gets a fresh shell with a hidden main window; only a left-button release shows it
    // and records the three raise requests.
    for (const Case& c : cases) {
        FakeDesktopApp shell;
        shell.windows["main"] = false;
        on_tray_icon_event(shell, c.event);
        // The kind is printed as a number on failure to tell the cases apart.
        EXPECT_EQ(shell.windows["main"], c.raises) << static_cast<int>(c.event.kind);
        EXPECT_EQ(shell.requests.size(), c.raises ? 3u : 0u);
    }
}

TEST(Tray, MenuItems) {
    FakeDesktopApp shell;
    shell.windows["main"] = false;
    // Ids match exactly, so an unknown id and the capitalised "Show" do nothing and request no
    // exit.
    on_tray_menu_event(shell, "unknown");
    on_tray_menu_event(shell, "Show");
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_FALSE(shell.exit_code);

    on_tray_menu_event(shell, "show");
    EXPECT_EQ(shell.requests,
              (std::vector<std::string>{"show main", "restore main", "focus main"}));
    EXPECT_FALSE(shell.exit_code);

    on_tray_menu_event(shell, "quit");
    EXPECT_EQ(shell.exit_code, 0);
}

TEST(Tray, RaisingTriesEveryStepEvenWhenOneFailsAndSkipsAMissingWindow) {
    FakeDesktopApp shell;
    // With no "main" entry in windows, raising sends no requests at all.
    raise_main_window(shell);
    EXPECT_TRUE(shell.requests.empty());

    shell.windows["main"] = false;
    // Show and restore fail, yet every request is still sent, so each step is tried on its own.
    shell.fail_show = true;
    shell.fail_restore = true;
    raise_main_window(shell);
    EXPECT_EQ(shell.requests,
              (std::vector<std::string>{"show main", "restore main", "focus main"}));
}

TEST(WindowEvents, EveryCloseRequestIsRefusedAndTheWindowHidden) {
    FakeDesktopApp shell;
    // The same handling applies to any window label, not only "main".
    for (const char* label : {"main", "manual", "anything"}) {
        shell.windows[label] = true;
        WindowEvent close(WindowEvent::Kind::close_requested);
        on_window_event(shell, label, close);
        EXPECT_TRUE(close.close_refused()) << label;
        EXPECT_FALSE(shell.windows[label]) << label;
    }
    // The close stays refused even when hiding fails, so the window is never closed.
    shell.fail_hide = true;
    WindowEvent close(WindowEvent::Kind::close_requested);
    on_window_event(shell, "main", close);
    EXPECT_TRUE(close.close_refused());

    // Other events are neither refused nor answered with any window request.
    WindowEvent other(WindowEvent::Kind::other);
    shell.requests.clear();
    on_window_event(shell, "main", other);
    EXPECT_FALSE(other.close_refused());
    EXPECT_TRUE(shell.requests.empty());
}

} // namespace
} // namespace velquor::testing
