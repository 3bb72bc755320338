// Port devices on Linux: COM<N> and LPT<N> as /dev/ttyS<N-1> and /dev/lp<N-1>, opened for
// writing only.
#include "platform/linux/device_file.hpp"
#include "platform/linux/port_device_path.hpp"
#include "support/file_contents.hpp"
#include "support/linux/pseudo_terminal.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace velquor::testing {
namespace {

// Every byte, one write after another as the device takes them.
bool write_whole(platform::PortDevice& device, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = device.write(bytes);
        if (!written || *written == 0) {
            return false;
        }
        bytes.remove_prefix(*written);
    }
    return true;
}

TEST(PortDevice, DevicePaths) {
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

TEST(PortDevice, DeviceFilesAreNeitherCreatedNorTruncated) {
    ScratchFolder dir;
    const auto missing = platform::open_device_file((dir.path() / "ttyS4").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ttyS4"));

    const auto existing = dir.path() / "lp0";
    std::ofstream(existing) << "0123456789";
    {
        auto device = platform::open_device_file(existing.string());
        ASSERT_TRUE(device) << device.error();
        ASSERT_TRUE(write_whole(**device, "ab"));
    }
    EXPECT_EQ(file_contents(existing), "ab23456789");
}

// A pseudo-terminal stands in for a serial port: the job must arrive byte for byte.
TEST(PortDevice, PseudoTerminalReceivesTheJobUnchanged) {
    PseudoTerminal terminal;
    std::string job;
    for (int round = 0; round < 256; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            job.push_back(static_cast<char>(byte ^ round));
        }
    }
    auto device = platform::open_device_file(terminal.device());
    ASSERT_TRUE(device) << device.error();
    // Far more than the terminal buffers, so the writer has to wait for the reader.
    std::string received;
    std::thread reader([&] { received = terminal.read(job.size()); });
    EXPECT_TRUE(write_whole(**device, job));
    device->reset();
    reader.join();
    EXPECT_TRUE(received == job) << received.size() << " of " << job.size() << " bytes";
}

} // namespace
} // namespace velquor::testing
