// The bounds a connection works within, so that no client can hold the service or its memory.
#pragma once

#include <chrono>
#include <cstddef>

namespace velquor {

struct ServerLimits {
    // From the start of waiting for a request until its whole head has arrived; an idle
    // persistent connection is closed when it runs out.
    std::chrono::milliseconds head_timeout{30'000};
    // For the whole body, counted from the end of the head.
    std::chrono::milliseconds body_timeout{60'000};
    // For writing one answer to a peer that does not read.
    std::chrono::milliseconds write_timeout{30'000};
    // How long a closing connection still drains what the peer sends, so that the peer can
    // read the last answer before the socket goes.
    std::chrono::milliseconds linger{2'000};
    // Request line and headers together.
    std::size_t head_bytes = 64 * 1024;
    // A body is read whole into memory; a longer one is refused before it is read.
    std::size_t body_bytes = 64 * 1024 * 1024;
};

} // namespace velquor
