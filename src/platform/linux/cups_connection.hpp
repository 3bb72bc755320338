// A connection of our own to the CUPS server that the environment names (CUPS_SERVER, client.conf).
#pragma once

#include <cups/cups.h>

#include <memory>

namespace velquor::platform {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using CupsConnection = std::unique_ptr<http_t, HttpClose>;

// Null when the server cannot be reached.
CupsConnection connect_to_cups();

} // namespace velquor::platform
