#include "app/damaged_settings.hpp"

#include "app/settings_file.hpp"
#include "core/print_log.hpp"
#include "platform/rename_if_free.hpp"

namespace velquor {

namespace {

// Far more copies than anyone keeps; past it the file is left where it is.
constexpr int MAX_DAMAGED_COPIES = 1000;

} // namespace

std::expected<std::filesystem::path, std::string>
keep_damaged_settings(const std::filesystem::path& path) {
    const std::string base = path.filename().string() + ".damaged";
    for (int copy = 1; copy <= MAX_DAMAGED_COPIES; ++copy) {
        const std::filesystem::path target =
            path.parent_path() / (copy == 1 ? base : base + "-" + std::to_string(copy));
        auto renamed = platform::rename_if_free(path, target);
        if (!renamed) {
            return std::unexpected(std::move(renamed.error()));
        }
        if (*renamed) {
            return target;
        }
    }
    return std::unexpected("every name up to " + base + "-" + std::to_string(MAX_DAMAGED_COPIES) +
                           " is taken");
}

Settings load_settings_at_start(ShellHandle& shell) {
    SettingsFileRead read = read_settings_file();
    if (read.damage) {
        std::string message =
            "Settings could not be read (" + *read.damage + "); using the default settings. ";
        if (auto kept = keep_damaged_settings(read.path)) {
            message += "The unreadable file was kept as " + kept->string();
        } else {
            message += "The unreadable file could not be moved aside (" + kept.error() +
                       "), so saving settings will replace it";
        }
        push_log(shell, false, "-", message);
    }
    return read.settings;
}

} // namespace velquor
