#include "support/config_root.hpp"

#include "support/environment.hpp"

namespace velquor::testing {

// The XDG base-directory variable, which covers both the settings folder and the autostart entry.
struct ScopedConfigRoot::Redirect {
    ScopedEnv config_home;
};

ScopedConfigRoot::ScopedConfigRoot(const std::filesystem::path& root)
    : redirect_(new Redirect{{"XDG_CONFIG_HOME", root.string()}}) {}

ScopedConfigRoot::~ScopedConfigRoot() = default;

} // namespace velquor::testing
