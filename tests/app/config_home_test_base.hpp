// Each test gets a configuration root of its own; folder() is the program's settings folder
// inside it.
#pragma once

#include "support/config_root.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace velquor::testing {

class ConfigHomeTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return root_ / "com.velquor.desktop"; }

    ScratchFolder scratch_;
    const std::filesystem::path& root_ = scratch_.path();
    ScopedConfigRoot config_root_{root_};
};

} // namespace velquor::testing
