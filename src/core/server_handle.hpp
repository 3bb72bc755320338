// The shared handle of one running print server; the listener closes when the last copy goes.
#pragma once

#include <memory>

namespace velquor {

class PrintServer {
public:
    virtual ~PrintServer() = default;
    // Queues the stop message behind the requests already waiting; returns at once.
    virtual void unblock() = 0;
};

using ServerHandle = std::shared_ptr<PrintServer>;

} // namespace velquor
