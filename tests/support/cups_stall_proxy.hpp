// A proxy on a socket of its own between the spooler's clients and a private cupsd, which reads
// the IPP requests going by and, once armed, runs an action (stopping cupsd, say) the moment the
// traffic reaches a chosen point, before the bytes that reach it are passed on.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velquor::testing {

enum class StallPoint {
    create_job,   // a Create-Job request
    mid_document, // a Send-Document request, once the given count of its bytes has gone by
    document_end, // the last chunk of a Send-Document request, which ends the document
    release_job,  // a Release-Job request
};

class CupsStallProxy {
public:
    // Listens on `socket_path` and passes each connection on to `upstream_socket`.
    CupsStallProxy(std::string upstream_socket, std::filesystem::path socket_path);
    ~CupsStallProxy();
    CupsStallProxy(const CupsStallProxy&) = delete;
    CupsStallProxy& operator=(const CupsStallProxy&) = delete;

    // The CUPS_SERVER value that reaches cupsd through the proxy.
    const std::string& server() const;

    // Runs `action` once, on the proxy's thread, when the traffic next reaches `point`;
    // `after_bytes` is the count of document bytes for mid_document.
    void arm(StallPoint point, std::function<void()> action, std::size_t after_bytes = 0);
    // Whether the armed action has run, waiting at most `within` for it.
    bool wait_fired(std::chrono::milliseconds within);
    // How many requests have gone by that reach `point` (mid_document: that send a document).
    std::size_t times_reached(StallPoint point) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velquor::testing
