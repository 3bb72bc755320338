// The shared handle of one running print server; the listener closes when the last copy goes.
#pragma once

#include <memory>

namespace velquor {

class PrintServer;
using ServerHandle = std::shared_ptr<PrintServer>;

} // namespace velquor
