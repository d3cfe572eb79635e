/*
 * Checks how the server's connection settings travel between a TMMConnectionSettings record and
 * ini files, and how the program decides that it runs as a standalone server. Named data sources
 * are saved to and read from the file at DatabaseIniFileName(), while the server's own settings go
 * through the program ini that ini() points to. InitConn puts a record in its starting state, so
 * tests call it again wherever values from an earlier read could hide a failed one. Stored logins
 * are letter-pair encoded, which is why raw ini values are encoded or decoded by hand here.
 */
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "server/base/Common_Types_Server.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Reads the literal as UTF-8, which the Arabic names and the ö in the password depend on.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The standalone flag outlives a single test, so it is cleared before and after each one. Without
// that, a case that detects standalone mode would change the start of the next test.
class ServerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetStandaloneServer(false); }
    void TearDown() override { SetStandaloneServer(false); }

    QString ini() const { return AppPaths().IniFileName; }

    // As a member it exists before SetUp runs and goes only after TearDown, so the program folder
    // is in place for the whole test.
    ProgramFolderScope m_folder;
};

TEST_F(ServerSettingsTest, InitConnSetsTheAdministratorDefaults)
{
    // The fields get stale values first, so the empty results below show that InitConn clears them
    // and not just that a new record starts empty.
    TMMConnectionSettings settings;
    settings.DatabaseNAme = U("old");
    settings.EngineType = etSQLServer;
    settings.SQlpasswrd = U("x");
    settings.InitConn();
    EXPECT_TRUE(settings.DatabaseNAme.isEmpty());
    EXPECT_TRUE(settings.SQlpasswrd.isEmpty());
    EXPECT_EQ(settings.EngineType, etNone);
    EXPECT_EQ(settings.ConnectionType, dbctNone);
    EXPECT_EQ(settings.AdminGroupName, U("Administratorالادارة"));
    EXPECT_EQ(settings.AdminUserName, U("Admin"));
    EXPECT_EQ(settings.AdminUserPass, DefaultAdminPassword());
    EXPECT_EQ(settings.AdminUserPass.size(), 3);

    // The stored password is plain text and is picked up by the next InitConn call, replacing the
    // three-character built-in default with 8642.
    WriteIni(U("Port"), U("DefaultAdminPass"), U("8642"));
    settings.InitConn();
    EXPECT_EQ(settings.AdminUserPass, U("8642"));
}

TEST_F(ServerSettingsTest, DatabaseIniRoundTripOnBothEngines)
{
    TMMConnectionSettings file;
    file.InitConn();
    file.DatabaseNAme = U("عقارات 2024");
    file.Description = U("Main firm");
    file.EngineType = etAccess;
    file.DataPath = U("/srv/varnhold/DBs/");
    ASSERT_TRUE(file.SaveDBSettings());

    TMMConnectionSettings server;
    server.InitConn();
    server.DatabaseNAme = U("Branch");
    server.EngineType = etSQLServer;
    server.ConnectionType = dbctServer;
    server.Persist_Security_Info = true;
    // The port has no field of its own: it stays part of ServerName after a colon and must come
    // back with it.
    server.ServerName = U("db.example:5433");
    server.SQLUsr = U("varnhold");
    // The semicolon and equals sign have a meaning in ini files and connection strings, and ö is
    // not ASCII, so a password stored without encoding could come back cut or changed.
    server.SQlpasswrd = U("p;ss=wörd");
    ASSERT_TRUE(server.SaveDBSettings());

    TMMConnectionSettings read;
    read.InitConn();
    ASSERT_TRUE(read.ReadDBSettings(U("عقارات 2024")));
    EXPECT_EQ(read.DatabaseNAme, U("عقارات 2024"));
    EXPECT_EQ(read.Description, U("Main firm"));
    EXPECT_EQ(read.EngineType, etAccess);
    EXPECT_EQ(read.DataPath, U("/srv/varnhold/DBs/"));

    // Starting afresh keeps the values of the first source, such as etAccess, from passing for
    // those of the second.
    read.InitConn();
    ASSERT_TRUE(read.ReadDBSettings(U("branch"))); // section names ignore letter case
    EXPECT_EQ(read.EngineType, etSQLServer);
    EXPECT_EQ(read.ConnectionType, dbctServer);
    EXPECT_TRUE(read.Persist_Security_Info);
    EXPECT_EQ(read.ServerName, U("db.example:5433"));
    EXPECT_EQ(read.SQLUsr, U("varnhold"));
    EXPECT_EQ(read.SQlpasswrd, U("p;ss=wörd"));

    // Saving also lists the source by name under Data Sources, apart from the section that holds
    // its settings.
    EXPECT_EQ(ReadIniFile(DatabaseIniFileName(), U("Data Sources"), U("Branch")).toString(), U("0"));
    EXPECT_EQ(UnixPermissions(DatabaseIniFileName()), kOwnerOnly);
    // Searching only for the ASCII start of the password keeps the check independent of how ö
    // would be written.
    EXPECT_FALSE(ReadTextFile(DatabaseIniFileName()).contains(U("p;ss")));
}

