#pragma once

// The window side of moving a database file into a new database (server/storage/DBConnectionModule_Migration.h):
// the migration runs on a thread of its own while the window thread stays responsive and moves
// the progress window that the progress hook reports to; its final message follows.

#include "server/storage/DBConnectionModule_Migration.h"

#include <functional>

// Runs the migration (a call of CopyJetToNewJet or MigrateJetToSql) on a worker thread and
// waits for it with the window thread's events going on; then shows the result's message: the
// information dialog when the migration went through, the error dialog when it did not.
// Returns the result.
TMigrationResult RunMigrationShowing(const std::function<TMigrationResult()> &migration);
