// Loopback tests of the wire: a server in this process, a client connection over TCP or HTTP.

#include "core/Common_Types_Services.h"
#include "core/Money.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "data/PacketJson.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcClientTexts_p.h"
#include "rpc/RpcClientTransport_p.h"
#include "rpc/RpcHttpClient.h"
#include "rpc/RpcSession.h"
#include "rpc/RpcSpool.h"
#include "rpc/RpcTcpClient.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace rpctest;

namespace {

class RpcLoopbackTest : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override { TTestService::ResetRelease(); }

    std::unique_ptr<TTestServer> server = std::make_unique<TTestServer>();
};

INSTANTIATE_TEST_SUITE_P(Transports, RpcLoopbackTest, ::testing::Values(Transport::Tcp, Transport::Http),
                         TransportName);

TEST_P(RpcLoopbackTest, LoginCarriesTheTextsToTheHook)
{
    auto connection = server->connect(GetParam(), QStringLiteral("user|text"), QStringLiteral("كلمة"));
    EXPECT_FALSE(connection->sessionId().isEmpty());
    const TRpcAuthRequest login = server->lastLogin();
    EXPECT_EQ(login.User, QStringLiteral("user|text"));
    EXPECT_EQ(login.Password, QStringLiteral("كلمة"));
    EXPECT_EQ(login.Protocol, GetParam() == Transport::Tcp ? QStringLiteral("tcp/ip") : QStringLiteral("http"));
    EXPECT_EQ(login.PeerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.SessionProtocol")), login.Protocol);
}

TEST_P(RpcLoopbackTest, RefusedLoginRaisesTheHooksText)
{
    const struct
    {
        const char *user;
        QString expected;
    } cases[] = {
        {"refuse-throw", QStringLiteral("Server:Incorrect User Name or Password ")},
        {"refuse-false", QStringLiteral("The server refused the login")},
        // An empty refusal text would show an empty error box.
        {"refuse-empty", QStringLiteral("The server refused the login")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        TRpcConnection connection(server->params(GetParam(), QString::fromLatin1(c.user)));
        try {
            connection.open();
            ADD_FAILURE() << "the login was accepted";
        } catch (const ERpcError &e) {
            EXPECT_EQ(e.code(), TRpcErrorCode::LoginRefused);
            EXPECT_EQ(e.message(), c.expected);
        }
        EXPECT_FALSE(connection.isOpen());
    }
    EXPECT_EQ(server->server().sessionCount(), 0);
}

TEST_P(RpcLoopbackTest, EveryTypeTravelsInOutAndVar)
{
    auto connection = server->connect(GetParam());
    QByteArray stream;
    for (int i = 0; i < 256; ++i)
        stream.append(char(i));
    const qint64 large = 9007199254740993LL; // not a double
    QString text;
    int number = 0;
    qint16 small = 0;
    qint64 largeOut = 0;
    bool flag = false;
    double real = 0;
    Money amount = Money::fromRaw(5); // the var value the server adds to
    QByteArray streamOut;
    QVariant variant;
    const bool ok = connection->invoke<bool>(
        QStringLiteral("TTestService.AllTypes"), QStringLiteral("نص عربي | \"quoted\""), -2147483647 - 1,
        qint16(-32768), large, true, 0.1, Money::fromRaw(-12345678), stream, QVariant(QStringLiteral("v")),
        rpcOut(text), rpcOut(number), rpcOut(small), rpcOut(largeOut), rpcOut(flag), rpcOut(real), rpcVar(amount),
        rpcOut(streamOut), rpcOut(variant));
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("نص عربي | \"quoted\""));
    EXPECT_EQ(number, -2147483647 - 1);
    EXPECT_EQ(small, -32768);
    EXPECT_EQ(largeOut, large);
    EXPECT_TRUE(flag);
    EXPECT_EQ(real, 0.1);
    EXPECT_EQ(amount, Money::fromRaw(-12345673));
    EXPECT_EQ(streamOut, stream);
    EXPECT_EQ(variant, QVariant(QStringLiteral("v")));

    int counter = 41;
    connection->invoke(QStringLiteral("TTestService.Procedure"), rpcVar(counter));
    EXPECT_EQ(counter, 42);
}

TEST_P(RpcLoopbackTest, VariantsNullsAndEmptyStreams)
{
    auto connection = server->connect(GetParam());
    const struct
    {
        const char *name;
        QVariant in;
        QByteArray stream;
    } cases[] = {
        {"null variant, null stream", QVariant(), QByteArray()},
        {"integer variant, empty stream", QVariant(7), QByteArray("")},
        {"large integer variant", QVariant(qint64(1) << 40), QByteArray("x")},
        {"money variant", QVariant::fromValue(Money::fromRaw(15000)), QByteArray("x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray streamOut("stale");
        QVariant variant(QStringLiteral("stale"));
        QString s;
        int i = 0;
        qint16 sm = 0;
        qint64 l = 0;
        bool b = false;
        double d = 0;
        Money m;
        connection->invoke<bool>(QStringLiteral("TTestService.AllTypes"), QStringLiteral(""), 0, qint16(0), qint64(0),
                                 false, 0.0, Money(), c.stream, c.in, rpcOut(s), rpcOut(i), rpcOut(sm), rpcOut(l),
                                 rpcOut(b), rpcOut(d), rpcVar(m), rpcOut(streamOut), rpcOut(variant));
        EXPECT_EQ(streamOut.isNull(), c.stream.isNull());
        EXPECT_EQ(streamOut, c.stream);
        if (c.in.metaType() == QMetaType::fromType<Money>())
            EXPECT_EQ(variant, QVariant(QStringLiteral("1.5"))); // an amount comes back as its text
        else
            EXPECT_EQ(variant, c.in);
    }
}

TEST_P(RpcLoopbackTest, PacketsAndDeltasTravelAsObjects)
{
    auto connection = server->connect(GetParam());
    TDelta delta;
    delta.Fields.Add(QStringLiteral("Id"), ftInteger);
    delta.Fields.Add(QStringLiteral("Amount"), ftCurrency);
    delta.Rows.append({17, ukInsert, {}, {{1, QVariant::fromValue(Money::fromRaw(-5))}}});
    TDelta echoed;
    const TDataPacket packet = connection->invoke<TDataPacket>(QStringLiteral("TTestService.Packets"), delta,
                                                               rpcOut(echoed));
    EXPECT_EQ(echoed.Rows, delta.Rows);
    ASSERT_EQ(packet.Rows.size(), 1);
    EXPECT_EQ(packet.Rows[0][0], QVariant(17));
}

// A packet with a column of every field type, a row of edge values, a row of nulls and a change
// log comes back from the server as it went.
TEST_P(RpcLoopbackTest, PacketsOfEveryFieldTypeTravelUnchanged)
{
    auto connection = server->connect(GetParam());
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Key"), ftAutoInc).ProviderFlags |= pfInKey;
    packet.Fields.Add(QStringLiteral("Text"), ftString, 20);
    packet.Fields.Add(QStringLiteral("Small"), ftSmallint);
    packet.Fields.Add(QStringLiteral("Number"), ftInteger);
    packet.Fields.Add(QStringLiteral("Large"), ftLargeint);
    packet.Fields.Add(QStringLiteral("Flag"), ftBoolean);
    packet.Fields.Add(QStringLiteral("Real"), ftFloat);
    packet.Fields.Add(QStringLiteral("Amount"), ftCurrency);
    packet.Fields.Add(QStringLiteral("When"), ftDateTime);
    packet.Fields.Add(QStringLiteral("Notes"), ftMemo);
    packet.Fields.Add(QStringLiteral("Data"), ftBlob);
    const QVariantList edges{2147483647,
                             QStringLiteral("Zoë \"q\" \\ ق"),
                             -32768,
                             -2147483647 - 1,
                             QVariant(qint64(9007199254740993LL)),
                             true,
                             0.1,
                             QVariant::fromValue(Money::fromString(QStringLiteral("-1234.5678"))),
                             QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)),
                             QStringLiteral("line one\nline two\ttabbed"),
                             QByteArray("\0\x01\xff bytes", 9)};
    packet.Rows = {edges, QVariantList(packet.Fields.Count()), edges};
    packet.Rows[2][0] = 3;
    packet.Changes = {{1, usInserted, {}}, {2, usModified, edges}};
    const TDataPacket back = connection->invoke<TDataPacket>(QStringLiteral("TTestService.EchoPacket"), packet);
    EXPECT_EQ(back.Fields, packet.Fields);
    ASSERT_EQ(back.Rows.size(), packet.Rows.size());
    for (int row = 0; row < packet.Rows.size(); ++row) {
        for (int field = 0; field < packet.Fields.Count(); ++field) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", " << packet.Fields[field].Name.toStdString());
            EXPECT_EQ(back.Rows[row][field], packet.Rows[row][field]);
        }
    }
    EXPECT_EQ(back.Changes, packet.Changes);
}

