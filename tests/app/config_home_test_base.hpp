// Each test gets a configuration root of its own through XDG_CONFIG_HOME; folder() is the
// program's settings folder inside it.
#pragma once

#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace velquor::testing {

class ConfigHomeTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return root_ / "com.velquor.desktop"; }

    ScratchFolder scratch_;
    const std::filesystem::path& root_ = scratch_.path();
    ScopedEnv config_home_{"XDG_CONFIG_HOME", root_.string()};
};

} // namespace velquor::testing