TEST_F(ServerSettingsTest, SaveRefusesABlankName)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    // Blanks alone count as no name, so checking only for an empty string would not be enough to
    // refuse this.
    settings.DatabaseNAme = U("  ");
    EXPECT_FALSE(settings.SaveDBSettings());
}

TEST_F(ServerSettingsTest, UnknownDataSourceLeavesTheSettingsAlone)
{
    // The reading order selects the message language: false gives the English text, true the
    // Arabic one further down.
    vhtest::ReadingOrderScope ltr(false);
    TMMConnectionSettings settings;
    settings.InitConn();
    QString error;
    EXPECT_FALSE(settings.ReadDBSettings(U("Nowhere"), &error));
    EXPECT_EQ(error, U("The specified data source doesn't exist.\nNowhere"));
    EXPECT_TRUE(settings.DatabaseNAme.isEmpty());
    // The log keeps an entry on one line, so the line break in the returned message appears there
    // as a blank.
    EXPECT_TRUE(m_folder.dailyLog().contains(U("The specified data source doesn't exist. Nowhere")));

    vhtest::ReadingOrderScope rtl(true);
    EXPECT_FALSE(settings.ReadDBSettings(U("Nowhere"), &error));
    EXPECT_EQ(error, U("قاعدة البيانات المحددة غير موجودة.\nNowhere"));
}

// With a Host present, ReadDBSettings takes the source from the Connection section and not from
// the name it is given. The argument "ignored" matches no saved source, yet the call succeeds and
// the name becomes Estates.
TEST_F(ServerSettingsTest, HostInTheConnectionSectionWins)
{
    WriteIni(U("Connection"), U("Host"), U("pg.local"));
    WriteIni(U("Connection"), U("Data source"), U("Estates"));
    TMMConnectionSettings settings;
    settings.InitConn();
    ASSERT_TRUE(settings.ReadDBSettings(U("ignored")));
    EXPECT_EQ(settings.EngineType, etSQLServer);
    EXPECT_EQ(settings.ConnectionType, dbctServer);
    EXPECT_EQ(settings.ServerName, U("pg.local"));
    EXPECT_EQ(settings.DatabaseNAme, U("Estates"));
    // No login stored: the default login, itself a setting.
    EXPECT_EQ(settings.SQLUsr, U("sa"));
    EXPECT_EQ(settings.SQlpasswrd, U("sa"));

    WriteIni(U("Connection"), U("DefaultLogin"), U("postgres"));
    // A stored user name goes before DefaultLogin, so the result is owner although postgres was
    // set just above.
    WriteIni(U("Connection"), U("User name"), LetterPairEncode(U("owner")));
    WriteIni(U("Connection"), U("Password"), LetterPairEncode(QString()));
    ASSERT_TRUE(settings.ReadDBSettings(QString()));
    EXPECT_EQ(settings.SQLUsr, U("owner"));
    EXPECT_EQ(settings.SQlpasswrd, U("")); // stored empty is not missing
}

// The lookup order is Settings, then Connection, then an empty string. The Connection entry is
// still there when First is returned, which shows that Settings wins.
TEST_F(ServerSettingsTest, DefaultDatabaseName)
{
    TMMConnectionSettings settings;
    EXPECT_EQ(settings.ReadDatasourceDBSettings(), U(""));
    WriteIni(U("Connection"), U("DataSource"), U("Second"));
    EXPECT_EQ(settings.ReadDatasourceDBSettings(), U("Second"));
    WriteIni(U("Settings"), U("DataSource"), U("First"));
    EXPECT_EQ(settings.ReadDatasourceDBSettings(), U("First"));
}

TEST_F(ServerSettingsTest, ServerSettingsWithNoKeysAreTheFileEngine)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    // The blanks around the name are trimmed. With no keys to read, the engine falls back to
    // etAccess and the data path to DBs/ below the program folder.
    ReadServerDBSettings(U("  Estates "), settings);
    EXPECT_EQ(settings.DatabaseNAme, U("Estates"));
    EXPECT_EQ(settings.EngineType, etAccess);
    EXPECT_EQ(settings.DataPath, m_folder.path() + U("DBs/"));
    EXPECT_EQ(settings.ServerName, U(""));
}

