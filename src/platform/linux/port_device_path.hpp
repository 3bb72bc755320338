// Where a port name's device lives on Linux: COM<N> is /dev/ttyS<N-1>, LPT<N> is /dev/lp<N-1>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform {

// `port` is a port name without trailing colons (LPT or COM in any case, then digits). None for
// COM0 and LPT0, which have no device.
std::optional<std::string> port_device_path(std::string_view port);

} // namespace velquor::platform
