#include "support/config_root.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velquor::testing {
namespace {

constexpr wchar_t EXPLORER_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
constexpr wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A test that cannot have a root of its own would share the prefix's with the others: it stops.
void require(LSTATUS status, const char* step) {
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "configuration root for the test: %s failed with code %ld\n", step,
                     static_cast<long>(status));
        std::abort();
    }
}

HKEY create_volatile_key(HKEY parent, const std::wstring& path) {
    HKEY key = nullptr;
    require(RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            "RegCreateKeyExW");
    return key;
}

} // namespace

// The roaming folder comes from the current user's "User Shell Folders" key, which wine's shell
// reads through the process's HKEY_CURRENT_USER on every call. RegOverridePredefKey points that
// handle, for this process alone, at a volatile key of the test's own holding the folder and an
// empty Run key; the prefix's registry, shared by every test, stays as it is.
struct ScopedConfigRoot::Redirect {
    static inline Redirect* innermost = nullptr;

    Redirect* outer = nullptr; // the redirect this one stands in for, none for the real key
    std::wstring name;         // of the test's key, under what HKEY_CURRENT_USER was before
    HKEY key = nullptr;
};

ScopedConfigRoot::ScopedConfigRoot(const std::filesystem::path& root) : redirect_(new Redirect) {
    static unsigned counter = 0;
    redirect_->outer = Redirect::innermost;
    redirect_->name = L"Software\\Velquor tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter++);
    // What a test that crashed under the same process id left there.
    RegDeleteTreeW(HKEY_CURRENT_USER, redirect_->name.c_str());
    redirect_->key = create_volatile_key(HKEY_CURRENT_USER, redirect_->name);

    const std::wstring folder = root.native();
    for (const wchar_t* name : {L"User Shell Folders", L"Shell Folders"}) {
        const HKEY folders = create_volatile_key(redirect_->key, EXPLORER_KEY + std::wstring(name));
        require(RegSetValueExW(folders, L"AppData", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(folder.c_str()),
                               static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
                "RegSetValueExW");
        RegCloseKey(folders);
    }
    RegCloseKey(create_volatile_key(redirect_->key, RUN_KEY));

    require(RegOverridePredefKey(HKEY_CURRENT_USER, redirect_->key), "RegOverridePredefKey");
    Redirect::innermost = redirect_.get();
}

ScopedConfigRoot::~ScopedConfigRoot() {
    Redirect::innermost = redirect_->outer;
    RegOverridePredefKey(HKEY_CURRENT_USER, redirect_->outer ? redirect_->outer->key : nullptr);
    RegCloseKey(redirect_->key);
    RegDeleteTreeW(HKEY_CURRENT_USER, redirect_->name.c_str());
}

} // namespace velquor::testing
