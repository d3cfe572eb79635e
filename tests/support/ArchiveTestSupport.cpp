/*
 * Gives archive tests a session-bound admin object and a separate direct path to the same
 * database. Seed, Scalar and Rows use the test's own connection, while whatever touches the admin
 * or the session's user goes through Run, as a call of the session. SetUp must finish before the
 * other fixture methods are used.
 */
#include "support/ArchiveTestSupport.h"

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/Server_Session.h"
#include "support/DbLifeTestSupport.h"
#include "support/SessionTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace vhtest {

// Folders are listed as well as files: a file b.txt in folder a yields "a" and "a/b.txt". Sorting
// makes lists comparable, since the iterator promises no order.
QStringList FolderTree(const QString &folder)
{
    QStringList entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(base.relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

void ArchiveSessionTest::SetUp()
{
    ASSERT_TRUE(m_db.error().isEmpty()) << m_db.error().toStdString();
    ASSERT_TRUE(m_storage.isValid());
    WriteServerDBSettings(SettingsOf(m_db.params(), QString()));
    {
        TDbConnection &db = m_db.connection();
        RunStatementsInTransaction(db, DatabaseCreateSql(db.dialect()));
    }
    // Clearing row 2 first lets the insert succeed whether or not the schema statements already
    // created that row.
    Seed({QStringLiteral("DELETE FROM Settings WHERE Setting_id=2")});
    Seed({QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (2, 'Storage path', '")
          + m_storage.path() + QStringLiteral("')")});
    Run([this] {
        m_admin = std::make_unique<TMethodAdmin>();
        m_admin->setDbName(EncodeFreeText(m_db.params().databaseName));
        TzSecUserInfo user;
        user.User_id = kUser;
        user.User_name = QStringLiteral("archivist");
        SetSessionUser(user);
    });
    ASSERT_TRUE(Run([this] { return m_admin->Connection().Connected(); })) << ErrorText().toStdString();
    // The folder is derived from the admin's own connection parameters, so the connection check
    // above has to pass first.
    m_databaseFolder = Run([this] { return DatabaseFilesFolder(m_storage.path(), m_admin->Connection().Params()); });
    ASSERT_TRUE(QDir().mkpath(m_databaseFolder));
}

void ArchiveSessionTest::TearDown()
{
    // The admin is destroyed inside a session call, as it was created, so this must precede ending
    // the session.
    Run([this] { m_admin.reset(); });
    m_session.end();
}

void ArchiveSessionTest::Seed(const QStringList &statements)
{
    RunStatementsInTransaction(m_db.connection(), statements);
}

QVariant ArchiveSessionTest::Scalar(const QString &sql, const QVariantList &values)
{
    return m_db.connection().scalar(sql, values);
}

QStringList ArchiveSessionTest::Rows(const QString &sql, const QVariantList &values)
{
    return QueryRows(m_db.connection(), sql, values);
}

QString ArchiveSessionTest::ErrorText()
{
    return Run([this] { return m_admin->ErrorMessage(); });
}

void ArchiveSessionTest::ActAs(int userId, int features)
{
    Run([&] {
        // Starting from a new record keeps rights given by an earlier ActAs from carrying over.
        TzSecUserInfo user;
        user.User_id = userId;
        user.User_name = QStringLiteral("user %1").arg(userId);
        FeaturesToUserRights(features, user);
        SetSessionUser(user);
    });
}

void ArchiveSessionTest::LogOut()
{
    Run([] { ClearSessionUser(); });
}

QString ArchiveSessionTest::root() const
{
    return m_databaseFolder;
}

} // namespace vhtest
