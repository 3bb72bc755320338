// A fresh folder under the system's temporary folder, removed with everything in it at the end,
// and an environment variable set for the length of a test.
#pragma once

#include "support/environment.hpp"

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace velquor::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        // A random name, taken only if nobody has it: test processes running at the same time
        // never share a folder.
        std::random_device random;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("velquor-" + std::to_string(random()) + "-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(environment_variable(name_)) {
        set_environment_variable(name_, value);
    }
    ~ScopedEnv() { set_environment_variable(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace velquor::testing
