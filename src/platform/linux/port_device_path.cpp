#include "platform/linux/port_device_path.hpp"

namespace velquor::platform {

std::optional<std::string> port_device_path(std::string_view port) {
    const bool serial = (port[0] | 0x20) == 'c';
    // N - 1 in decimal on the digit string itself, so no port number is too long to map.
    std::string number(port.substr(3));
    number.erase(0, number.find_first_not_of('0'));
    if (number.empty()) {
        return std::nullopt;
    }
    auto digit = number.end() - 1;
    while (*digit == '0') {
        *digit-- = '9';
    }
    --*digit;
    if (number.size() > 1 && number.front() == '0') {
        number.erase(0, 1);
    }
    return (serial ? "/dev/ttyS" : "/dev/lp") + number;
}

} // namespace velquor::platform
