#pragma once

// The real application server in-process, for end-to-end tests of the client's screens.
//
// A TLiveServer, made for an engine, gives the test:
//   - a new program folder (the server's and the client's settings file, daily logs);
//   - a throwaway database of the engine, made as the server's own first start makes it: the
//     current schema, group 1 "Administratorالادارة" and user 2 "Admin" with the administrator's
//     default password (AdminPassword(), "123");
//   - the server (TServerContainer) listening on free ports of loopback;
//   - the client's settings pointing at it, so that the data module's connect step reaches it.
// Everything is undone when the object goes: the connection closed, the server stopped, the
// database dropped, the client's process-wide records and ports put back.
//
// Login() connects the client's data module (DM) and logs in with the program's own steps
// (LoginUser, LoadUserSession, InitDatabaseType), so UserInfo() and ScreenRights() hold the
// user's flags and screen rights as in the program. Logout() closes the connection and clears
// them.
//
// AddGroup() and AddUser() make accounts through the server as an administrator would, on a
// session of their own logged in as "Admin" (the client's login stays as it is): the row is
// applied through a provider, the flags and screen rights go through UpdateAccountInfo. They
// raise Exception with the server's reason when it refuses.
//
// QueryRows() reads the database directly, for checks.
//
// Use in a test parameterised by the engine:
//   class MyTest : public ::testing::TestWithParam<DbEngine> {};
//   TEST_P(MyTest, X) {
//       vhtest::TLiveServer server(GetParam());
//       ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
//       ASSERT_TRUE(server.Login(vhtest::TLiveServer::AdminName(), vhtest::TLiveServer::AdminPassword()));
//       ...
//   }
// A test program that makes one needs a Qt application object (the GUI or the plain main).

#include "core/Common_Types.h"
#include "db/DbEngine.h"
#include "rpc/RpcConnectionParams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>

class TClientDataSet;
class TRpcConnection;
class TRpcDispatcher;

namespace vhtest {

class TLiveServer
{
public:
    // portSettings: [Port] keys written to the server's settings file before it starts; a key
    // "Section/Key" goes to that section instead (such as "Global/GUI", the server's language).
    explicit TLiveServer(DbEngine engine, const QList<std::pair<QString, QString>> &portSettings = {});
    ~TLiveServer();
    TLiveServer(const TLiveServer &) = delete;
    TLiveServer &operator=(const TLiveServer &) = delete;

    // Empty when the server runs on its database, else why it does not.
    const QString &error() const;
    DbEngine engine() const;
    QString databaseName() const;
    quint16 tcpPort() const;
    quint16 httpPort() const;
    // The server's program folder (its settings file, database files and daily logs).
    QString programFolder() const;

    // The first administrator of a new database and its group.
    static QString AdminName(); // "Admin"
    static QString AdminPassword(); // the server's default administrator password
    static constexpr int AdminGroupId = 1;
    static constexpr int AdminUserId = 2;

    // Connects the data module when it is not connected and logs the user in as the program
    // does. False when the server refuses the name or password (the session stays as it was);
    // raises Exception when the connection or a call fails.
    bool Login(const QString &user, const QString &password);
    // Closes the data module's connection and empties UserInfo() and ScreenRights().
    void Logout();

    // A new group with the management flags (Features) and the screen rights its new users start
    // with (none stored when empty); its id.
    int AddGroup(const QString &name, int features, const QList<TzSecUsersFormPreviliges> &screens = {});
    // A new user of the group with the password, the management flags and the screen rights
    // (an empty list stores none: every right on every screen); its id.
    int AddUser(const QString &name, const QString &password, int groupId, int features,
                const QList<TzSecUsersFormPreviliges> &screens = {});

    // The rows of a query on the database, one line each, "|" between the values (null as
    // "<null>").
    QStringList QueryRows(const QString &sql, const QVariantList &values = {}) const;
    // Where the database is, for a connection of the caller's own (a benchmark's bare queries).
    TDbParams DatabaseParams() const;
    // Client SQL the server's reading refused (a line of the daily log each) fails the test when
    // the server goes, so that every text the client program sends is shown to be one both engines
    // read alike; a test that sends such texts on purpose allows them first.
    void AllowRefusedClientSqlTexts();
    QStringList RefusedClientSqlTexts() const;

    // Stops the server as the program does when it ends (TServerContainer::Stop); the database
    // and the rest stay until the object goes.
    void StopServer();

    // The server's dispatcher (its published methods and their rights) and today's daily log.
    const TRpcDispatcher &Dispatcher() const;
    QString DailyLog() const;
    // What a client of its own connects with (the transport's login texts of the database).
    TRpcConnectionParams ConnectionParams() const;
    // A client connection of its own over the wire, the database chosen for both server classes,
    // logged in as the user (an empty name: not logged in). Raises Exception when the login is
    // refused or a call fails.
    std::unique_ptr<TRpcConnection> Connect(const QString &user, const QString &password, int callTimeoutMs = 0) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What a client of this machine connects with to the database on the engine through a server's
// TCP port on loopback (the transport's login texts of the database, "Exist" mode).
TRpcConnectionParams ClientParamsFor(DbEngine engine, const QString &database, quint16 port);

// Reads the statement through the GeneralTable provider over the connection, as a screen's list
// does: the data set opened on it. Raises Exception with the server's text when the server refuses
// the statement or the read.
void OpenThroughProvider(TRpcConnection &connection, const QString &sql, TClientDataSet &data);

// A screen-rights entry, for AddUser.
TzSecUsersFormPreviliges ScreenRight(const QString &key, bool open, bool add, bool edit, bool del);

} // namespace vhtest
