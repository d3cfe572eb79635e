#pragma once

// What the files of TDbConnection's members share: DbConnection.cpp, and DbConnection_Turns.cpp
// for the client statements' turns and stopping the process's statements. Not for use outside
// them.

#include <QtGlobal>

#include <atomic>

namespace db_connection {

// Set by StopDatabaseStatements, cleared by ResumeDatabaseStatements: every statement that would
// run, and every wait for a client statement's turn, is refused with ServerStoppingText.
inline std::atomic<bool> statementsStopped{false};

// The clock of client statements' time (SetClientStatementClock), in nanoseconds.
qint64 ClientStatementClockNs();
// The client statement limit changed (SetClientStatementLimitMs): the turns' line between light
// and heavy owners follows it.
void ClientStatementLimitChanged(int limitMs);

} // namespace db_connection
