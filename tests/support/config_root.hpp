// Points this process's per-user configuration root, where the settings folder and the
// launch-at-login entry live, at a folder of the test's own for as long as it lives. Tests that run
// at the same time each see their own root.
#pragma once

#include <filesystem>
#include <memory>

namespace velquor::testing {

class ScopedConfigRoot {
public:
    // The folder need not exist; the system's rules decide what a missing one means.
    explicit ScopedConfigRoot(const std::filesystem::path& root);
    ~ScopedConfigRoot();
    ScopedConfigRoot(const ScopedConfigRoot&) = delete;
    ScopedConfigRoot& operator=(const ScopedConfigRoot&) = delete;

private:
    struct Redirect;
    std::unique_ptr<Redirect> redirect_;
};

} // namespace velquor::testing
