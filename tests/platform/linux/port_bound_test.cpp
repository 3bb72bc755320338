// Port jobs that stop half-way: a device that does not open, or stops taking bytes, fails within
// the time bound, and the late open or write never reports anything.
#include "platform/linux/device_file.hpp"
#include "printer/port_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace velquor {
namespace {

// Stands for the device a test opened; tells when it is closed and what was written to it.
class WatchedDevice final : public platform::PortDevice {
public:
    WatchedDevice(std::unique_ptr<platform::PortDevice> inner, std::promise<std::size_t> closed)
        : inner_(std::move(inner)), closed_(std::move(closed)) {}
    ~WatchedDevice() override { closed_.set_value(written_); }

    std::expected<std::size_t, std::string> write(std::string_view bytes) override {
        std::expected<std::size_t, std::string> taken = bytes.size();
        if (inner_) {
            taken = inner_->write(bytes);
        }
        written_ += taken.value_or(0);
        return taken;
    }

private:
    std::unique_ptr<platform::PortDevice> inner_;
    std::promise<std::size_t> closed_;
    std::size_t written_ = 0;
};

TEST(PortOutput, DeviceThatStopsTakingBytesFailsWithinTheBound) {
    using namespace std::chrono_literals;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_path = ptsname(master);
    std::promise<std::size_t> closed;
    auto written = closed.get_future();
    const PortOpener open = [&](std::string_view) {
        auto device = platform::open_device_file(slave_path);
        return device ? std::expected<std::unique_ptr<platform::PortDevice>, std::string>(
                            std::make_unique<WatchedDevice>(std::move(*device), std::move(closed)))
                      : std::unexpected(device.error());
    };
    // Nobody reads the other end: the terminal's buffer fills and the write waits.
    const std::string job(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    const auto result = print_to_port("COM7", job, 200ms, open);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to write to port COM7: timed out after 200 ms");
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);

    // Once the device takes the bytes, the write under way ends and the device is closed.
    std::thread reader([&] {
        char buffer[4096];
        pollfd ready{master, POLLIN, 0};
        while (poll(&ready, 1, 200) > 0 && read(master, buffer, sizeof buffer) > 0) {
        }
    });
    ASSERT_EQ(written.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(written.get(), job.size());
    reader.join();
    close(master);
}

TEST(PortOutput, DeviceThatDoesNotOpenFailsWithinTheBoundAndIsNeverWritten) {
    using namespace std::chrono_literals;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::promise<std::size_t> closed;
    auto written = closed.get_future();
    const PortOpener open =
        [&, released](
            std::string_view) -> std::expected<std::unique_ptr<platform::PortDevice>, std::string> {
        released.wait();
        return std::make_unique<WatchedDevice>(nullptr, std::move(closed));
    };
    const auto result = print_to_port("LPT2", "\x1b@", 200ms, open);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to open port LPT2: timed out after 200 ms");
    release->set_value();
    ASSERT_EQ(written.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(written.get(), 0u);
}

} // namespace
} // namespace velquor
