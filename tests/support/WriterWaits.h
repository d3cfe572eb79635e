#pragma once

#include "db/DbEngine.h"

namespace vhtest {

// Waits until a writer of the database waits for another's lock: on the file engine one in the
// process's write queue of the file, on the server engine a lock of a session of the database not
// granted yet (looked at from a connection of its own). True when one came within the time; so
// that a test holding a lock lets go of it only once the other writer has run into it.
bool WaitUntilAWriterWaits(const TDbParams &params, int timeoutMs = 30000);

} // namespace vhtest
