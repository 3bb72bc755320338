// Fuzzes reading the settings file at start-up: the input's bytes are put on disk in a scratch
// configuration folder (or, as its first byte picks, no file or a folder stands at the name) and
// loaded as the program loads them. No crash; the load gives exactly what the text reader makes
// of the bytes, or the defaults; and the file is left as it was.
#include "app/settings_file.hpp"
#include "core/settings_json.hpp"
#include "fuzz/fuzz_check.hpp"
#include "support/config_root.hpp"
#include "support/file_contents.hpp"
#include "support/scratch_folder.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using velquor::fuzz::check;
namespace fs = std::filesystem;

struct Scratch {
    velquor::testing::ScratchFolder folder;
    velquor::testing::ScopedConfigRoot config{folder.path()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    if (size < 1) {
        return 0;
    }
    const auto path = velquor::settings_path();
    check(path.has_value(), "the scratch folder resolves");
    std::error_code ignored;
    fs::remove_all(*path, ignored);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const int form = data[0] % 4;
    if (form == 1) {
        fs::create_directory(*path);
    } else if (form != 2) {
        std::ofstream(*path, std::ios::binary) << text;
    }

    const velquor::Settings loaded = velquor::load_settings();
    if (form == 1 || form == 2) {
        check(loaded == velquor::Settings{}, "no file gives the defaults");
        return 0;
    }
    const auto read = velquor::settings_from_text(text);
    check(loaded == (read ? *read : velquor::Settings{}), "the load agrees with the reader");
    check(velquor::testing::file_contents(*path) == text, "the file is left as it was");
    return 0;
}
