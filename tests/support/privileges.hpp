// Whether the tests run with the rights of the system's superuser, whom file permissions do not
// bind, and giving those rights up.
#pragma once

namespace velquor::testing {

bool running_as_superuser();

// Goes on as an ordinary user (nobody); true when that worked or there was nothing to give up.
// For a child of the test only: there is no way back.
bool give_up_superuser();

} // namespace velquor::testing
