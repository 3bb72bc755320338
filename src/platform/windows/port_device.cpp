#include "platform/port_device.hpp"

#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>

namespace velquor::platform {
namespace {

class PortHandle final : public PortDevice {
public:
    explicit PortHandle(HANDLE handle) : handle_(handle) {}
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;
    ~PortHandle() override { CloseHandle(handle_); }

    std::expected<std::size_t, std::string> write(std::string_view bytes) override {
        // One call takes at most a 32-bit count; the caller writes the rest.
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
        DWORD taken = 0;
        if (!WriteFile(handle_, bytes.data(), size, &taken, nullptr)) {
            return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
        }
        return taken;
    }

private:
    HANDLE handle_;
};

} // namespace

std::expected<std::unique_ptr<PortDevice>, std::string> open_port_device(std::string_view port) {
    const std::wstring path = L"\\\\.\\" + to_wide(port);
    // Write access only, shared with everyone, nothing created; no port set-up of any kind.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    }
    return std::make_unique<PortHandle>(handle);
}

} // namespace velquor::platform