TEST_P(RpcLoopbackTest, WrongParametersAreAnsweredWithAnError)
{
    auto connection = server->connect(GetParam());
    const struct
    {
        const char *method;
        QJsonArray params;
        TRpcErrorCode code;
        QString message;
    } cases[] = {
        {"TTestService.Echo",
         {},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("TTestService.Echo takes 1 parameters, not 0")},
        {"TTestService.Echo",
         {1},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 1 of TTestService.Echo: expected a string")},
        {"TTestService.SetValue",
         {1.5},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 1 of TTestService.SetValue: expected an integer")},
        {"TTestService.SetValue",
         {4294967296.0},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 1 of TTestService.SetValue: expected an integer")},
        {"TTestService.AllTypes",
         {"", 0, 32768, 0, false, 0, "0", "", 0, 0, 0, 0, 0, 0, 0, "0", 0, 0},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 3 of TTestService.AllTypes: expected a small integer (-32768 to 32767)")},
        {"TTestService.AllTypes",
         {"", 0, 0, 0, 0, 0, "0", "", 0, 0, 0, 0, 0, 0, 0, "0", 0, 0},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 5 of TTestService.AllTypes: expected true or false")},
        {"TTestService.AllTypes",
         {"", 0, 0, 0, false, 0, 1.5, "", 0, 0, 0, 0, 0, 0, 0, "0", 0, 0},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 7 of TTestService.AllTypes: expected an amount as decimal text")},
        {"TTestService.AllTypes",
         {"", 0, 0, 0, false, 0, "1", "!!", 0, 0, 0, 0, 0, 0, 0, "0", 0, 0},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 8 of TTestService.AllTypes: expected a stream as Base64 text")},
        {"TTestService.Packets", {QJsonObject{{"fields", 1}}, QJsonValue()}, TRpcErrorCode::InvalidParams, QString()},
        {"TTestService.Upload",
         {"", 3},
         TRpcErrorCode::InvalidParams,
         QStringLiteral("Parameter 2 of TTestService.Upload: expected a callback")},
        {"TTestService.Nothing",
         {},
         TRpcErrorCode::MethodNotFound,
         QStringLiteral("Server method TTestService.Nothing not found")},
        {"TNoClass.Echo", {}, TRpcErrorCode::MethodNotFound, QStringLiteral("Server method TNoClass.Echo not found")},
        {"ttestservice.echo",
         {"x"},
         TRpcErrorCode::MethodNotFound,
         QStringLiteral("Server method ttestservice.echo not found")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        try {
            connection->call(QString::fromLatin1(c.method), c.params);
            ADD_FAILURE() << "no error";
        } catch (const ERpcError &e) {
            EXPECT_EQ(e.code(), c.code);
            if (c.message.isEmpty())
                EXPECT_TRUE(e.message().contains(QStringLiteral("Invalid data packet"))) << e.message().toStdString();
            else
                EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), "still served"),
              QStringLiteral("still served"));
}

TEST_P(RpcLoopbackTest, ServerExceptionTextIsRaisedOnTheClient)
{
    auto connection = server->connect(GetParam());
    const QString text = QStringLiteral("لا يمكن الحذف: cannot delete");
    try {
        connection->invoke(QStringLiteral("TTestService.Fail"), text);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), text);
    }
    try {
        connection->invoke(QStringLiteral("TTestService.FailStandard"));
        ADD_FAILURE() << "no exception";
    } catch (const ERpcError &e) {
        EXPECT_EQ(e.code(), TRpcErrorCode::ServerException);
        EXPECT_EQ(e.message(), QStringLiteral("standard failure"));
    }
    EXPECT_TRUE(server->errors().contains(text));
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.GetVersion")), QStringLiteral("1.0.13"));
}

TEST_P(RpcLoopbackTest, SessionsAreIsolatedAndFreedWhenTheyEnd)
{
    const int before = TTestService::Live;
    auto first = server->connect(GetParam());
    auto second = server->connect(GetParam());
    first->invoke(QStringLiteral("TTestService.SetValue"), 1);
    second->invoke(QStringLiteral("TTestService.SetValue"), 2);
    EXPECT_EQ(first->invoke<int>(QStringLiteral("TTestService.Value")), 1);
    EXPECT_EQ(second->invoke<int>(QStringLiteral("TTestService.Value")), 2);
    EXPECT_NE(first->invoke<qint64>(QStringLiteral("TTestService.ThreadId")),
              second->invoke<qint64>(QStringLiteral("TTestService.ThreadId")));
    EXPECT_EQ(TTestService::Live, before + 2);
    EXPECT_EQ(server->server().sessionCount(), 2);

    first->close();
    EXPECT_TRUE(WaitUntil([&] { return TTestService::Live == before + 1; }));
    EXPECT_EQ(server->server().sessionCount(), 1);
    EXPECT_EQ(second->invoke<int>(QStringLiteral("TTestService.Value")), 2);
    second.reset();
    EXPECT_TRUE(WaitUntil([&] { return TTestService::Live == before; }));
}

TEST_P(RpcLoopbackTest, EveryCallOfASessionRunsOnItsOneThread)
{
    QTemporaryDir dir;
    auto connection = server->connect(GetParam());
    const qint64 thread = connection->invoke<qint64>(QStringLiteral("TTestService.ThreadId"));
    ASSERT_TRUE(connection->invoke<bool>(QStringLiteral("TTestService.OpenDb"), dir.filePath(QStringLiteral("s.db"))));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(connection->invoke<int>(QStringLiteral("TTestService.CountRows")), 3);
        EXPECT_EQ(connection->invoke<qint64>(QStringLiteral("TTestService.ThreadId")), thread);
    }
}

TEST_P(RpcLoopbackTest, LoginGateOpensWhenServerCodeMarksTheSession)
{
    server.reset();
    server = std::make_unique<TTestServer>(
        TestSettings(), QStringList{QStringLiteral("GetVersion"), QStringLiteral("TTestService.Login_User")});
    FillOwners(server->Fake);
    auto connection = server->connect(GetParam());

    // Every published method but the start-up ones is closed before the login.
    const QStringList methods = server->server().dispatcher().methodNames();
    ASSERT_TRUE(methods.contains(QStringLiteral("TTestData.AS_GetRecords")));
    for (const QString &method : methods) {
        SCOPED_TRACE(method.toStdString());
        const bool open = method == QLatin1String("TTestService.GetVersion")
            || method == QLatin1String("TTestService.Login_User");
        try {
            connection->call(method, {});
            EXPECT_TRUE(open);
        } catch (const ERpcError &e) {
            EXPECT_EQ(e.code() == TRpcErrorCode::NotLoggedIn, !open) << e.message().toStdString();
        }
    }
    EXPECT_FALSE(connection->invoke<bool>(QStringLiteral("TTestService.Login_User"), "u", "wrong"));
    EXPECT_THROW(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), "x"), ERpcError);

    EXPECT_TRUE(connection->invoke<bool>(QStringLiteral("TTestService.Login_User"), "u", "secret"));
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), "x"), QStringLiteral("x"));
    TRemoteProvider remote(*connection, QStringLiteral("TTestData"));
    EXPECT_EQ(remote.GetRecords(QStringLiteral("Owners")).Rows.size(), 2);

    // The mark belongs to that session only.
    auto other = server->connect(GetParam());
    EXPECT_THROW(other->invoke<QString>(QStringLiteral("TTestService.Echo"), "x"), ERpcError);
}

