// Replacing a file's content in one step: the new content whole, or the old one untouched.
#include "platform/atomic_file.hpp"
#include "support/child_process.hpp"
#include "support/file_contents.hpp"
#include "support/scratch_folder.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <process.h>

#include <memory>
#include <random>
#include <set>
#include <string>

namespace velquor {
namespace {

const std::filesystem::path SAVING_CHILD = VELQUOR_SAVING_CHILD;

std::vector<std::filesystem::path> folder_content(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

TEST(WindowsAtomicFile, ReplacesTheContentByteForByte) {
    testing::ScratchFolder folder;
    const auto file = folder.path() / "settings.json";
    testing::write_whole_file(file, "old content that is longer than the new one");
    // Line ends and NUL bytes pass as they are: no text-mode translation.
    const std::string content = std::string("{\r\n\n\0}", 6) + testing::every_byte_value();

    const auto replaced = platform::replace_file(file, content);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_TRUE(testing::file_contents(file) == content);
    EXPECT_EQ(folder_content(folder.path()), std::vector<std::filesystem::path>{"settings.json"});

    ASSERT_TRUE(platform::replace_file(folder.path() / "new.json", "{}"));
    EXPECT_EQ(testing::file_contents(folder.path() / "new.json"), "{}");
}

TEST(WindowsAtomicFile, AFailedReplaceLeavesNothingBehind) {
    testing::ScratchFolder folder;
    // A folder in the file's place cannot be replaced: the move fails after the temporary file
    // was written.
    std::filesystem::create_directory(folder.path() / "settings.json");
    const auto over_folder = platform::replace_file(folder.path() / "settings.json", "{}");
    ASSERT_FALSE(over_folder);
    EXPECT_TRUE(over_folder.error().ends_with(" (os error 5)")) << over_folder.error();
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "settings.json"));
    EXPECT_EQ(folder_content(folder.path()), std::vector<std::filesystem::path>{"settings.json"});

    const auto no_folder =
        platform::replace_file(folder.path() / "missing" / "settings.json", "{}");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().ends_with(" (os error 3)")) << no_folder.error();
}

// A process of saving_child.cpp, and its process id once it has printed it. While the object
// lives its handle stays open, so the id is not given to another process even after it ended.
struct SavingChild {
    SavingChild(const std::vector<std::string>& args, const std::filesystem::path& output)
        : process(SAVING_CHILD, args, output), id(process.next_line().value_or("")) {
        if (id.ends_with('\r')) {
            id.pop_back(); // the C runtime writes its line ends as CR LF
        }
    }

    testing::ChildProcess process;
    std::string id;
};

TEST(WindowsAtomicFile, ReplaceRemovesWhatSavesCutShortByACrashLeftBehind) {
    testing::ScratchFolder folder;
    testing::ScratchFolder outputs;
    const auto file = folder.path() / "settings.json";
    std::vector<std::unique_ptr<SavingChild>> children;
    const auto start = [&](std::vector<std::string> args) -> SavingChild& {
        const auto output = outputs.path() / std::to_string(children.size());
        children.push_back(std::make_unique<SavingChild>(args, output));
        EXPECT_FALSE(children.back()->id.empty()) << "the child did not start";
        return *children.back();
    };

    // Saves ended at random moments, as a crash or a forced end cuts them short.
    std::mt19937 random(7);
    for (int kill = 0; kill < 8; ++kill) {
        SavingChild& saver = start({"save", file.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
        saver.process.request_termination();
        ASSERT_TRUE(saver.process.wait_for_exit(std::chrono::seconds(10)));
    }
    // Left by a process that has ended, and by an earlier process with this one's id.
    SavingChild& ended = start({"exit"});
    ASSERT_TRUE(ended.process.wait_for_exit(std::chrono::seconds(10)));
    const std::string own_id = std::to_string(_getpid());
    for (const auto& name :
         {".settings.json.tmp-" + ended.id + "-3", ".settings.json.tmp-" + own_id + "-999999"}) {
        testing::write_whole_file(folder.path() / name, "{\"port\":1");
    }
    // Not stale, or not ours: a save under way in a live process, and other names.
    const SavingChild& live = start({"wait"});
    const std::set<std::filesystem::path> kept = {
        ".settings.json.tmp-" + live.id + "-0", ".settings.json.tmp-x",
        ".settings.json.tmp-" + ended.id,       "settings.json.tmp-" + ended.id + "-1",
        ".other.json.tmp-" + ended.id + "-0",   "notes.txt"};
    for (const auto& name : kept) {
        testing::write_whole_file(folder.path() / name, "x");
    }

    ASSERT_TRUE(platform::replace_file(file, "{}"));
    std::set<std::filesystem::path> expected = kept;
    expected.insert("settings.json");
    const auto content = folder_content(folder.path());
    EXPECT_EQ(std::set<std::filesystem::path>(content.begin(), content.end()), expected);
    EXPECT_EQ(testing::file_contents(file), "{}");
}

} // namespace
} // namespace velquor
