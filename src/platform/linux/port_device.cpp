/*
 * Opens a Linux port device as a write-only file and wraps its descriptor in a PortDevice that
 * closes it when destroyed. A port name is first mapped to its device path, so COM1 opens
 * /dev/ttyS0.
 */
#include "platform/linux/device_file.hpp"
#include "platform/linux/port_device_path.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velquor::platform {
namespace {

class DeviceFile final : public PortDevice {
public:
    explicit DeviceFile(int fd) : fd_(fd) {}
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;
    ~DeviceFile() override { ::close(fd_); }

    std::expected<std::size_t, std::string> write(std::string_view bytes) override {
        for (;;) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n >= 0) {
                // A short write is returned as it is: the count may be below bytes.size(), and
                // nothing more is sent here.
                return static_cast<std::size_t>(n);
            }
            // A signal that arrives before any byte went out is no failure of the device.
            if (errno != EINTR) {
                return std::unexpected(os_error_text(errno));
            }
        }
    }

private:
    int fd_;
};

} // namespace

std::expected<std::unique_ptr<PortDevice>, std::string> open_device_file(const std::string& path) {
    int fd;
    // Retried while a signal interrupts the open; O_NOCTTY keeps a serial device from becoming the
    // controlling terminal.
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(os_error_text(errno));
    }
    return std::make_unique<DeviceFile>(fd);
}

std::expected<std::unique_ptr<PortDevice>, std::string> open_port_device(std::string_view port) {
    const auto path = port_device_path(port);
    if (!path) {
        // COM0 and LPT0 map to no device and are reported with ENOENT's text, as a missing file
        // would be.
        return std::unexpected(os_error_text(ENOENT));
    }
    return open_device_file(*path);
}

} // namespace velquor::platform
