#include "autostart_folder.hpp"

#include "user_folders.hpp"

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> autostart_folder() {
    auto root = user_config_root();
    if (!root) {
        return root;
    }
    return *root / "autostart";
}

} // namespace velquor::platform
