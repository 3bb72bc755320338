// The bounds a connection works within, so that no client can hold the service or its memory.
#pragma once

#include "fetch/logo_download.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace velquor {

// Open files kept free for everything that is not a connection: the program's own files and
// libraries, the spooler and port devices, the busy answers beyond the bound.
inline constexpr std::size_t FILES_BESIDE_CONNECTIONS = 256;
// More connections than this only cost memory; a shop's pages need a handful.
inline constexpr std::size_t MAX_CONNECTIONS = 1024;

// The connection bound that fits under an open-file limit.
constexpr std::size_t connection_bound(std::size_t open_file_limit) {
    const std::size_t fits = open_file_limit > 2 * FILES_BESIDE_CONNECTIONS
                                 ? open_file_limit - FILES_BESIDE_CONNECTIONS
                                 : open_file_limit / 2;
    return std::clamp<std::size_t>(fits, 1, MAX_CONNECTIONS);
}

// What a client is told, with 503, when one of the bounds leaves no room for its request.
inline constexpr std::string_view TOO_MANY_CONNECTIONS = "server is busy: too many connections";
inline constexpr std::string_view TOO_MANY_BYTES = "server is busy: too many request bytes waiting";
inline constexpr std::string_view TOO_MANY_DECODES = "server is busy: too many logos to decode";
// What a request whose head was read gets when its server stops before it could be handled.
inline constexpr std::string_view RESTARTING = "server is restarting: nothing was printed";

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
    // What all requests together hold: bodies, downloaded logos, decoded pixels, and built jobs
    // until the printer output lets go of them.
    std::size_t held_bytes = 256 * 1024 * 1024;
    // Open connections, each logo download counting as one more; when all are taken, the
    // connection idle longest makes room. start_server sets it from the open-file limit.
    std::size_t connections = MAX_CONNECTIONS;
    // Connections beyond the bound that still get their busy answer; any more are closed at once.
    std::size_t busy_answers = 64;
    // A logo download runs beside its connection, before the request joins the queue.
    DownloadLimits logo_download;
    // Logos decoded and rastered at once, also beside their connections; the others wait.
    std::size_t decodes_at_once = 2;
    // How long a logo waits for its turn to be decoded.
    std::chrono::milliseconds decode_wait{30'000};
};

} // namespace velquor
