// The shared handle of one running print server; the listener closes when the last copy goes.
#pragma once

#include <memory>

namespace velquor {

class PrintServer {
public:
    virtual ~PrintServer() = default;
    // Queues the stop message behind the requests already waiting; returns at once.
    virtual void unblock() = 0;
    // Unblocks, then waits until the requests queued before the stop are answered, the request
    // thread has let go of everything, the listener is closed and every connection is gone.
    virtual void stop() = 0;
};

using ServerHandle = std::shared_ptr<PrintServer>;

} // namespace velquor
