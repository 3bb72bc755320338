#include "app/settings_file.hpp"

#include "core/identity.hpp"
#include "core/settings_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"
#include "platform/user_folders.hpp"

#include <cerrno>
#include <fstream>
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

SettingsFileRead read_settings_file() {
    SettingsFileRead read;
    auto path = settings_path();
    if (!path) {
        return read;
    }
    read.path = std::move(*path);
    const auto damaged = [&read](std::string damage) {
        read.damage = std::move(damage);
        return read;
    };
    std::error_code error;
    const auto status = std::filesystem::status(read.path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return read; // the first start: no file yet
    }
    if (error) {
        return damaged(platform::os_error_text(error.value()));
    }
    // Only a regular file is read: a folder or a pipe at that name would fail or block.
    if (status.type() != std::filesystem::file_type::regular) {
        return damaged("it is not a regular file");
    }
    // One byte more than the limit is read, to tell a file at the limit from a larger one.
    std::string text(SETTINGS_FILE_LIMIT + 1, '\0');
    try {
        std::ifstream in(read.path, std::ios::binary);
        if (!in) {
            return damaged(platform::os_error_text(errno));
        }
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) {
            return damaged("the file cannot be read");
        }
        text.resize(static_cast<std::size_t>(in.gcount()));
    } catch (const std::ios_base::failure&) {
        // The stream reports a read error by throwing.
        return damaged("the file cannot be read");
    }
    if (text.size() > SETTINGS_FILE_LIMIT) {
        return damaged("the file is larger than " + std::to_string(SETTINGS_FILE_LIMIT) + " bytes");
    }
    // The reader refuses every byte sequence that is not UTF-8, so no separate check is needed.
    auto settings = settings_from_text(text);
    if (!settings) {
        return damaged(std::move(settings.error()));
    }
    read.settings = *settings;
    return read;
}

Settings load_settings() {
    return read_settings_file().settings;
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     std::string_view text) {
    if (auto replaced = platform::replace_file(path, text); !replaced) {
        return std::unexpected("failed to save settings: " + replaced.error());
    }
    return {};
}

} // namespace velquor