TEST_F(ServerSettingsTest, ServerSettingsRoundTrip)
{
    TMMConnectionSettings server;
    server.InitConn();
    server.EngineType = etSQLServer;
    server.ConnectionType = dbctServer;
    server.ServerName = U("127.0.0.1:5432");
    server.SQLUsr = U("varnhold");
    server.SQlpasswrd = U("s3cret");
    // The database name is not set here: on reading, the caller passes it to ReadServerDBSettings.
    WriteServerDBSettings(server);
    EXPECT_EQ(UnixPermissions(ini()), kOwnerOnly);
    EXPECT_FALSE(ReadTextFile(ini()).contains(U("s3cret")));

    TMMConnectionSettings read;
    read.InitConn();
    ReadServerDBSettings(U("Estates"), read);
    EXPECT_EQ(read.EngineType, etSQLServer);
    EXPECT_EQ(read.ConnectionType, dbctServer);
    EXPECT_FALSE(read.Persist_Security_Info);
    EXPECT_EQ(read.ServerName, U("127.0.0.1:5432"));
    EXPECT_EQ(read.SQLUsr, U("varnhold"));
    EXPECT_EQ(read.SQlpasswrd, U("s3cret"));
    // Even this yes/no value is stored encoded, so reading it raw needs LetterPairDecode first.
    EXPECT_EQ(LetterPairDecode(ReadIni(U("Port"), U("DBServerISAccess")).toString()), U("False"));

    // Integrated login keeps no user or password.
    server.Persist_Security_Info = true;
    WriteServerDBSettings(server);
    // The record is deliberately not reset: it still holds varnhold and s3cret from the previous
    // read, so the empty strings below prove that the read clears them.
    ReadServerDBSettings(U("Estates"), read);
    EXPECT_TRUE(read.Persist_Security_Info);
    EXPECT_EQ(read.SQLUsr, U(""));
    EXPECT_EQ(read.SQlpasswrd, U(""));

    TMMConnectionSettings file;
    file.InitConn();
    file.EngineType = etAccess;
    // This overwrites the server's keys in the same ini. The ServerName read back is then the
    // marker AccessDB, unlike the empty name that an ini without keys gives.
    WriteServerDBSettings(file);
    read.InitConn();
    ReadServerDBSettings(U("Estates"), read);
    EXPECT_EQ(read.EngineType, etAccess);
    EXPECT_EQ(read.DataPath, m_folder.path() + U("DBs/"));
    EXPECT_EQ(read.ServerName, U("AccessDB"));
}

TEST_F(ServerSettingsTest, OwnerOnlyFiles)
{
    const QString existing = m_folder.path() + U("open.ini");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Group and others get read access first, so that MakeFileOwnerOnly has something to take
    // away.
    ASSERT_TRUE(QFile::setPermissions(existing, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_TRUE(MakeFileOwnerOnly(existing));
    EXPECT_EQ(UnixPermissions(existing), kOwnerOnly);

    // A new file is owner-only before anything is written into it, and stays so on rewrites.
    const QString created = m_folder.path() + U("new.ini");
    EXPECT_TRUE(MakeFileOwnerOnly(created));
    WriteIniFile(created, U("Port"), U("password"), LetterPairEncode(U("x")));
    EXPECT_EQ(UnixPermissions(created), kOwnerOnly);

    // Missing parent folders make the call return false, so a caller can tell that the file was
    // not secured.
    EXPECT_FALSE(MakeFileOwnerOnly(m_folder.path() + U("missing/folder/x.ini")));
}

TEST_F(ServerSettingsTest, VarAsBool)
{
    struct Case
    {
        QVariant value;
        bool expected;
    };
    // Only the word True in either case shown, the number 1 and a real true count as true. The
    // text 2 gives false, so this is not a test for nonzero, and an invalid variant gives false
    // too.
    const Case cases[] = {
        {U("True"), true}, {U("TRUE"), true},   {U("1"), true},  {1, true},         {true, true},
        {U("0"), false},   {U("False"), false}, {U("2"), false}, {U("yes"), false}, {QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(VarAsBool(c.value), c.expected);
    }
}

TEST_F(ServerSettingsTest, DetectStandaloneServer)
{
    struct Case
    {
        const char *name;
        const char *dataSource;
        QString serverName; // as stored
        bool standalone;
    };
    // Standalone mode needs a default database and no server name. The AccessDB marker counts as a
    // server name, so the second case is not standalone although it uses the file engine.
    const Case cases[] = {
        {"default database, no server", "Estates", QString(), true},
        {"default database on the file engine's marker", "Estates", LetterPairEncode(U("AccessDB")), false},
        {"no default database", "", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves standaloneServer=1 behind. Without removing the ini, the later
        // cases would read 1 where they expect the key to be absent.
        QFile::remove(ini());
        SetStandaloneServer(false);
        WriteIni(U("Connection"), U("DataSource"), U(c.dataSource));
        WriteIni(U("Port"), U("ServerName"), c.serverName);
        DetectStandaloneServer();
        EXPECT_EQ(IsStandaloneServer(), c.standalone);
        // Only a positive result is written back, as 1. A negative one leaves the key out and does
        // not store 0.
        EXPECT_EQ(ReadIni(U("Port"), U("standaloneServer"), U("absent")).toString(),
                  c.standalone ? U("1") : U("absent"));
    }
}

} // namespace
