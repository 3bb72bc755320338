/*
 * Joins the user's config root with autostart; a root that cannot be found passes its error
 * through unchanged.
 */
#include "platform/autostart_folder.hpp"

#include "platform/user_folders.hpp"

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> autostart_folder() {
    auto root = user_config_root();
    if (!root) {
        return root;
    }
    return *root / "autostart";
}

} // namespace velquor::platform