TEST_P(RpcLoopbackTest, ClientDataSetOpensAndAppliesThroughTheServer)
{
    FillOwners(server->Fake);
    auto connection = server->connect(GetParam());
    TRemoteProvider remote(*connection, QStringLiteral("TTestData"));
    TClientDataSet owners;
    owners.SetProvider(&remote);
    owners.SetProviderName(QStringLiteral("Owners"));
    owners.Open();
    ASSERT_EQ(owners.RecordCount(), 2);
    EXPECT_EQ(owners.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("علي"));
    EXPECT_EQ(owners.FieldByName(QStringLiteral("Balance"))->AsCurrency(), Money::fromRaw(1005000));

    owners.Edit();
    owners.FieldByName(QStringLiteral("Balance"))->SetAsCurrency(Money::fromRaw(-1));
    owners.Post();
    owners.Append();
    owners.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Eman"));
    owners.Post();
    EXPECT_EQ(owners.ApplyUpdates(0), 0);
    EXPECT_EQ(owners.FieldByName(QStringLiteral("Owner_id"))->AsInteger(), 3); // the server's key
    const QList<QVariantList> rows = server->Fake.Rows(QStringLiteral("Owners"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][2].value<Money>(), Money::fromRaw(-1));
    EXPECT_EQ(rows[2][1], QVariant(QStringLiteral("Eman")));

    // A refused row comes back as the row's error; nothing is written.
    server->Fake.RefuseRow(QStringLiteral("Owners"), QStringLiteral("Name"), QStringLiteral("Badr"),
                           QStringLiteral("ممنوع"));
    owners.First();
    owners.Next();
    owners.Edit();
    owners.FieldByName(QStringLiteral("Balance"))->SetAsCurrency(Money(7));
    owners.Post();
    EXPECT_EQ(owners.ApplyUpdates(0), 1);
    ASSERT_EQ(owners.LastApplyErrors().size(), 1);
    EXPECT_EQ(owners.LastApplyErrors()[0].Message, QStringLiteral("ممنوع"));
    EXPECT_EQ(owners.ChangeCount(), 1);

    // The provider's own failure is raised with its text.
    TClientDataSet missing;
    missing.SetProvider(&remote);
    missing.SetProviderName(QStringLiteral("Nothing"));
    try {
        missing.Open();
        ADD_FAILURE() << "opened";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Provider 'Nothing' not found"));
    }
}

// The packet a provider answers with arrives value for value, whatever the values hold: the
// client reads it from the answer's text, not from a JSON tree.
TEST_P(RpcLoopbackTest, PacketsArriveValueForValue)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Id"), ftAutoInc);
    fields.Add(QStringLiteral("Name"), ftString, 80);
    fields.Add(QStringLiteral("Notes"), ftMemo);
    fields.Add(QStringLiteral("Small"), ftSmallint);
    fields.Add(QStringLiteral("Big"), ftLargeint);
    fields.Add(QStringLiteral("Flag"), ftBoolean);
    fields.Add(QStringLiteral("Ratio"), ftFloat);
    fields.Add(QStringLiteral("Amount"), ftCurrency);
    fields.Add(QStringLiteral("Stamp"), ftDateTime);
    fields.Add(QStringLiteral("Picture"), ftBlob);
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    const QList<QVariantList> rows = {
        {1, QStringLiteral("عمارة \"النخيل\" \\ /"), controls, -32768,
         QVariant::fromValue(std::numeric_limits<qint64>::min()), true, 0.1,
         QVariant::fromValue(Money::fromString(QStringLiteral("-922337203685477.5807"))),
         QDateTime(QDate(2022, 6, 19), QTime(13, 30, 5, 123)), QByteArray("\x00\xff\x10 binary", 10)},
        {2, QString(), QString(QString::fromUcs4(U"\U0001F600") + QChar(0xd800)), 32767,
         QVariant::fromValue(std::numeric_limits<qint64>::max()), false, 1e16,
         QVariant::fromValue(Money::fromString(QStringLiteral("922337203685477.5807"))),
         QDateTime(QDate(1, 1, 1), QTime(0, 0)), QByteArray()},
        QVariantList(fields.Count()),
    };
    server->Fake.SetTable(QStringLiteral("Kinds"), fields, rows);
    auto connection = server->connect(GetParam());
    TRemoteProvider remote(*connection, QStringLiteral("TTestData"));
    const TDataPacket packet = remote.GetRecords(QStringLiteral("Kinds"));
    EXPECT_EQ(packet.Fields, fields);
    EXPECT_EQ(packet.Rows, rows);
}

// A packet of megabytes, which the system takes from the server and gives to the client in many
// pieces, arrives whole, and the connection goes on. Once sent, its memory is given back to the
// answers' budget.
TEST_P(RpcLoopbackTest, ALargePacketArrivesWhole)
{
    const QList<QVariantList> rows = FillLarge(server->Fake);
    auto connection = server->connect(GetParam());
    TRemoteProvider remote(*connection, QStringLiteral("TTestData"));
    EXPECT_EQ(remote.GetRecords(QStringLiteral("Large")).Rows, rows);
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("after")),
              QStringLiteral("after"));
    const rpc::TRpcAnswerBudget &budget = server->server().dispatcher().answerBudget();
    EXPECT_TRUE(WaitUntil([&] { return budget.held() == 0; })) << budget.held() << " bytes still held";
}

// An answer larger than the message limit, which no client could read, is an error naming the
// limit; the session goes on, and an answer within the limit comes whole.
TEST_P(RpcLoopbackTest, AnAnswerPastTheMessageLimitIsAnError)
{
    TRpcServerSettings settings = TestSettings();
    settings.maxMessageSize = 64 * 1024;
    server = std::make_unique<TTestServer>(settings);
    TFieldDefs fields;
    fields.Add(QStringLiteral("Id"), ftInteger);
    fields.Add(QStringLiteral("Notes"), ftMemo);
    const QList<QVariantList> small = {{1, QString(1000, u'a')}};
    QList<QVariantList> big;
    for (int i = 0; i < 100; ++i)
        big.append({i, QString(1000, u'b')});
    server->Fake.SetTable(QStringLiteral("Small"), fields, small);
    server->Fake.SetTable(QStringLiteral("Big"), fields, big);
    auto connection = server->connect(GetParam());
    TRemoteProvider remote(*connection, QStringLiteral("TTestData"));
    try {
        remote.GetRecords(QStringLiteral("Big"));
        ADD_FAILURE() << "an answer past the limit came";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("65536"))) << error.message().toStdString();
    }
    EXPECT_EQ(remote.GetRecords(QStringLiteral("Small")).Rows, small);
}

TEST_P(RpcLoopbackTest, ProgressCallbacksReachTheClientOverTcpOnly)
{
    auto connection = server->connect(GetParam());
    QList<int> progress;
    const int size = connection->invoke<int>(
        QStringLiteral("TTestService.Upload"), QByteArray(40000, 'x'),
        TRpcCallbackArg{[&](const QJsonValue &value) { progress.append(value.toInt()); }});
    EXPECT_EQ(size, 40000);
    if (GetParam() == Transport::Tcp)
        EXPECT_EQ(progress, (QList<int>{16384, 7232, 0}));
    else
        EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(connection->invoke<int>(QStringLiteral("TTestService.Upload"), QByteArray(), QJsonValue()), 0);
}

// A text longer than a part crosses in parts both ways, whole, with a character whose two
// halves straddle a part's end kept together, and the connection reports every part.
TEST_P(RpcLoopbackTest, LongValuesCrossInParts)
{
    auto connection = server->connect(GetParam());
    QString text(2 * rpc::PartSize + 10, u'a');
    text[rpc::PartSize - 1] = QChar(0xD83D); // one character across the first part's end
    text[rpc::PartSize] = QChar(0xDE00);
    text[2 * rpc::PartSize + 5] = QChar(0x0639);
    QList<std::pair<qint64, qint64>> progress;
    connection->setTransferProgress([&](qint64 done, qint64 total) { progress.append({done, total}); });
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), text), text);
    const qint64 size = text.size();
    const QList<std::pair<qint64, qint64>> oneWay{
        {rpc::PartSize - 1, size}, {2 * rpc::PartSize - 1, size}, {size, size}};
    EXPECT_EQ(progress, oneWay + oneWay);

    // A stream parameter in parts, and the calls after it, go on as before.
    const QByteArray data(3 * rpc::PartSize, 'z');
    EXPECT_EQ(connection->invoke<int>(QStringLiteral("TTestService.Upload"), data, QJsonValue()), data.size());
    EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), "ok"), QStringLiteral("ok"));
}

