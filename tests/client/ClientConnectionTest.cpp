// The data module's connection: the parameter lines of each connection type, the two
// authentication texts, and the connect step against a fake link (what it opens with and the
// order of its calls).

#include "client/DM.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "rpc/RpcError.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

void WriteConnection(const QString &key, const QVariant &value)
{
    WriteIni(QStringLiteral("Connection"), key, value);
}

// Ports, settings file and error display of one test, put back afterwards.
class ClientConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([this](const QString &text) { shown << text; });
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    vhtest::ServerPortsScope ports;
    vhtest::TraceLogScope log; // a fresh program folder: no settings file
    QStringList shown;
};

TEST_F(ClientConnection, ParameterLinesByTypeAndPorts)
{
    struct Case
    {
        const char *name;
        int type, tcp, http;
        QStringList lines;
    };
    const QString host = QStringLiteral("HostName=srv");
    const QString tcp = QStringLiteral("CommunicationProtocol=tcp/ip");
    const QString http = QStringLiteral("CommunicationProtocol=http");
    const Case cases[] = {
        {"local over TCP",
         coLocal,
         2012,
         8081,
         {QStringLiteral("HostName=LocalHost"), tcp, QStringLiteral("Port=2012")}},
        {"local without a TCP port", coLocal, 0, 8081, {QStringLiteral("HostName=LocalHost")}},
        {"network over TCP", coNetwork, 2100, 8081, {tcp, QStringLiteral("Port=2100"), host}},
        {"network falls back to HTTP", coNetwork, 0, 8081, {http, QStringLiteral("Port=8081"), host}},
        {"network without ports", coNetwork, 0, 0, {host}},
        {"internet over HTTP",
         coWeb,
         2012,
         8090,
         {http, QStringLiteral("Port=8090"), host, QStringLiteral("URLPath=vh")}},
        {"internet falls back to TCP",
         coWeb,
         2012,
         0,
         {tcp, QStringLiteral("Port=2012"), host, QStringLiteral("URLPath=vh")}},
        {"unknown type", 3, 2012, 8081, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TcpPort = c.tcp;
        HttpPort = c.http;
        QStringList lines{QStringLiteral("left over")};
        TDM::BuildConnectionParams(lines, c.type, QStringLiteral("srv"), QStringLiteral("vh"));
        EXPECT_EQ(lines, c.lines);
    }
    SetDebugLogEnabled(true);
    QStringList lines;
    TDM::BuildConnectionParams(lines, coNetwork, QStringLiteral("o'x"), QString());
    EXPECT_TRUE(log.text().contains(QStringLiteral("TDM.BuildConnectionParams (TStrings, coNetwork, 'o''x', '')")))
        << log.text().toStdString();
}

// The connect step with no settings file at all: LocalHost on TCP 2012, empty site and
// database, "Exist", empty type; then SetDbName, setDbName and DoUpgrade in that order with the
// database name's wire form. A second connect step keeps the open connection and selects again.
TEST_F(ClientConnection, ConnectStepOpensThenSelectsTheDatabaseInOrder)
{
    FakeServerScope server;
    ASSERT_TRUE(DM().ConnectToServer());
    ASSERT_EQ(server.Link().Opened.size(), 1);
    const TRpcConnectionParams &params = server.Link().Opened[0];
    EXPECT_EQ(params.host, QStringLiteral("LocalHost"));
    EXPECT_EQ(params.port, 2012);
    EXPECT_EQ(params.protocol, QStringLiteral("tcp/ip"));
    EXPECT_FALSE(params.tls);
    const TAuthUserFields user = DecodeAuthUserFields(params.user);
    EXPECT_EQ(user.Marker, DefaultClientMarker());
    EXPECT_EQ(user.SiteName, QString());
    EXPECT_EQ(user.DbName, QString());
    EXPECT_EQ(user.Mode, QStringLiteral("Exist"));
    EXPECT_EQ(user.DbKind, QString());
    EXPECT_FALSE(user.HasMasterPassword);
    const QStringList order = {QStringLiteral("TUserSecurity.SetDbName"), QStringLiteral("TMethodAdmin.setDbName"),
                               QStringLiteral("TMethodAdmin.DoUpgrade")};
    EXPECT_EQ(server.Link().Recorder.Methods(), order);

    WriteConnection(QStringLiteral("DatabaseName"), LetterPairEncode(QStringLiteral("Main db")));
    server.Link().Recorder.Calls.clear();
    ASSERT_TRUE(DM().ConnectToServer());
    EXPECT_EQ(server.Link().Opened.size(), 1);
    EXPECT_EQ(server.Link().Recorder.Methods(), order);
    EXPECT_EQ(server.Link().Recorder.Calls[0].Params, QJsonArray{EncodeFreeText(QStringLiteral("Main db"))});
    EXPECT_EQ(server.Link().Recorder.Calls[1].Params, QJsonArray{EncodeFreeText(QStringLiteral("Main db"))});
    EXPECT_TRUE(shown.isEmpty());
}

// The two texts are "|"-joined fields, URL-encoded ("|" is "%7C") and then letter pairs of the
// bytes; the site password comes from the owner-only settings file, TLS from its settings.
TEST_F(ClientConnection, AuthenticationTextsAndProtectedSitePassword)
{
    struct Case
    {
        const char *name;
        const char *site, *db, *type, *password;
        QByteArray userUrl, passwordUrl;
    };
    const Case cases[] = {
        {"nothing stored", "", "", "", "", "M%7C%7C%7CExist%7C", "K%7C"},
        {"site, database and type", "Head office", "Main", "Access", "s3cret",
         "M%7CHead+office%7CMain%7CExist%7CAccess", "K%7Cs3cret"},
        {"a bar and Arabic in the names", "a|b", "\xd9\x85", "SQLServer", "p w",
         "M%7Ca%7Cb%7C%D9%85%7CExist%7CSQLServer", "K%7Cp+w"},
    };
    WriteConnection(QStringLiteral("ClientMarker"), QStringLiteral("M"));
    WriteConnection(QStringLiteral("ClientKey"), QStringLiteral("K"));
    WriteConnection(QStringLiteral("TLS"), 1);
    WriteConnection(QStringLiteral("CACertificate"), QStringLiteral("/etc/vh/ca.pem"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServerScope server;
        WriteConnection(QStringLiteral("Hotel_Name"), LetterPairEncode(QString::fromUtf8(c.site)));
        WriteConnection(QStringLiteral("DatabaseName"), LetterPairEncode(QString::fromUtf8(c.db)));
        WriteConnection(QStringLiteral("DBtype"), LetterPairEncode(QString::fromUtf8(c.type)));
        WriteSitePassword(QString::fromUtf8(c.password));
        EXPECT_TRUE(vhtest::IsOwnerOnly(AppPaths().IniFileName));
        ASSERT_TRUE(DM().ConnectToServer());
        ASSERT_EQ(server.Link().Opened.size(), 1);
        EXPECT_EQ(server.Link().Opened[0].user, LetterPairEncodeBytes(c.userUrl));
        EXPECT_EQ(server.Link().Opened[0].password, LetterPairEncodeBytes(c.passwordUrl));
        EXPECT_TRUE(server.Link().Opened[0].tls);
        EXPECT_EQ(server.Link().Opened[0].caCertificateFile, QStringLiteral("/etc/vh/ca.pem"));
    }
}

// Whether the line, laid out as a left-to-right window lays out its text, reads from the right: its
// first Arabic word lies right of the name quoted inside it.
bool ReadsRightToLeft(const QString &line, const QString &name)
{
    QTextLayout layout(line);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(100000);
    layout.endLayout();
    qsizetype first = 0;
    while (first < line.size() && !(line.at(first).unicode() >= 0x0600 && line.at(first).unicode() <= 0x06FF))
        ++first;
    // Inside the first word, away from the edge of its run.
    return row.cursorToX(int(first) + 1) > row.cursorToX(int(line.indexOf(name)));
}

// The server's refusal of the connection, sent before a session exists, carries both languages
// on lines of their own. Shown on one left-to-right line after the English, the Arabic sentence
// read in the wrong order around the database's name: each line reads in its own direction.
TEST_F(ClientConnection, ARefusalInBothLanguagesShowsEachLineInItsOwnDirection)
{
    const QString reason = SvrTextBoth(TSvrText::AuthDatabaseMissing, QStringLiteral("Xyz"));
    const bool readingOrder = IsRightToLeft();
    FakeServerScope server;
    server.Link().OnOpen = [reason](const TRpcConnectionParams &) {
        throw ERpcError(TRpcErrorCode::LoginRefused, reason);
    };
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "Arabic client" : "English client");
        SetRightToLeft(rightToLeft);
        shown.clear();
        EXPECT_FALSE(DM().ConnectToServer());
        ASSERT_EQ(shown.size(), 1);
        const QStringList lines = shown[0].split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 3) << shown[0].toStdString();
        EXPECT_TRUE(lines[1].contains(SvrTextIn(false, TSvrText::AuthDatabaseMissing, {QStringLiteral("Xyz")})));
        EXPECT_TRUE(lines[2].contains(SvrTextIn(true, TSvrText::AuthDatabaseMissing, {QStringLiteral("Xyz")})));
        EXPECT_TRUE(ReadsRightToLeft(lines[2], QStringLiteral("Xyz"))) << lines[2].toStdString();
    }
    SetRightToLeft(readingOrder);
}

