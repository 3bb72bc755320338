#include "app/settings_file.hpp"

#include "core/identity.hpp"
#include "core/settings_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"
#include "platform/user_folders.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace velquor {

std::expected<std::filesystem::path, std::string> settings_path() {
    auto root = platform::user_config_root();
    if (!root) {
        return std::unexpected("failed to resolve config directory: " + root.error());
    }
    const std::filesystem::path folder = *root / std::string(APP_IDENTIFIER);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected("failed to create config directory: " +
                               platform::os_error_text(error));
    }
    return folder / SETTINGS_FILE_NAME;
}

Settings load_settings() {
    const auto path = settings_path();
    if (!path) {
        return Settings{};
    }
    // Only a regular file is read: a folder or a pipe at that name would fail or block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) {
        return Settings{};
    }
    std::string text;
    try {
        std::ifstream in(*path, std::ios::binary);
        if (!in) {
            return Settings{};
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The stream reports a read error by throwing.
        return Settings{};
    }
    // The reader refuses every byte sequence that is not UTF-8, so no separate check is needed.
    auto settings = settings_from_text(text);
    return settings ? *settings : Settings{};
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     std::string_view text) {
    if (auto replaced = platform::replace_file(path, text); !replaced) {
        return std::unexpected("failed to save settings: " + replaced.error());
    }
    return {};
}

} // namespace velquor