// A stream sent in parts that split its Base64 groups (a part is at most, not exactly, a part's
// size) reaches the method whole and mapped from the spool file, not held in the server's memory;
// a long text that only looks like Base64, or stops being it, comes back exactly as sent.
TEST_P(RpcLoopbackTest, SpooledStreamsCrossWhateverThePartsSplit)
{
    auto connection = server->connect(GetParam());
    QByteArray data(3 * rpc::PartSize + 1, Qt::Uninitialized); // 4 * PartSize + 4 characters
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919 + i / 251) & 0xff);
    const QString base64 = QString::fromLatin1(data.toBase64()); // ends with "=="
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    qint64 number = 100;
    // Sends the text in parts of the given sizes, the rest in whole parts; answers its reference.
    const auto send = [&](const QString &text, const QList<qsizetype> &sizes) {
        ++number;
        qsizetype offset = 0;
        for (qsizetype size : sizes) {
            connection->call(rpc::PutPartMethod, QJsonArray{number, text.mid(offset, size)});
            offset += size;
        }
        for (; offset < text.size(); offset += rpc::PartSize)
            connection->call(rpc::PutPartMethod, QJsonArray{number, text.mid(offset, rpc::PartSize)});
        return rpc::PartsReference(number, text.size());
    };
    const struct
    {
        const char *what;
        QList<qsizetype> sizes;
    } splits[] = {
        {"one character past a group", {rpc::PartSize - 3, rpc::PartSize - 1, rpc::PartSize - 2}},
        {"parts of one to three characters", {1, 2, 3, 1, rpc::PartSize}},
        {"the padding alone in the last part", {2, rpc::PartSize, rpc::PartSize, rpc::PartSize, rpc::PartSize}},
        {"between the two padding characters", {3, rpc::PartSize, rpc::PartSize, rpc::PartSize, rpc::PartSize}},
    };
    for (const auto &s : splits) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(
            connection->call(QStringLiteral("TTestService.Digest"), QJsonArray{send(base64, s.sizes)}).at(0).toString(),
            digest);
    }
    const QString mapped =
        connection->call(QStringLiteral("TTestService.MappedFrom"), QJsonArray{send(base64, {rpc::PartSize - 1})})
            .at(0)
            .toString();
    EXPECT_TRUE(mapped.startsWith(QDir::tempPath() + u'/')) << "mapped from: " << mapped.toStdString();

    const struct
    {
        const char *what;
        QString text;
    } texts[] = {
        {"Base64 letters without padding", base64.left(base64.size() - 4) + QStringLiteral("ab")},
        {"Base64 until a space in the last part", base64 + QStringLiteral(" and then words")},
        {"padding in the middle", base64.left(rpc::PartSize + 2) + QStringLiteral("==") + base64.mid(rpc::PartSize)},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(
            connection->call(QStringLiteral("TTestService.Echo"), QJsonArray{send(t.text, {rpc::PartSize - 1, 5})})
                .at(0)
                .toString(),
            t.text);
    }
    // Text that is not Base64 is refused as a stream, as a whole value is.
    try {
        connection->call(QStringLiteral("TTestService.Digest"), QJsonArray{send(texts[2].text, {rpc::PartSize})});
        ADD_FAILURE() << "no error";
    } catch (const ERpcError &e) {
        EXPECT_EQ(e.code(), TRpcErrorCode::InvalidParams) << e.message().toStdString();
    }
}

// A spooled stream is known to the call by its parameter's position only. A parameter written as
// the object {"rpc.spool": 0} is the plain object it is: a text or stream parameter refuses it
// instead of reading another parameter's spooled value, and a variant takes it as an object.
TEST_P(RpcLoopbackTest, NoParameterCanNameASpooledValue)
{
    auto connection = server->connect(GetParam());
    // Longer than a part: the connection sends it in parts, and the server spools it.
    const QString base64 = QString::fromLatin1(QByteArray(2 * rpc::PartSize, 's').toBase64());
    const QJsonObject forged{{QStringLiteral("rpc.spool"), 0}};
    // AllTypes: text, number, small, large, flag, real, amount, stream, variant, then the out values.
    const auto allTypes = [](const QJsonValue &text, const QJsonValue &stream, const QJsonValue &variant) {
        const QJsonValue out;
        return QJsonArray{text, 0, 0, 0, false, 0, "0", stream, variant, out, out, out, out, out, out, "0", out, out};
    };
    const struct
    {
        const char *what;
        const char *method;
        QJsonArray params;
        QString refusal;
    } forgeries[] = {
        {"a text beside a spooled stream", "TTestService.AllTypes", allTypes(forged, base64, QJsonValue()),
         QStringLiteral("Parameter 1 of TTestService.AllTypes: expected a string")},
        {"a stream", "TTestService.AllTypes", allTypes(QString(), forged, QJsonValue()),
         QStringLiteral("Parameter 8 of TTestService.AllTypes: expected a stream as Base64 text")},
        {"a stream alone", "TTestService.Digest", QJsonArray{forged},
         QStringLiteral("Parameter 1 of TTestService.Digest: expected a stream as Base64 text")},
    };
    for (const auto &f : forgeries) {
        SCOPED_TRACE(f.what);
        try {
            connection->call(QString::fromLatin1(f.method), f.params);
            ADD_FAILURE() << "no error";
        } catch (const ERpcError &e) {
            EXPECT_EQ(e.code(), TRpcErrorCode::InvalidParams);
            EXPECT_EQ(e.message(), f.refusal);
        }
    }
    // Beside a spooled stream, a variant comes back as the object it was sent as, and the stream
    // as it was sent. The answer: the result, then the out values (the stream's, the variant's last).
    const QJsonArray answer = connection->call(QStringLiteral("TTestService.AllTypes"),
                                               allTypes(QString(), base64, forged));
    EXPECT_EQ(answer.at(9).toObject(), forged);
    EXPECT_EQ(answer.at(8).toString(), base64);
}

// An upload spooled whole becomes the file at a new name without a copy, on the disk and made as
// a file the server writes is; only once, for two names of one file would be one file changed
// through both. A part of it, a value kept in memory and a name the file cannot take are left to
// the caller to copy, and leave nothing at the name.
TEST(RpcSpool, AValueSpooledWholeTakesANameOnce)
{
    QByteArray data(2 * rpc::PartSize + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + i / 509) & 0xff);
    const QString base64 = QString::fromLatin1(data.toBase64());
    rpc::TRpcSpoolScope scope;
    rpc::TRpcSpooledValue spooled;
    for (qsizetype offset = 0; offset < base64.size(); offset += rpc::PartSize)
        spooled.append(base64.mid(offset, rpc::PartSize));
    rpc::TRpcSpooledValue inMemory;
    inMemory.append(QStringLiteral("QUJD"));
    const QByteArray whole = scope.add(0, std::move(spooled))->bytes();
    const QByteArray small = scope.add(1, std::move(inMemory))->bytes();

    QTemporaryDir folder; // on the temporary folder's file system, as the spool is
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString name;
        rpc::TSpoolLink expected;
    } cases[] = {
        {"a part of the spooled value", whole.left(whole.size() - 1), QStringLiteral("part.bin"),
         rpc::TSpoolLink::Copy},
        {"a value kept in memory", small, QStringLiteral("small.bin"), rpc::TSpoolLink::Copy},
        {"a folder that does not exist", whole, QStringLiteral("none/whole.bin"), rpc::TSpoolLink::Copy},
        {"the whole spooled value", whole, QStringLiteral("whole.bin"), rpc::TSpoolLink::Linked},
        {"the same value again", whole, QStringLiteral("again.bin"), rpc::TSpoolLink::Copy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString failure;
        EXPECT_EQ(rpc::LinkSpooledFile(c.bytes, folder.filePath(c.name), &failure), c.expected);
        EXPECT_EQ(failure, QString());
        EXPECT_EQ(QFileInfo::exists(folder.filePath(c.name)), c.expected == rpc::TSpoolLink::Linked);
    }
    QFile linked(folder.filePath(QStringLiteral("whole.bin")));
    ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
    EXPECT_TRUE(linked.readAll() == data);
    QFile made(folder.filePath(QStringLiteral("made.bin")));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("whole.bin"))).permissions(), made.permissions());
}

