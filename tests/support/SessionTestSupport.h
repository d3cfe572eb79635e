#pragma once

// Helpers of the server tests that reach the sessions' users and the file store: a test login
// for a bare server, and the folder of a database's stored files.

#include "db/DbEngine.h"

#include <QString>

class TRpcDispatcher;

namespace vhtest {

// A server of a test without the user-security class (a bare TRpcServer with the data methods):
// publishes "TTestLogin.Administrator", which marks the calling session logged in as user 1, an
// administrator with every flag and no screen rights (every screen allowed), as Login_User would
// for such a user: the vouchers its session inserts are user 1's. Call it first on each client.
// "TTestLogin.AsUser"(id) does the same for another user number.
void RegisterTestLogin(TRpcDispatcher &dispatcher);

// The folder of the database's stored files in the storage root (File_Store's
// DatabaseFolderName), as the server makes it: canonical root + "/" + the folder's name. The
// database's identity is written first when it has none.
QString DatabaseFilesFolder(const QString &root, const TDbParams &database);

} // namespace vhtest
