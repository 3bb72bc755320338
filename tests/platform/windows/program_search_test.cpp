// Where the printer list looks for powershell.exe: this test program's folder holds none, so the
// system folders and PATH decide, and never the current folder.
#include "printer/printer_list.hpp"
#include "support/environment.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

const std::filesystem::path STAND_IN = VELQUOR_STAND_IN_POWERSHELL;

void plant_stand_in(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(STAND_IN, folder / "powershell.exe");
}

class ProgramSearch : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::current_path(started_in_); }

    const std::filesystem::path started_in_ = std::filesystem::current_path();
    testing::ScratchFolder scratch_;
};

TEST_F(ProgramSearch, FindsTheProgramInAFolderOfPath) {
    const auto on_path = scratch_.path() / "tools";
    plant_stand_in(on_path);
    testing::ScopedEnv path("PATH", "C:\\missing;" + on_path.string());

    const auto names = list_printers();
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(names->back(), "from: " + (on_path / "powershell.exe").string());
}

TEST_F(ProgramSearch, NeverRunsAProgramOfTheCurrentFolder) {
    // Planted in the current folder and in folders that PATH names relative to it.
    const auto current = scratch_.path() / "current";
    plant_stand_in(current);
    plant_stand_in(current / "relative");
    const auto empty = scratch_.path() / "empty";
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(current);
    testing::ScopedEnv path("PATH", ".;relative;;" + empty.string());

    EXPECT_EQ(list_printers(),
              std::unexpected(std::string("failed to run powershell: program not found")));
}

} // namespace
} // namespace velquor