// The messages that carry a part of Base64, made around the part, are the bytes the JSON writer
// makes of them.
TEST(RpcMessages, PartsOfBase64AreWrittenAsTheJsonWriterWritesThem)
{
    QByteArray bytes(65536 + 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919 + i / 251) & 0xff);
    const auto compact = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    for (const QByteArray &part : {bytes.toBase64(), QByteArray(""), QByteArray("+/==")}) {
        SCOPED_TRACE(part.left(8).toStdString());
        const QString text = QString::fromLatin1(part);
        for (const QJsonValue &id : {QJsonValue(7), QJsonValue(QStringLiteral("x"))}) {
            EXPECT_EQ(
                rpc::PutPartJson(id, 3, part),
                compact(QJsonObject{
                    {"jsonrpc", "2.0"}, {"id", id}, {"method", rpc::PutPartMethod}, {"params", QJsonArray{3, text}}}));
            EXPECT_EQ(rpc::PartResultJson(id, part),
                      compact(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", QJsonArray{text}}}));
        }
    }
}

// A transport of its own, logged in, for messages exactly as written: a call's answer comes back
// as the server sent it, references to parts and all.
class RawWire
{
public:
    RawWire(const TTestServer &server, Transport transport)
    {
        const TRpcConnectionParams params = server.params(transport);
        if (transport == Transport::Tcp)
            m_transport = std::make_unique<TRpcTcpClient>(params);
        else
            m_transport = std::make_unique<TRpcHttpClient>(params);
        m_transport->connectToServer();
        call(rpc::LoginMethod, QJsonArray{params.user, params.password});
    }
    ~RawWire() { m_transport->close(); }

    // The answer's "result", or its "error" object.
    QJsonValue call(const QString &method, const QJsonArray &params)
    {
        const qint64 id = ++m_id;
        const TRpcAnswerText answer = m_transport->exchange(rpc::RequestJson(id, method, params), id, {});
        return answer.Member(u"error").isNull() ? answer.MemberValue(u"result") : answer.MemberValue(u"error");
    }

private:
    std::unique_ptr<TRpcClientTransport> m_transport;
    qint64 m_id = 0;
};

bool ProcessHasOpen(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QString name = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
        if (name == canonical || name == canonical + QStringLiteral(" (deleted)"))
            return true;
    }
    return false;
}

QByteArray Sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// A stream a method answers from a file is served from the file it opened: each part asked for,
// in any order, again, or from inside a Base64 group, is exactly the characters of the file's
// Base64 from that offset, as a text kept whole gave them; the file stays open until its last
// part has gone and is then closed; a file replaced by another meanwhile is served as it was
// opened, and one cut short in place fails the part instead of sending other bytes.
TEST_P(RpcLoopbackTest, StreamsAnsweredFromAFileAreReadPartByPart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plan.bin"));
    QByteArray data(3 * rpc::StreamPartBytes + 2, Qt::Uninitialized); // three parts and a padded group
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919 + i / 257) & 0xff);
    const auto writeFile = [](const QString &name, const QByteArray &bytes) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    writeFile(path, data);
    const QString base64 = QString::fromLatin1(data.toBase64());
    ASSERT_EQ(base64.size(), 3 * rpc::PartSize + 4);

    RawWire wire(*server, GetParam());
    const QJsonValue reference = wire.call(QStringLiteral("TTestService.FileStream"), QJsonArray{path}).toArray().at(0);
    const qint64 number = rpc::PartsNumber(reference);
    ASSERT_GE(number, 0) << QJsonDocument(QJsonObject{{"answer", reference}}).toJson().toStdString();
    EXPECT_EQ(reference.toObject().value(rpc::LengthKey).toInteger(), base64.size());
    EXPECT_TRUE(ProcessHasOpen(path));

    const auto part = [&](qint64 offset) { return wire.call(rpc::GetPartMethod, QJsonArray{number, offset}); };
    const struct
    {
        const char *what;
        qint64 offset;
    } fetches[] = {
        {"the second part before the first", rpc::PartSize},
        {"the first part", 0},
        {"the first part again", 0},
        {"from inside a group", 5},
        {"one character before a part's end", rpc::PartSize - 1},
        {"the third part", 2 * rpc::PartSize},
    };
    for (const auto &f : fetches) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(part(f.offset).toArray().at(0).toString(), base64.mid(f.offset, rpc::PartSize));
    }
    for (const qint64 bad : {qint64(-1), qint64(base64.size()) + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(part(bad).toObject().value(QStringLiteral("code")).toInt(), int(TRpcErrorCode::InvalidParams));
    }
    // Replaced the way the file store writes: the old file is served on.
    writeFile(path + QStringLiteral(".new"), QByteArray(data.size(), 'x'));
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(path + QStringLiteral(".new"), path));
    EXPECT_TRUE(ProcessHasOpen(path));
    EXPECT_EQ(part(3 * rpc::PartSize - 2).toArray().at(0).toString(), base64.mid(3 * rpc::PartSize - 2));
    EXPECT_FALSE(ProcessHasOpen(path)); // the last part went: the file it served is closed
    EXPECT_EQ(part(0).toObject().value(QStringLiteral("code")).toInt(), int(TRpcErrorCode::InvalidParams));

    // Cut short in place while its parts are fetched: an error, not other bytes.
    writeFile(path, data);
    const qint64 again = rpc::PartsNumber(
        wire.call(QStringLiteral("TTestService.FileStream"), QJsonArray{path}).toArray().at(0));
    ASSERT_GE(again, 0);
    ASSERT_TRUE(QFile::resize(path, rpc::StreamPartBytes));
    const QJsonObject error = wire.call(rpc::GetPartMethod, QJsonArray{again, rpc::PartSize}).toObject();
    EXPECT_EQ(error.value(QStringLiteral("code")).toInt(), int(TRpcErrorCode::ServerException));
    EXPECT_TRUE(error.value(QStringLiteral("message")).toString().contains(QStringLiteral("cut short")));

    // Through the connection: the same text as before, and to a device part by part.
    writeFile(path, data);
    auto connection = server->connect(GetParam());
    EXPECT_EQ(connection->call(QStringLiteral("TTestService.FileStream"), QJsonArray{path}).at(0).toString(), base64);
    QList<qint64> progress;
    connection->setTransferProgress([&](qint64 done, qint64) { progress.append(done); });
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    TRpcDevices devices;
    devices.Downloads.insert(0, &target);
    EXPECT_EQ(
        connection->call(QStringLiteral("TTestService.FileStream"), QJsonArray{path}, {}, devices).at(0).toInteger(),
        data.size());
    EXPECT_EQ(Sha256(target.data()), Sha256(data));
    EXPECT_EQ(progress, (QList<qint64>{rpc::PartSize, 2 * rpc::PartSize, 3 * rpc::PartSize, base64.size()}));
}

// A client that never fetches the files it is answered holds at most a few of them open: the
// oldest goes, the newest are served.
TEST_P(RpcLoopbackTest, ASessionServesAFewFilesAtOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scan.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * rpc::StreamPartBytes, 'v'));
    file.close();
    RawWire wire(*server, GetParam());
    QList<qint64> numbers;
    for (qsizetype i = 0; i <= rpc::MaxServedFiles; ++i)
        numbers.append(
            rpc::PartsNumber(wire.call(QStringLiteral("TTestService.FileStream"), QJsonArray{path}).toArray().at(0)));
    EXPECT_EQ(
        wire.call(rpc::GetPartMethod, QJsonArray{numbers.first(), 0}).toObject().value(QStringLiteral("code")).toInt(),
        int(TRpcErrorCode::InvalidParams));
    for (const qint64 number : numbers.mid(1))
        EXPECT_EQ(wire.call(rpc::GetPartMethod, QJsonArray{number, 0}).toArray().at(0).toString().size(),
                  rpc::PartSize);
}

// A stream read from a device crosses in parts of whole groups and reaches the method whole; one
// that fits in a part goes in the message, as the same bytes in memory would.
TEST_P(RpcLoopbackTest, StreamsReadFromADeviceCrossWhole)
{
    auto connection = server->connect(GetParam());
    for (const qsizetype size :
         {qsizetype(0), qsizetype(40000), qsizetype(rpc::StreamPartBytes), qsizetype(2 * rpc::StreamPartBytes + 1)}) {
        SCOPED_TRACE(size);
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            data[i] = char((i * 131 + i / 4099) & 0xff);
        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        QList<qint64> progress;
        connection->setTransferProgress([&](qint64 done, qint64) { progress.append(done); });
        EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Digest"), rpcUpload(source)),
                  QString::fromLatin1(Sha256(data)));
        EXPECT_EQ(progress.size(), size > rpc::StreamPartBytes ? 3 : 0);
    }
}

