// Stop signals sent to this very process, for tests of how it takes them.
#pragma once

namespace velquor::testing {

void send_terminate_to_self(); // SIGTERM
void send_interrupt_to_self(); // SIGINT

} // namespace velquor::testing