// Whatever fails (the open, the server's refusal, a selection call), the step shows a message
// and answers False: the connection failure message when the server could not be reached, the
// server's own reason when it answered with a refusal (it runs).
TEST_F(ClientConnection, AnyFailureShowsTheConnectionMessage)
{
    struct Case
    {
        const char *name;
        bool refuseOpen;
        const char *failingCall;
        bool serverAnswered;
    };
    const Case cases[] = {
        {"refused open", true, "", false},
        {"database selection", false, "TMethodAdmin.setDbName", false},
        {"upgrade", false, "TMethodAdmin.DoUpgrade", false},
        {"login refused by the server", true, "", true},
        {"upgrade refused by the server", false, "TMethodAdmin.DoUpgrade", true},
    };
    const QString reason = QStringLiteral("The database \"X\" does not exist on the server.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServerScope server;
        const auto fail = [&c, reason] {
            if (c.serverAnswered)
                throw ERpcError(TRpcErrorCode::LoginRefused, reason);
            throw Exception(QStringLiteral("refused"));
        };
        if (c.refuseOpen)
            server.Link().OnOpen = [fail](const TRpcConnectionParams &) { fail(); };
        const QString failing = QString::fromLatin1(c.failingCall);
        server.Link().Recorder.Answer = [failing, fail](const QString &method, const QJsonArray &) {
            if (method == failing)
                fail();
            return QJsonArray{QJsonValue()};
        };
        shown.clear();
        EXPECT_FALSE(DM().ConnectToServer());
        ASSERT_EQ(shown.size(), 1);
        if (c.serverAnswered) {
            EXPECT_EQ(shown[0], QStringLiteral("The server is running but refused the connection:\r\n") + reason);
        } else {
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Connection to Quendral Manager  Server Fails,")))
                << shown[0].toStdString();
        }
    }
}

} // namespace