TEST_P(RpcLoopbackTest, PartsThatDoNotAddUpAreRefused)
{
    auto connection = server->connect(GetParam());
    connection->call(rpc::PutPartMethod, QJsonArray{7, QStringLiteral("abcde")});
    const struct
    {
        const char *what;
        QString method;
        QJsonArray params;
    } cases[] = {
        {"no parts sent", QStringLiteral("TTestService.Echo"), QJsonArray{rpc::PartsReference(99, 5)}},
        {"fewer parts than the length", QStringLiteral("TTestService.Echo"), QJsonArray{rpc::PartsReference(7, 6)}},
        {"a value never kept", rpc::GetPartMethod, QJsonArray{5, 0}},
        {"parts of nothing", rpc::PutPartMethod, QJsonArray{7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            connection->call(c.method, c.params);
            ADD_FAILURE() << "no error";
        } catch (const ERpcError &e) {
            EXPECT_EQ(e.code(), TRpcErrorCode::InvalidParams) << e.message().toStdString();
        }
    }

    // Before the login, nothing may be kept on the server.
    TTestServer gated(TestSettings(), QStringList{QStringLiteral("Login_User")});
    auto early = gated.connect(GetParam());
    try {
        early->call(rpc::PutPartMethod, QJsonArray{1, QStringLiteral("x")});
        ADD_FAILURE() << "no error";
    } catch (const ERpcError &e) {
        EXPECT_EQ(e.code(), TRpcErrorCode::NotLoggedIn);
    }
}

TEST_P(RpcLoopbackTest, CallTimeoutClosesTheConnection)
{
    TRpcConnectionParams params = server->params(GetParam());
    // The limit holds for the opening call too: long enough for it on a loaded machine, as the
    // call that never answers runs past any limit.
    params.callTimeoutMs = 2000;
    TRpcConnection connection(params);
    connection.open();
    try {
        connection.invoke<bool>(QStringLiteral("TTestService.WaitForRelease"));
        ADD_FAILURE() << "answered";
    } catch (const ERpcConnectionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The server did not answer within 2 seconds"));
    }
    EXPECT_FALSE(connection.isOpen());
    TTestService::Release();
    try {
        connection.invoke<QString>(QStringLiteral("TTestService.GetVersion"));
        ADD_FAILURE() << "answered";
    } catch (const ERpcConnectionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not connected to the server"));
    }
}

TEST_P(RpcLoopbackTest, LostServerRaisesAClearError)
{
    auto connection = server->connect(GetParam());
    server.reset();
    try {
        connection->invoke<QString>(QStringLiteral("TTestService.GetVersion"));
        ADD_FAILURE() << "answered";
    } catch (const ERpcConnectionError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(connection->isOpen());
}

TEST_P(RpcLoopbackTest, NoServerRaisesCannotConnect)
{
    TRpcConnectionParams params = server->params(GetParam());
    server.reset();
    TRpcConnection connection(params);
    try {
        connection.open();
        ADD_FAILURE() << "connected";
    } catch (const ERpcConnectionError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot connect to the server at 127.0.0.1:")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(connection.isOpen());
}

// ---- Not per transport ------------------------------------------------------------------------

// The client's text for a call the server did not answer in time names the timeout in seconds,
// with the singular for exactly 1 second, in either language.
TEST(RpcClientTexts, TheNoAnswerTextNamesTheTimeoutInSeconds)
{
    const struct
    {
        int milliseconds;
        const char *english;
        const char *arabic;
    } cases[] = {
        {200, "The server did not answer within 0.2 seconds", "لم يرد الخادم خلال 0.2 ثانية"},
        {1000, "The server did not answer within 1 second", "لم يرد الخادم خلال ثانية واحدة"},
        {1500, "The server did not answer within 1.5 seconds", "لم يرد الخادم خلال 1.5 ثانية"},
        {30000, "The server did not answer within 30 seconds", "لم يرد الخادم خلال 30 ثانية"},
    };
    const std::optional<bool> previous = ServerTextsArabic();
    for (const auto &c : cases) {
        for (const bool arabic : {false, true}) {
            SetServerTextsArabic(arabic);
            EXPECT_EQ(rpc::NoAnswerText(c.milliseconds), QString::fromUtf8(arabic ? c.arabic : c.english))
                << c.milliseconds << " ms" << (arabic ? ", Arabic" : "");
        }
    }
    SetServerTextsArabic(previous);
}

TEST(RpcSessionTimeoutTest, OnlyHttpSessionsExpireWhenIdle)
{
    // Both sessions stay until the clock moves past the timeout, however slowly the set-up runs.
    HeldIdleClock clock;
    TRpcServerSettings settings = TestSettings();
    settings.httpSessionTimeoutMs = 300;
    TTestServer server(settings);
    const int before = TTestService::Live;
    auto tcp = server.connect(Transport::Tcp);
    auto http = server.connect(Transport::Http);
    tcp->invoke(QStringLiteral("TTestService.SetValue"), 1);
    http->invoke(QStringLiteral("TTestService.SetValue"), 2);
    ASSERT_EQ(TTestService::Live, before + 2);
    ASSERT_EQ(server.server().sessionCount(), 2);

    clock.moveOn(settings.httpSessionTimeoutMs + 1);
    ASSERT_TRUE(WaitUntil([&] { return server.server().sessionCount() == 1; }, 5000 * kTimeStretch));
    // Freed with its session, once the session's thread has stopped.
    EXPECT_TRUE(WaitUntil([&] { return TTestService::Live == before + 1; }, 5000 * kTimeStretch));
    try {
        http->invoke<int>(QStringLiteral("TTestService.Value"));
        ADD_FAILURE() << "the expired session answered";
    } catch (const ERpcConnectionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The session with the server has ended; please connect again"));
    }
    EXPECT_FALSE(http->isOpen());
    EXPECT_EQ(tcp->invoke<int>(QStringLiteral("TTestService.Value")), 1);

    // A reconnect gets a new, empty session.
    http->open();
    EXPECT_EQ(http->invoke<int>(QStringLiteral("TTestService.Value")), 0);
}

TEST(RpcSessionTimeoutTest, ACallInProgressKeepsTheSessionAlive)
{
    TTestService::ResetRelease();
    HeldIdleClock clock;
    TRpcServerSettings settings = TestSettings();
    settings.httpSessionTimeoutMs = 100;
    TTestServer server(settings);
    auto busy = server.connect(Transport::Http);
    auto idle = server.connect(Transport::Http);
    ASSERT_EQ(server.server().sessionCount(), 2);
    // Once the call waits on the server the clock moves past the timeout; the idle session going
    // shows that a sweep has seen it, and the busy one stays. Joined on every way out: a call
    // that throws is reported as a failure, not ended by std::terminate for a thread still running.
    bool swept = false;
    std::jthread mover([&] {
        if (WaitUntil([] { return TTestService::Waiting == 1; }, 5000 * kTimeStretch)) {
            clock.moveOn(settings.httpSessionTimeoutMs + 1);
            swept = WaitUntil([&] { return server.server().sessionCount() == 1; }, 5000 * kTimeStretch);
        }
        TTestService::Release();
    });
    EXPECT_TRUE(busy->invoke<bool>(QStringLiteral("TTestService.WaitForRelease")));
    mover.join();
    EXPECT_TRUE(swept);
}

TEST(RpcServerTest, DefaultErrorHookWritesTheServerErrorLine)
{
    QTemporaryDir dir;
    const TAppPaths saved = AppPaths();
    SetAppPaths(AppPathsFor(dir.filePath(QStringLiteral("Svr"))));
    {
        TRpcServer server(TestSettings());
        server.dispatcher()
            .registerClass<TTestService>(QStringLiteral("TTestService"))
            .registerMethod(QStringLiteral("Fail"), &TTestService::Fail);
        server.start();
        TRpcConnectionParams params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = server.tcpPort();
        TRpcConnection connection(params);
        connection.open();
        EXPECT_THROW(connection.invoke(QStringLiteral("TTestService.Fail"), "disk full"), ERpcError);
    }
    QFile log(DailyLogFileName(QDate::currentDate()));
    SetAppPaths(saved);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("ServerError_disk full"));
}

// cpp-httplib sets SO_REUSEPORT by default, with which a second server bound the HTTP port of a
// running one without an error and took half of its connections.
TEST(RpcServerTest, BindFailureGivesTheReasonAndStartsNothing)
{
    TTestServer running;
    for (const Transport busy : {Transport::Tcp, Transport::Http}) {
        SCOPED_TRACE(busy == Transport::Tcp ? "TCP port in use" : "HTTP port in use");
        TRpcServerSettings settings = TestSettings();
        settings.tcpPort = busy == Transport::Tcp ? running.port(Transport::Tcp) : 0;
        settings.httpPort = busy == Transport::Http ? running.port(Transport::Http) : 0;
        TRpcServer second(settings);
        try {
            second.start();
            ADD_FAILURE() << "started";
        } catch (const ERpcListenError &e) {
            EXPECT_EQ(e.service(), busy == Transport::Tcp ? QStringLiteral("TCP") : QStringLiteral("HTTP"));
            EXPECT_EQ(e.port(), running.port(busy));
            EXPECT_TRUE(e.reason().contains(QStringLiteral("already in use"))) << e.reason().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not bind socket."))) << e.message().toStdString();
        }
        EXPECT_FALSE(second.isRunning());
    }
    // The first server still serves both transports.
    EXPECT_EQ(running.connect(Transport::Tcp)->invoke<QString>(QStringLiteral("TTestService.GetVersion")),
              QStringLiteral("1.0.13"));
    EXPECT_EQ(running.connect(Transport::Http)->invoke<QString>(QStringLiteral("TTestService.GetVersion")),
              QStringLiteral("1.0.13"));
}

TEST(RpcConnectionParamsTest, ReadsTheConnectionLines)
{
    const TRpcConnectionParams web = TRpcConnectionParams::fromLines(
        {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("Port=8081"),
         QStringLiteral("HostName=srv.example"), QStringLiteral("URLPath=/varnhold/"),
         QStringLiteral("DSAuthenticationUser=a=b"), QStringLiteral("dsauthenticationpassword=p")});
    EXPECT_TRUE(web.isHttp());
    EXPECT_EQ(web.port, 8081);
    EXPECT_EQ(web.host, QStringLiteral("srv.example"));
    EXPECT_EQ(web.httpRoute(), QStringLiteral("/varnhold/rpc"));
    EXPECT_EQ(web.user, QStringLiteral("a=b"));
    EXPECT_EQ(web.password, QStringLiteral("p"));

    // Only the host: the driver's own protocol and port.
    const TRpcConnectionParams local = TRpcConnectionParams::fromLines({QStringLiteral("HostName=LocalHost")});
    EXPECT_FALSE(local.isHttp());
    EXPECT_EQ(local.port, 211);
    EXPECT_EQ(local.httpRoute(), QStringLiteral("/rpc"));
}

TEST(RpcConnectionParamsTest, UnknownProtocolIsRefused)
{
    TRpcConnectionParams params;
    params.protocol = QStringLiteral("pipe");
    TRpcConnection connection(params);
    EXPECT_THROW(connection.open(), ERpcConnectionError);
}

} // namespace

namespace {

struct TSharedCounter
{
    int Value = 0;
};

// Runs the task on the session's thread and waits for it.
int RunOnSession(TRpcSession &session, const std::function<int()> &task)
{
    std::promise<int> done;
    EXPECT_TRUE(session.post([&] { done.set_value(task()); }));
    return done.get_future().get();
}

TEST(RpcSessionData, SharedWithinASessionAndNotBetweenSessions)
{
    TRpcSession first(QStringLiteral("s1"), {});
    TRpcSession second(QStringLiteral("s2"), {});
    RunOnSession(first, [&] { return ++first.data<TSharedCounter>().Value; });
    EXPECT_EQ(RunOnSession(first, [&] { return ++first.data<TSharedCounter>().Value; }), 2);
    EXPECT_EQ(RunOnSession(second, [&] { return second.data<TSharedCounter>().Value; }), 0);
    first.end();
    second.end();
}

} // namespace

namespace {

// rpc.putPart straight at the dispatcher (a client of the system never sends a part over the
// size, so the connection cannot be made to): parts up to the size, numbers from 0, and a
// session's unused parts up to the limit; past it the call is refused and they all go.
TEST(RpcPartBounds, PartsAreBoundedInSizeNumberAndSessionTotal)
{
    TRpcDispatcher dispatcher;
    dispatcher.setUnclaimedPartsLimit(2 * rpc::PartSize + 1);
    dispatcher.registerClass<TTestService>(QStringLiteral("TTestService"))
        .registerMethod(QStringLiteral("Echo"), &TTestService::Echo);
    TRpcSession session(QStringLiteral("parts"), {});
    const auto call = [&](const QString &method, const QJsonArray &params) {
        QJsonObject answer;
        RunOnSession(session, [&] {
            answer =
                QJsonDocument::fromJson(dispatcher.dispatch(session, rpc::RequestJson(1, method, params), {})).object();
            return 0;
        });
        return answer.contains(QStringLiteral("error"))
            ? answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString()
            : QString();
    };
    const QString part(rpc::PartSize, u'a');
    const struct
    {
        const char *what;
        QJsonArray params;
        const char *refusal; // empty: taken
    } steps[] = {
        {"a part over the size", {1, QString(part + u'a')}, "is over the"},
        {"a negative number", {-1, QStringLiteral("a")}, "is negative"},
        {"number 0", {0, part}, ""},
        {"a second value", {1, part}, ""},
        {"one character more than the limit", {1, QStringLiteral("aa")}, "they were all dropped"},
        {"after the drop, room again", {2, part}, ""},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        const QString error = call(rpc::PutPartMethod, s.params);
        if (*s.refusal)
            EXPECT_TRUE(error.contains(QLatin1String(s.refusal))) << error.toStdString();
        else
            EXPECT_EQ(error, QString());
    }
    EXPECT_FALSE(call(QStringLiteral("TTestService.Echo"), {rpc::PartsReference(0, part.size())}).isEmpty())
        << "the dropped parts are gone";
    EXPECT_EQ(call(QStringLiteral("TTestService.Echo"), {rpc::PartsReference(2, part.size())}), QString());
    // The used value no longer counts against the limit.
    EXPECT_EQ(call(rpc::PutPartMethod, {3, part}), QString());
    EXPECT_EQ(call(rpc::PutPartMethod, {4, part}), QString());
    session.end();
}

// Parts of a stream are spooled to disk and bounded only by the session's total; parts of a text
// that is not Base64 lie in memory and are bounded there as well.
TEST(RpcPartBounds, TextKeptInMemoryHasABoundOfItsOwn)
{
    TRpcDispatcher dispatcher;
    dispatcher.setUnclaimedPartsLimit(10 * rpc::PartSize, 2 * rpc::PartSize + 1);
    TRpcSession session(QStringLiteral("memory"), {});
    const auto putPart = [&](qint64 number, const QString &part) {
        QJsonObject answer;
        RunOnSession(session, [&] {
            answer = QJsonDocument::fromJson(
                         dispatcher.dispatch(session, rpc::RequestJson(1, rpc::PutPartMethod, QJsonArray{number, part}),
                                             {}))
                         .object();
            return 0;
        });
        return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    };
    const QString base64(rpc::PartSize, u'a');
    const QString text = QString(rpc::PartSize - 1, u'a') + u' ';
    const struct
    {
        const char *what;
        qint64 number;
        QString part;
        const char *refusal; // empty: taken
    } steps[] = {
        {"a stream past the memory bound, spooled", 1, base64, ""},
        {"its second part", 1, base64, ""},
        {"its third part", 1, base64, ""},
        {"a text of one part", 2, text, ""},
        {"a second text: two parts in memory", 3, text, ""},
        {"two characters more in memory", 4, QStringLiteral("  "), "kept in memory would pass"},
        {"after the drop, room again", 5, text, ""},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        const QString error = putPart(s.number, s.part);
        if (*s.refusal)
            EXPECT_TRUE(error.contains(QLatin1String(s.refusal))) << error.toStdString();
        else
            EXPECT_EQ(error, QString());
    }
    session.end();
}

} // namespace

namespace {

// The messages are written without a QJsonObject: each must be what Qt's writer makes of the
// same object, byte for byte, whatever the id and the texts hold.
TEST(RpcMessageText, EveryMessageIsWhatTheJsonWriterWrites)
{
    const auto compact = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const QJsonArray values{QStringLiteral("ping"), 1.5,  qint64(1) << 60,
                            QJsonValue(),           true, QJsonObject{{QStringLiteral("k"), 1}}};
    const struct
    {
        const char *what;
        QJsonValue id;
        QString method;
    } cases[] = {
        {"a whole number", 7, QStringLiteral("TBench.Echo")},
        {"a negative number", -3, QStringLiteral("M")},
        {"a fraction", 2.25, QStringLiteral("M")},
        {"past 2^53", double(qint64(1) << 60), QStringLiteral("M")},
        {"a large integer", qint64(1) << 60, QStringLiteral("M")},
        {"a text id", QStringLiteral("abc"), QStringLiteral("M")},
        {"quotes and backslashes", QStringLiteral("a\"b\\c"), QStringLiteral("T.\"quoted\"\\")},
        {"control characters", QStringLiteral("line\nfeed\ttab\x01"), QStringLiteral("M\r\n")},
        {"Arabic and a character past the BMP", QStringLiteral("رقم 😀"), QStringLiteral("طريقة")},
        {"a lone surrogate", QString(QChar(0xD800)), QString(QChar(0xDC00))},
        {"null", QJsonValue(), QStringLiteral("M")},
        {"an empty method", 1, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rpc::RequestJson(c.id, c.method, values),
                  compact({{"jsonrpc", "2.0"}, {"id", c.id}, {"method", c.method}, {"params", values}}));
        EXPECT_EQ(rpc::ResultJson(c.id, values), compact({{"jsonrpc", "2.0"}, {"id", c.id}, {"result", values}}));
        EXPECT_EQ(rpc::NotificationJson(c.method, values),
                  compact({{"jsonrpc", "2.0"}, {"method", c.method}, {"params", values}}));
        // An answer written around a value's text: the same bytes as the answer of the value.
        const QByteArray valueText = QJsonDocument(values).toJson(QJsonDocument::Compact);
        EXPECT_EQ(rpc::ResultWithValueText(c.id, valueText).joined(),
                  compact({{"jsonrpc", "2.0"}, {"id", c.id}, {"result", QJsonArray{values}}}));
    }
    // No id (undefined) leaves the key out, as QJsonObject does.
    EXPECT_EQ(rpc::ResultJson(QJsonValue(QJsonValue::Undefined), {}), QByteArray(R"({"jsonrpc":"2.0","result":[]})"));
}

// The members of an answer as the client reads them: a result array that ends the answer is
// taken whole without being read through (its reader checks it), anything else read as JSON.
TEST(RpcAnswerText, MembersAreReadAndALastResultArrayIsLeftToItsReader)
{
    const struct
    {
        const char *what;
        QByteArray text;
        bool isObject;
        QByteArray result; // the result member's text (null: none)
        QJsonValue resultValue; // as its reader reads it (undefined: no value)
    } cases[] = {
        {"a packet's answer", R"({"id":7,"jsonrpc":"2.0","result":[{"fields":[],"rows":[[1,"a]"]]}]})", true,
         R"([{"fields":[],"rows":[[1,"a]"]]}])",
         QJsonArray{QJsonObject{{"fields", QJsonArray()}, {"rows", QJsonArray{QJsonArray{1, "a]"}}}}}},
        {"white space around the end", "{ \"result\" : [ 1 ] \n}\r\n", true, "[ 1 ]", QJsonArray{1}},
        {"a member after the result", R"({"result":[1],"x":[2]})", true, R"([1],"x":[2])",
         QJsonValue(QJsonValue::Undefined)},
        {"an error answer", R"({"error":{"code":-32000,"message":"]"},"id":1,"jsonrpc":"2.0"})", true, QByteArray(),
         QJsonValue(QJsonValue::Undefined)},
        {"a result that is no array", R"({"id":1,"result":"text"})", true, R"("text")", QJsonValue("text")},
        {"the closing brace missing", R"({"id":1,"result":[1])", false, QByteArray(),
         QJsonValue(QJsonValue::Undefined)},
        {"a brace too many", R"({"id":1,"result":[1]}})", false, QByteArray(), QJsonValue(QJsonValue::Undefined)},
        {"not an object", "[1]", false, QByteArray(), QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TRpcAnswerText answer;
        answer.Text = c.text;
        ASSERT_EQ(answer.ReadMembers(), c.isObject);
        if (!c.isObject)
            continue;
        EXPECT_EQ(answer.Member(u"result").toByteArray(), c.result);
        EXPECT_EQ(answer.MemberValue(u"result"), c.resultValue);
    }
}

