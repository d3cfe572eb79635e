#pragma once

// What the files of TDbConnection's members share: DbConnection.cpp, and DbConnection_Turns.cpp
// for the client statements' turns and stopping the process's statements. Not for use outside
// them.

#include <atomic>

namespace db_connection {

// Set by StopDatabaseStatements, cleared by ResumeDatabaseStatements: every statement that would
// run, and every wait for a client statement's turn, is refused with ServerStoppingText.
inline std::atomic<bool> statementsStopped{false};

} // namespace db_connection
