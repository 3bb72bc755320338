#include "printer/port_output.hpp"

namespace velquor {
namespace {

std::string write_failed(std::string_view port, std::string_view cause) {
    return "failed to write to port " + std::string(port) + ": " + std::string(cause);
}

} // namespace

std::expected<void, std::string> write_to_port(platform::PortDevice& device, std::string_view port,
                                               std::string_view job) {
    std::string_view rest = job;
    do {
        const auto taken = device.write(rest);
        if (!taken) {
            return std::unexpected(write_failed(port, taken.error()));
        }
        if (*taken == 0) {
            return std::unexpected(write_failed(port, "failed to write whole buffer"));
        }
        rest.remove_prefix(*taken);
    } while (!rest.empty());
    return {};
}

std::expected<void, std::string> print_to_port(std::string_view port, std::string_view job) {
    const auto device = platform::open_port_device(port);
    if (!device) {
        return std::unexpected("failed to open port " + std::string(port) + ": " + device.error());
    }
    return write_to_port(**device, port, job);
}

} // namespace velquor