// A provider whose packet "rows-N" has N rows of one text of 1,000 characters, written as they
// come, as a server's provider writes the rows of its query.
class TRowsProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &providerName) override
    {
        return TDataPacket::FromJson(GetRecordsJson(providerName));
    }
    QByteArray GetRecordsJson(const QString &providerName) override
    {
        TFieldDefs fields;
        fields.Add(QStringLiteral("Text"), ftMemo);
        TPacketJsonWriter writer(fields);
        const QString text(1000, u'x');
        for (int row = 0, rows = providerName.section(u'-', 1).toInt(); row < rows; ++row) {
            writer.Value(text);
            writer.EndRow();
        }
        return writer.Finish();
    }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

// Answers straight at the dispatcher, each kept (as on its way to the client) while the test
// holds it: an owner's answers stay within its share of the answers' memory, one past it is
// refused with the share named and no rows, and another owner's answer (the administrator's)
// is taken while the first holds its share; with a wait limit the answer past the share waits for
// its turn instead. An answer sent gives its memory back.
TEST(RpcAnswerShares, AnAnswerPastItsOwnersShareIsRefusedAndOthersStillAnswered)
{
    constexpr qint64 kTotal = 6 * 1024 * 1024;
    TRowsProvider rows;
    TRpcDispatcher dispatcher;
    dispatcher.answerBudget().setTotal(kTotal);
    dispatcher.registerClass<TTestData>(QStringLiteral("TTestData"),
                                        [&rows] { return std::make_unique<TTestData>(&rows); });
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    const auto ask = [&](const QString &sessionId, int count) {
        sessions.push_back(std::make_unique<TRpcSession>(sessionId, TRpcSession::TInfo{}));
        TRpcSession &session = *sessions.back();
        rpc::TMessagePieces answer;
        RunOnSession(session, [&] {
            // The user is the session's name up to its dash.
            session.setLoggedIn(true, sessionId.section(u'-', 0, 0));
            answer = dispatcher.answer(session,
                                       rpc::RequestJson(1, QStringLiteral("TTestData.AS_GetRecords"),
                                                        QJsonArray{QStringLiteral("rows-%1").arg(count)}),
                                       {});
            return 0;
        });
        return answer;
    };
    const auto errorOf = [](const rpc::TMessagePieces &answer) {
        const QJsonObject object = QJsonDocument::fromJson(answer.joined()).object();
        EXPECT_NE(object.contains(QStringLiteral("error")), object.contains(QStringLiteral("result")));
        return object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    };
    // Some 1.4 MB each: alone, the user may hold half the total, so two at once.
    rpc::TMessagePieces first = ask(QStringLiteral("heavy-1"), 1400);
    EXPECT_EQ(errorOf(first), QString());
    rpc::TMessagePieces second = ask(QStringLiteral("heavy-2"), 1400);
    EXPECT_EQ(errorOf(second), QString());
    const rpc::TMessagePieces third = ask(QStringLiteral("heavy-3"), 1400);
    const QString refusal = errorOf(third);
    EXPECT_TRUE(refusal.contains(QStringLiteral("would pass the user's share of 3145728 bytes (of the 6291456 bytes")))
        << refusal.toStdString();
    EXPECT_FALSE(third.Hold) << "a refused answer holds nothing";

    // With a wait limit (the server's is the client statements' limit), the same answer waits for
    // its turn instead, and is built once one of the user's earlier answers has been sent.
    dispatcher.answerBudget().setWaitLimit([] { return 60000; });
    rpc::TMessagePieces waited;
    std::thread asking([&] { waited = ask(QStringLiteral("heavy-3b"), 1400); });
    EXPECT_TRUE(WaitUntil([&] { return dispatcher.answerBudget().waitingOf(QStringLiteral("heavy")) == 1; }));
    first = {}; // sent
    asking.join();
    EXPECT_EQ(errorOf(waited), QString());
    first = std::move(waited);
    dispatcher.answerBudget().setWaitLimit({});
    EXPECT_GE(dispatcher.answerBudget().heldBy(QStringLiteral("heavy")), first.size() + second.size());

    // The administrator, while the heavy user holds its share: a list, and a short answer.
    const rpc::TMessagePieces admin = ask(QStringLiteral("admin-1"), 500);
    EXPECT_EQ(errorOf(admin), QString());
    const QJsonObject packet =
        QJsonDocument::fromJson(admin.joined()).object().value(QStringLiteral("result")).toArray().at(0).toObject();
    EXPECT_EQ(TDataPacket::FromJsonObject(packet).Rows.size(), 500);

    // Sent: the heavy user's memory is given back, and it may answer again.
    first = {};
    second = {};
    EXPECT_EQ(dispatcher.answerBudget().heldBy(QStringLiteral("heavy")), 0);
    EXPECT_EQ(errorOf(ask(QStringLiteral("heavy-4"), 1400)), QString());
    EXPECT_EQ(dispatcher.answerBudget().held(), dispatcher.answerBudget().heldBy(QStringLiteral("admin")))
        << "an answer dropped gives its memory back";
    for (auto &session : sessions)
        session->end();
}

} // namespace
