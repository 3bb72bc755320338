#include "platform/linux/device_file.hpp"
#include "platform/linux/port_device_path.hpp"
#include "printer/port_output.hpp"
#include "printer/raw_print.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace velquor {
namespace {

// Answers each write with the next scripted result and records how many bytes each was offered.
class FakeDevice final : public platform::PortDevice {
public:
    explicit FakeDevice(std::vector<std::expected<std::size_t, std::string>> answers)
        : answers_(std::move(answers)) {}
    std::vector<std::size_t> offered;

    std::expected<std::size_t, std::string> write(std::string_view bytes) override {
        offered.push_back(bytes.size());
        return answers_.at(offered.size() - 1);
    }

private:
    std::vector<std::expected<std::size_t, std::string>> answers_;
};

TEST(PortOutput, WriteLoop) {
    using Answers = std::vector<std::expected<std::size_t, std::string>>;
    const std::unexpected<std::string> io_error("Input/output error (os error 5)");
    const struct {
        std::string job;
        Answers answers;
        std::string error;
        std::vector<std::size_t> offered;
    } cases[] = {
        {"abcdef", {6}, "", {6}},
        {"abcdef", {2, 1, 3}, "", {6, 4, 3}},
        {"abcdef", {2, 0}, "failed to write to port COM1: failed to write whole buffer", {6, 4}},
        {"abcdef",
         {3, io_error},
         "failed to write to port COM1: Input/output error (os error 5)",
         {6, 3}},
        // The first write goes out even for an empty job, and taking nothing is an error.
        {"", {0}, "failed to write to port COM1: failed to write whole buffer", {0}},
    };
    for (const auto& c : cases) {
        FakeDevice device(c.answers);
        const auto result = write_to_port(device, "COM1", c.job);
        EXPECT_EQ(result ? "" : result.error(), c.error);
        EXPECT_EQ(device.offered, c.offered);
    }
}

TEST(PortOutput, DevicePaths) {
    const struct {
        std::string_view port;
        std::optional<std::string> path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM3", "/dev/ttyS2"},
        {"com10", "/dev/ttyS9"},
        {"COM100", "/dev/ttyS99"},
        {"COM007", "/dev/ttyS6"},
        {"LPT1", "/dev/lp0"},
        {"lpt2", "/dev/lp1"},
        {"COM123456789012345678901234567890", "/dev/ttyS123456789012345678901234567889"},
        {"COM0", std::nullopt},
        {"LPT000", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::port_device_path(c.port), c.path) << c.port;
    }
}

TEST(PortOutput, MissingPortsGiveTheOpenErrorOfAMissingFile) {
    const struct {
        std::string_view printer;
        std::string error;
    } cases[] = {
        {"COM0", "failed to open port COM0: No such file or directory (os error 2)"},
        {"lpt0::", "failed to open port lpt0: No such file or directory (os error 2)"},
        {"LPT99:", "failed to open port LPT99: No such file or directory (os error 2)"},
        {"com98765432109876543210", "failed to open port com98765432109876543210: No such file "
                                    "or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        const auto result = print_raw(c.printer, "\x1b@");
        ASSERT_FALSE(result) << c.printer;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(PortOutput, DeviceFilesAreNeitherCreatedNorTruncated) {
    char dir_template[] = "/tmp/velquor-port-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::filesystem::path dir = dir_template;

    const auto missing = platform::open_device_file((dir / "ttyS4").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(dir / "ttyS4"));

    const auto existing = dir / "lp0";
    std::ofstream(existing) << "0123456789";
    {
        auto device = platform::open_device_file(existing.string());
        ASSERT_TRUE(device) << device.error();
        ASSERT_TRUE(write_to_port(**device, "LPT1", "ab"));
    }
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ab23456789");
    std::filesystem::remove_all(dir);
}

// A pseudo-terminal stands in for a serial port: the job must arrive byte for byte.
TEST(PortOutput, PseudoTerminalReceivesTheJobUnchanged) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_path = ptsname(master);
    // The port's own configuration, which the printer leaves alone: raw, no output processing.
    const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);

    std::string job;
    for (int round = 0; round < 256; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            job.push_back(static_cast<char>(byte ^ round));
        }
    }
    auto device = platform::open_device_file(slave_path);
    ASSERT_TRUE(device) << device.error();
    // Far more than the terminal buffers, so the writer has to wait for the reader.
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        pollfd ready{master, POLLIN, 0};
        while (received.size() < job.size() && poll(&ready, 1, 10000) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(write_to_port(**device, "COM7", job));
    device->reset();
    reader.join();
    EXPECT_TRUE(received == job) << received.size() << " of " << job.size() << " bytes";
    close(slave);
    close(master);
}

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
