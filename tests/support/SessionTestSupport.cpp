/*
 * Logs sessions in without a password, through a small published class that fills a user record
 * and hands it to SetSessionUser(), and works out where a database's files are stored.
 */
#include "support/SessionTestSupport.h"

#include "db/DbConnection.h"
#include "rpc/RpcDispatcher.h"
#include "server/base/Database_Identity.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"

#include <QFileInfo>

namespace vhtest {

namespace {

struct TTestLogin
{
    void Administrator() { AsUser(1); }

    void AsUser(int userId)
    {
        TzSecUserInfo admin;
        admin.User_id = userId;
        // The name stays "Admin" for any id; only User_id tells the test users apart.
        admin.User_name = QStringLiteral("Admin");
        FeaturesToUserRights(63, admin);
        SetSessionUser(admin);
    }
};

} // namespace

void RegisterTestLogin(TRpcDispatcher &dispatcher)
{
    dispatcher.registerClass<TTestLogin>(QStringLiteral("TTestLogin"))
        .registerMethod(QStringLiteral("Administrator"), &TTestLogin::Administrator)
        .registerMethod(QStringLiteral("AsUser"), &TTestLogin::AsUser);
}

QString DatabaseFilesFolder(const QString &root, const TDbParams &database)
{
    TDbConnection db(database);
    // canonicalFilePath() is empty for a path that does not exist, so the root must be there
    // already.
    return QFileInfo(root).canonicalFilePath() + u'/'
        + DatabaseFolderName(database.databaseName, EnsureDatabaseIdentity(db));
}

} // namespace vhtest
