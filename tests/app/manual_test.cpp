// The manual window and the search for README.md.
#include "app/commands.hpp"

#include "support/fake_desktop_app.hpp"
#include "support/privileges.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace velquor::testing {
namespace {

void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ManualWindow, IsBuiltOnceThenShownAndFocused) {
    FakeDesktopApp shell;
    ASSERT_TRUE(open_manual(shell));
    ASSERT_EQ(shell.built.size(), 1u);
    const WindowDefinition& manual = shell.built[0];
    EXPECT_EQ(manual.label, "manual");
    EXPECT_EQ(manual.page, "manual.html");
    EXPECT_EQ(manual.title, "Orvale \xE2\x80\x94 Manual");
    EXPECT_EQ(std::tie(manual.width, manual.height, manual.min_width, manual.min_height),
              std::make_tuple(800, 680, 520, 400));
    EXPECT_TRUE(manual.centered);

    shell.windows["manual"] = false; // closed, that is hidden
    shell.requests.clear();
    shell.fail_show = true;
    EXPECT_TRUE(open_manual(shell));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"show manual", "focus manual"}));
    EXPECT_EQ(shell.built.size(), 1u);
}

TEST(ManualWindow, BuildFailureIsReturned) {
    FakeDesktopApp shell;
    shell.build_error = "no display";
    EXPECT_EQ(open_manual(shell), std::unexpected(std::string("no display")));
}

class Readme : public ::testing::Test {
protected:
    Readme() {
        shell.resources = root() / "prefix/share/velquor";
        shell.executable = root() / "tree/build/release/apps/velquor";
    }
    std::filesystem::path root() const { return scratch.path(); }

    ScratchFolder scratch;
    FakeDesktopApp shell;
};

TEST_F(Readme, CandidatesAreTriedInOrder) {
    const std::filesystem::path first = root() / "prefix/share/velquor/README.md";
    const std::filesystem::path second = root() / "prefix/share/velquor/_up_/README.md";
    const std::filesystem::path third = root() / "tree/build/release/apps/README.md";
    const std::filesystem::path fourth = root() / "tree/README.md";

    EXPECT_EQ(get_readme(shell), std::unexpected(std::string("README.md not found")));
    write(fourth, "fourth\r\n");
    EXPECT_EQ(get_readme(shell), "fourth\r\n");
    write(third, "third");
    EXPECT_EQ(get_readme(shell), "third");
    write(second, "second");
    EXPECT_EQ(get_readme(shell), "second");
    write(first, "\xff not UTF-8");
    EXPECT_EQ(get_readme(shell), "second");
    write(first, "");
    EXPECT_EQ(get_readme(shell), "");
}

TEST_F(Readme, UnreadableCandidatesAndMissingBasesAreSkipped) {
    std::filesystem::create_directories(root() / "prefix/share/velquor/README.md"); // a folder
    write(root() / "tree/README.md", "# Manual");
    EXPECT_EQ(get_readme(shell), "# Manual");

    shell.resources.reset();
    EXPECT_EQ(get_readme(shell), "# Manual");

    shell.executable = std::unexpected(std::string("no path"));
    EXPECT_EQ(get_readme(shell), std::unexpected(std::string("README.md not found")));

    // Too few ancestors for the fourth candidate: only the executable's folder is tried.
    shell.executable = std::filesystem::path("/velquor");
    EXPECT_EQ(get_readme(shell), std::unexpected(std::string("README.md not found")));
}

// The permissions that keep a file from being opened are Linux's; the Windows build has only the
// read-only attribute.
#ifndef _WIN32
// A README.md that cannot be opened is skipped, not read as an empty manual. Root reads any
// file, so the check runs in a child that has given up root.
TEST_F(Readme, FileThatCannotBeOpenedIsSkipped) {
    const std::filesystem::path first = root() / "prefix/share/velquor/README.md";
    write(first, "secret");
    write(root() / "tree/build/release/apps/README.md", "# Manual");
    std::filesystem::permissions(first, std::filesystem::perms::none);
    for (auto folder = first.parent_path(); folder != root().parent_path();
         folder = folder.parent_path()) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_all);
    }
    EXPECT_EXIT(
        {
            if (!give_up_superuser()) {
                std::_Exit(2);
            }
            std::_Exit(get_readme(shell) == "# Manual" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace velquor::testing
