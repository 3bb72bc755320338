#include "cups_connection.hpp"

namespace velquor::platform {

CupsConnection connect_to_cups() {
    // Each call owns its connection: calls on several threads never share one, and nothing stays
    // open after the call.
    constexpr int connect_timeout_ms = 30000;
    return CupsConnection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                       cupsEncryption(), 1, connect_timeout_ms, nullptr));
}

} // namespace velquor::platform
