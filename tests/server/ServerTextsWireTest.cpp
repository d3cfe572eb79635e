// Over the real wire, on both engines, on a server set to Arabic ([Global] GUI=1) and on one set
// to English: each refusal of the catalogue of the server's texts that a client can provoke comes
// back in the server's language, whatever database the session opened, and never in the other;
// the transport's own refusals, sent when no session is there to give a language (a connection's
// login, the HTTP service's refusals of requests, a session that ended before its call ran, a
// request that failed inside the server, a TCP call before the login), carry both languages, a
// line each.
// None carries a path of the server's disk, and an Arabic text joins the rights it names with
// Arabic words. The refusals: a method's right, the client SQL's checks, a client statement the
// engine refused (by its class of error, without the engine's words), the bounds of logins
// (sessions per user, a disabled account, the throttle), a database place, the limits of a
// statement's time and of an answer's size, the lease, voucher and cash books' rules, and the file
// store's, the archive's and the user tables' refusals.

#include "core/Common_Types.h"
#include "core/Money.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcArgs.h"
#include "rpc/RpcError.h"
#include "rpc/RpcHttpService.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcSession.h"
#include "server/security/User_Accounts.h"
#include "server/storage/Session_Places.h"
#include "support/LiveServerFixture.h"
#include "support/RawWire.h"
#include "support/RpcTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-texts-1");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The form as a pattern found anywhere in a received text: its values (%1, or @ and @1 of the
// texts that name a number) may be anything.
QRegularExpression FormPattern(const QString &form)
{
    QStringList pieces;
    for (const QString &piece : form.split(QRegularExpression(QStringLiteral("%\\d+|@\\d*"))))
        pieces << QRegularExpression::escape(piece);
    return QRegularExpression(pieces.join(QStringLiteral(".*")), QRegularExpression::DotMatchesEverythingOption);
}

class TClerk
{
public:
    // An empty name: a session that has not logged in.
    TClerk(const TLiveServer &server, const QString &name)
        : m_connection(server.Connect(name, name.isEmpty() ? QString() : kPassword, 60000))
    {}
    ~TClerk() { m_connection->close(); }

    // The text of the refusal: the error answer, or ErrorMessage after the call answered.
    template <class R, class... Args>
    QString refusal(const char *method, const Args &...args)
    {
        try {
            m_connection->invoke<R>(method, args...);
            return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
        } catch (const Exception &error) {
            return error.message();
        }
    }

    // A refusal the method keeps in ErrorMessage and answers: empty when the call raised instead.
    template <class R, class... Args>
    QString kept(const char *method, const Args &...args)
    {
        try {
            m_connection->invoke<R>(method, args...);
        } catch (const Exception &) {
            return QString();
        }
        return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
    }

    // A refusal the method raises as the call's error: empty when the call answered.
    template <class R, class... Args>
    QString raised(const char *method, const Args &...args)
    {
        try {
            m_connection->invoke<R>(method, args...);
        } catch (const Exception &error) {
            return error.message();
        }
        return QString();
    }

    // The same for a call whose values are given as they go on the wire (a callback's null).
    QString refusalOf(const char *method, const QJsonArray &params)
    {
        try {
            m_connection->call(U(method), params);
            return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
        } catch (const Exception &error) {
            return error.message();
        }
    }

    // The reason of a refused login on this session.
    QString login(const QString &name, const QString &password)
    {
        try {
            if (m_connection->invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(name), EncodeFreeText(password)))
                return QString();
            return m_connection->invoke<QString>("TUserSecurity.ErrorMessage");
        } catch (const Exception &error) {
            return error.message();
        }
    }

    QString read(const QString &sql)
    {
        try {
            TClientDataSet data;
            vhtest::OpenThroughProvider(*m_connection, sql, data);
            return QString();
        } catch (const Exception &error) {
            return error.message();
        }
    }

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

// The sessions a case may use: "boss" may do everything, "clerk" has no right on the lease, list
// and cash transfer screens; "gone" is a disabled account.
struct TSessions
{
    const TLiveServer &server;
    TClerk &boss;
    TClerk &clerk;
    int bossId;
};

// What a connection's own login (the transport's login) sends for a user's name and password, to
// the server's database or another.
TRpcConnectionParams LoginParams(const TLiveServer &server, const QString &name, const QString &password,
                                 const QString &database = QString())
{
    TRpcConnectionParams params = server.ConnectionParams();
    params.user = AuthUserFields(
        {name, U("site"), database.isEmpty() ? server.databaseName() : database, U("Exist"),
         QString::fromLatin1(server.engine() == DbEngine::Sqlite ? DbKindAccess : DbKindSqlServer), QString(), false});
    params.password = AuthPasswordFields({password, QString()});
    return params;
}

// The refusal of a connection's own login with a user's name and password (the transport's
// login), or "" when it was accepted.
QString TransportLogin(const TLiveServer &server, const QString &name, const QString &password,
                       const QString &database = QString())
{
    TRpcConnection connection(LoginParams(server, name, password, database));
    try {
        connection.open();
        connection.close();
        return QString();
    } catch (const Exception &error) {
        return error.message();
    }
}

// The error message of a raw HTTP request's answer.
QString HttpRefusal(const TLiveServer &server, const QByteArray &request)
{
    return rpctest::RawHttp(server.httpPort(), request)
        .Body.value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("message"))
        .toString();
}

// The error message of a call of GetVersion over HTTP while the service's test hooks are set: on
// a session of the user logged in over HTTP by hand for it, or on no session (an empty name).
QString HttpCallWithHooks(const TLiveServer &server, const QString &name, TRpcHttpTestHooks hooks)
{
    QByteArray sessionHeader;
    if (!name.isEmpty()) {
        const TRpcConnectionParams params = LoginParams(server, name, kPassword);
        const QString id = rpctest::RawHttp(
                               server.httpPort(),
                               rpctest::Post("/rpc",
                                             rpc::RequestJson(1, rpc::LoginMethod, {params.user, params.password})))
                               .Body.value(QStringLiteral("result"))
                               .toArray()
                               .at(0)
                               .toString();
        if (id.isEmpty())
            return U("the HTTP login was refused");
        sessionHeader = "X-Session-Id: " + id.toLatin1() + "\r\n";
    }
    SetRpcHttpTestHooks(std::move(hooks));
    const QString text = HttpRefusal(
        server, rpctest::Post("/rpc", rpc::RequestJson(2, U("TMethodAdmin.GetVersion"), {}), sessionHeader));
    SetRpcHttpTestHooks({});
    return text;
}

// The refusal of a connection's login to a database of the server that exists and does not open:
// on SQLite a folder where its file would be, on PostgreSQL one that accepts no connections.
QString LoginToADatabaseThatDoesNotOpen(const TLiveServer &server)
{
    const QString name = U("texts_not_open_%1").arg(QCoreApplication::applicationPid());
    const TDbParams params = server.DatabaseParams();
    const QString folder = QDir(params.dataPath).filePath(name + U(".db"));
    if (server.engine() == DbEngine::Sqlite)
        QDir().mkpath(folder);
    else
        server.QueryRows(U("CREATE DATABASE %1 ALLOW_CONNECTIONS false").arg(name));
    const QString text = TransportLogin(server, U("boss"), kPassword, name);
    if (server.engine() == DbEngine::Sqlite)
        QDir(folder).removeRecursively();
    else
        server.QueryRows(U("DROP DATABASE %1").arg(name));
    return text;
}

// Makes the address wait after one more failed login, with the throttle's clock standing still
// so that a session answers without its pause, and gives the refusal of the login then tried; new
// settings forget the counts.
QString WhileTheThrottleWaits(const std::function<QString()> &login)
{
    SetLoginThrottleClock([] { return qint64(0); });
    SetLoginThrottleSettings({1, 1000, 300000});
    QString text;
    for (int i = 0; i < 3; ++i)
        text = login();
    SetLoginThrottleSettings({});
    SetLoginThrottleClock({});
    return text;
}

// The place of the server's only database connection for logged-in sessions is held by another
// user while the call runs, and the call is refused at once.
QString WithoutAPlace(const std::function<QString()> &call)
{
    const TSessionDbLimits saved = SessionDbLimits();
    SetSessionDbLimits({2, 1, 60000});
    TSessionDbPlace other({});
    if (!other.Take(U("another user"), nullptr))
        return U("the other user did not get the place");
    SetSessionDbLimits({2, 1, 0});
    const QString text = call();
    other.Release();
    SetSessionDbLimits(saved);
    return text;
}

// A list far longer than the answers the server is set to hold (MaxAnswerMemory below).
const char *const kLongList = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60000) "
                              "SELECT x, x + 1000003 AS a, x * 7 AS b FROM c";

struct TCase
{
    const char *what;
    TSvrText text;
    std::function<QString(TSessions &)> provoke;
    bool bothLanguages = false; // sent before a session exists
};

const TCase kCases[] = {
    // Rights and the client SQL's checks.
    {"a method's right, of either of two screens", TSvrText::NoRightToCall,
     [](TSessions &s) { return s.clerk.refusal<bool>("TMethodAdmin.ChangeUnitStatus", U("1"), qint16(2)); }},
    {"a method's right, of two operations together", TSvrText::NoRightToCall,
     [](TSessions &s) {
         int draw = 0, deposit = 0;
         return s.clerk.refusal<int>("TMethodAdmin.SaveCashTransfer", s.bossId, TLiveServer::AdminUserId, Money(10),
                                     20260105, 900, s.bossId, QString(), rpcOut(draw), rpcOut(deposit));
     }},
    {"a table client text never writes", TSvrText::ClientSQLMayNotTheTable,
     [](TSessions &s) {
         return s.boss.refusal<bool>("TMethodAdmin.Exec", EncodeFreeText(U("DELETE FROM Vouchers WHERE 1 = 0")));
     }},
    {"a text the engines could read apart", TSvrText::TheServerDoesNotAcceptThis,
     [](TSessions &s) { return s.boss.refusal<bool>("TMethodAdmin.Exec", EncodeFreeText(U("SELECT $1"))); }},
    {"a deletion without a condition", TSvrText::DeletingNeedsAConditionNoRecord,
     [](TSessions &s) {
         return s.boss.refusal<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(U("Lists")),
                                     EncodeFreeText(QString()));
     }},
    // A client statement the engine refuses: the sentence of the engine's class of error, never
    // the engine's own words.
    {"a client statement cut short", TSvrText::SqlFailedNotValid,
     [](TSessions &s) {
         return s.boss.refusal<bool>("TMethodAdmin.Exec", EncodeFreeText(U("DELETE FROM Lists WHERE List_Id =")));
     }},
    {"a client statement naming a field that does not exist", TSvrText::SqlFailedUnknownName,
     [](TSessions &s) { return s.boss.read(U("SELECT No_Such_Field FROM Lists")); }},
    {"a client statement giving a key another record has", TSvrText::SqlFailedUniqueValue,
     [](TSessions &s) {
         return s.boss.refusal<bool>(
             "TMethodAdmin.Exec",
             EncodeFreeText(U("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (1, 1, 'a', 'b')")));
     }},
    {"a client statement leaving a required value empty", TSvrText::SqlFailedRequiredValue,
     [](TSessions &s) {
         return s.boss.refusal<bool>(
             "TMethodAdmin.Exec",
             EncodeFreeText(U("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (NULL, 1, 'a', 'b')")));
     }},
    {"a client statement with a value of the wrong type", TSvrText::SqlFailedWrongValue,
     [](TSessions &s) { return s.boss.read(U("SELECT List_Id FROM Lists LIMIT 'many'")); }},
    // Limits.
    {"the statement time limit", TSvrText::TheStatementRanLongerThanS,
     [](TSessions &s) {
         return s.boss.read(U("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                              "SELECT count(*) FROM c"));
     }},
    {"an answer past the user's share of the answers' memory", TSvrText::TheAnswerWasNotSentThe,
     [](TSessions &s) { return s.boss.read(U(kLongList)); }},
    // Places: kept in ErrorMessage by the methods that answer their failure value, the call's
    // error for the others.
    {"a lookup without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace([&] {
             return s.clerk.kept<QString>("TMethodAdmin.DLookup", LetterPairEncode(U("Lists")),
                                          LetterPairEncode(U("Name_e")), EncodeFreeText(U("List_Id = 1")));
         });
     }},
    {"a count without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace([&] {
             return s.clerk.kept<int>("TMethodAdmin.DCount", LetterPairEncode(U("Lists")), EncodeFreeText(U("1 = 1")));
         });
     }},
    {"a statement without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace(
             [&] { return s.boss.kept<bool>("TMethodAdmin.Exec", EncodeFreeText(U("SELECT 1 FROM Lists"))); });
     }},
    {"a next number without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace([&] {
             return s.clerk.raised<int>("TMethodAdmin.Get_Next_ID", LetterPairEncode(U("Lists")),
                                        LetterPairEncode(U("Item_Id")), LetterPairEncode(U("List_Id = 1")));
         });
     }},
    {"a table's test without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace([&] { return s.clerk.raised<bool>("TMethodAdmin.CheckIfTableExist", U("Lists")); });
     }},
    {"a voucher's cancelling without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) {
         return WithoutAPlace([&] { return s.boss.raised<bool>("TMethodAdmin.DeleteVoucher", 0, 999999); });
     }},
    {"a provider's read without a database place", TSvrText::AllOfTheServersDatabaseConnections,
     [](TSessions &s) { return WithoutAPlace([&] { return s.clerk.read(U("SELECT * FROM Lists")); }); }},
    // Lease and voucher rules.
    {"a unit that is not a number", TSvrText::InvalidUnitNumber,
     [](TSessions &s) { return s.boss.refusal<bool>("TMethodAdmin.ChangeUnitStatus", U("x"), qint16(2)); }},
    {"a voucher that does not exist", TSvrText::VoucherNumberNotFound,
     [](TSessions &s) { return s.boss.refusal<bool>("TMethodAdmin.DeleteVoucher", 0, 999999); }},
    {"a cash transfer that does not exist", TSvrText::TransferNumberNotFound,
     [](TSessions &s) { return s.boss.refusal<bool>("TMethodAdmin.DeleteCashTransfer", 999999); }},
    {"a cash box that would go below zero", TSvrText::CashLedgerBelowZero,
     [](TSessions &s) {
         int draw = 0, deposit = 0;
         return s.boss.refusal<int>("TMethodAdmin.SaveCashTransfer", s.bossId, TLiveServer::AdminUserId, Money(10),
                                    20260105, 900, s.bossId, QString(), rpcOut(draw), rpcOut(deposit));
     }},
    // Files and the user tables.
    {"a file stored for no table", TSvrText::IncorrectTableName,
     [](TSessions &s) {
         return s.boss.refusalOf("TMethodAdmin.DocCheckIn",
                                 {0, QString(), U("F"), U("1 = 1"), U("p"), U("AAAA"), QJsonValue(), QString()});
     }},
    {"a user table with a design the server did not make", TSvrText::NotADesignFile,
     [](TSessions &s) {
         return s.boss.refusal<int>("TMethodAdmin.AddNewTable", U("Texts_Table"), U("nothing.xml"), QString(),
                                    QString());
     }},
    {"a user table's name that starts with a digit", TSvrText::UserTableNameStartsWithDigit,
     [](TSessions &s) { return s.boss.refusal<int>("TMethodAdmin.DocNameExistCount", U("1abc"), U("1 = 1")); }},
    {"a stored file's name prefix that is not a plain name", TSvrText::FileNamePrefixNotPlain,
     [](TSessions &s) {
         return s.boss.refusalOf(
             "TMethodAdmin.DocCheckIn",
             {0, U("Photos"), U("Photo_path"), U("1 = 1"), U("../x"), U("AAAA"), QJsonValue(), QString()});
     }},
    {"a storage folder the server may not use", TSvrText::StorageFolderUnusableSeeLog,
     [](TSessions &s) {
         // The program folder itself: its reason names the folder, which stays in the daily log.
         s.server.QueryRows(U("DELETE FROM Settings WHERE Setting_id = 2"));
         s.server.QueryRows(U("INSERT INTO Settings (Setting_id, Setting_value) VALUES (2, ?)"),
                            {s.server.programFolder()});
         const QString text = s.boss.refusalOf(
             "TMethodAdmin.DocCheckIn",
             {0, U("Photos"), U("Photo_path"), U("1 = 1"), U("p"), U("AAAA"), QJsonValue(), QString()});
         s.server.QueryRows(U("DELETE FROM Settings WHERE Setting_id = 2"));
         return text;
     }},
    {"a file handed out that is not in the list", TSvrText::FreeFileListNoFile,
     [](TSessions &s) { return s.boss.refusal<bool>("TMethodAdmin.FreeFileList", 99); }},
    {"a document that does not exist", TSvrText::DocumentNotFound,
     [](TSessions &s) {
         return s.boss.refusalOf("TMethodAdmin.DocDocCopyOut", {0, 999999, 0, QString(), QJsonValue()});
     }},
    // The transport's refusals before a session exists.
    {"an HTTP request that is not a POST", TSvrText::HttpOnlyPost,
     [](TSessions &s) { return HttpRefusal(s.server, "GET /rpc HTTP/1.1\r\nHost: x\r\n\r\n"); }, true},
    {"an HTTP request without a length", TSvrText::HttpNeedsContentLength,
     [](TSessions &s) { return HttpRefusal(s.server, "POST /rpc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n{}"); },
     true},
    {"an HTTP login over its limit", TSvrText::HttpLoginOverLimit,
     [](TSessions &s) {
         return HttpRefusal(s.server, rpctest::Post("/rpc", QByteArray(rpc::MaxLoginMessageSize + 1, ' ')));
     },
     true},
    {"an HTTP request that does not arrive whole", TSvrText::HttpRequestNotWhole,
     [](TSessions &s) {
         return HttpRefusal(s.server,
                            "POST /rpc HTTP/1.1\r\nHost: x\r\nX-Session-Id: 0123\r\nContent-Length: 10\r\n\r\n{}");
     },
     true},
    {"an HTTP call of an unknown session", TSvrText::SessionExpiredOrUnknown,
     [](TSessions &s) {
         return HttpRefusal(s.server,
                            rpctest::Post("/rpc", rpc::RequestJson(1, U("TMethodAdmin.GetVersion"), {}),
                                          "X-Session-Id: 0123456789abcdef\r\n"));
     },
     true},
    {"an HTTP call whose session ended while it waited for the session's thread", TSvrText::SessionEndedBeforeCall,
     [](TSessions &s) {
         return HttpCallWithHooks(s.server, U("web"), {{}, [](TRpcSession &session) { session.end(); }, {}});
     },
     true},
    {"an HTTP request that fails inside the server", TSvrText::HttpInternalError,
     [](TSessions &s) {
         return HttpCallWithHooks(s.server, QString(),
                                  {[] { throw std::runtime_error("a fault planted by the test"); }, {}, {}});
     },
     true},
    {"a TCP call before the connection's login", TSvrText::TransportMustLogInFirst,
     [](TSessions &s) {
         rpctest::RawTcp raw(s.server.tcpPort());
         raw.send(rpctest::Framed(rpc::RequestJson(1, U("TMethodAdmin.GetVersion"), {})));
         return raw.readMessage().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
     },
     true},
    // The bounds of logins, last: they count failed logins of the address. The bound is 1 and
    // the throttle's wait 1 second, which are said without a plural.
    {"a login past the user's sessions", TSvrText::ThisUserAlreadyHasOneSession,
     [](TSessions &s) { return TClerk(s.server, QString()).login(U("clerk"), kPassword); }},
    {"a login of a disabled account", TSvrText::AccountDisabled,
     [](TSessions &s) { return TClerk(s.server, QString()).login(U("gone"), kPassword); }},
    {"a connection's login of a disabled account", TSvrText::AccountDisabled,
     [](TSessions &s) { return TransportLogin(s.server, U("gone"), kPassword); }, true},
    {"a connection's login to a database that does not open", TSvrText::AuthDatabaseNotOpened,
     [](TSessions &s) { return LoginToADatabaseThatDoesNotOpen(s.server); }, true},
    {"a connection's login with a wrong password", TSvrText::TransportIncorrectLogin,
     [](TSessions &s) { return TransportLogin(s.server, U("boss"), U("wrong")); }, true},
    {"a login while the throttle makes the address wait", TSvrText::LoginWaitOneSecond,
     [](TSessions &s) {
         TClerk fresh(s.server, QString());
         return WhileTheThrottleWaits([&] { return fresh.login(U("nobody here"), U("wrong")); });
     }},
    {"a connection's login while the throttle makes the address wait", TSvrText::LoginWaitOneSecond,
     [](TSessions &s) {
         return WhileTheThrottleWaits([&] { return TransportLogin(s.server, U("boss"), U("wrong")); });
     },
     true},
};

class ServerTextsWire : public ::testing::TestWithParam<std::tuple<DbEngine, bool>>
{
protected:
    void SetUp() override
    {
        m_arabic = std::get<1>(GetParam());
        m_server = std::make_unique<TLiveServer>(
            std::get<0>(GetParam()),
            QList<std::pair<QString, QString>>{
                {U("Global/GUI"), m_arabic ? U("1") : U("0")},
                {U("ClientStatementSeconds"), U("1")},
                {U("MaxSessionsPerUser"), U("1")},
                {U("MaxAnswerMemory"), U("400000")},
                {U("HttpRequestTimeout"), QString::number(300 * rpctest::kTimeStretch)}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AllowRefusedClientSqlTexts();
        m_bossId = m_server->AddUser(U("boss"), kPassword, TLiveServer::AdminGroupId, 16);
        m_server->AddUser(U("clerk"), kPassword, TLiveServer::AdminGroupId, 0,
                          {vhtest::ScreenRight(U("Lease_Details"), false, false, false, false),
                           vhtest::ScreenRight(U("Setup_list_Form"), false, false, false, false),
                           vhtest::ScreenRight(U("New_Cash_Transfer"), false, false, false, false)});
        m_server->AddUser(U("gone"), kPassword, TLiveServer::AdminGroupId, 0);
        m_server->AddUser(U("web"), kPassword, TLiveServer::AdminGroupId, 0);
        m_server->QueryRows(U("UPDATE secUsers SET Expired = 1 WHERE User_name = 'gone'"));
    }
    void TearDown() override
    {
        m_server.reset();
        SetLoginThrottleSettings({});
        SetRpcHttpTestHooks({});
    }

    void ExpectInServersLanguage(const QString &received, const TCase &c)
    {
        const TSvrTextEntry &entry = SvrTextEntry(c.text);
        const QString &own = m_arabic ? entry.Arabic : entry.English;
        const QString &other = m_arabic ? entry.English : entry.Arabic;
        const std::string got = "\"" + received.toStdString() + '"';
        EXPECT_FALSE(received.contains(m_server->programFolder().chopped(1)))
            << c.what << ": a path of the server's disk in " << got;
        // The engines' own words (SQLite's, PostgreSQL's) go to the daily log only.
        static const QRegularExpression engineWords(
            QStringLiteral("constraint|syntax error|no such|SQLSTATE|ERROR:|violates|datatype|invalid input|"
                           "unable to open|/tmp/|\\.db\\b"),
            QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(engineWords.match(received).hasMatch()) << c.what << ": the engine's words in " << got;
        if (c.bothLanguages) {
            const QStringList lines = received.split(QStringLiteral("\r\n"));
            ASSERT_EQ(lines.size(), 2) << c.what << ": expected an English and an Arabic line, got " << got;
            EXPECT_TRUE(FormPattern(entry.English).match(lines[0]).hasMatch())
                << c.what << ": expected " << entry.Name.toStdString() << " in English first, got " << got;
            EXPECT_TRUE(FormPattern(entry.Arabic).match(lines[1]).hasMatch())
                << c.what << ": expected " << entry.Name.toStdString() << " in Arabic next, got " << got;
            return;
        }
        EXPECT_TRUE(FormPattern(own).match(received).hasMatch())
            << c.what << ": expected " << entry.Name.toStdString() << ", got " << got;
        EXPECT_FALSE(FormPattern(other).match(received).hasMatch()) << c.what << ": in the other language";
        // No word of the other language in what the server put together: the words that join the
        // rights of a refusal, for one, are the refusal's own.
        static const QRegularExpression englishWords(QStringLiteral("\\b(?:or|and|of|the|is|not|to|no|in)\\b"));
        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
        if (m_arabic)
            EXPECT_FALSE(englishWords.match(received).hasMatch()) << c.what << ": English words in " << got;
        else
            EXPECT_FALSE(arabicLetter.match(received).hasMatch()) << c.what << ": Arabic letters in " << got;
    }

    bool m_arabic = false;
    int m_bossId = 0;
    std::unique_ptr<TLiveServer> m_server;
};

TEST_P(ServerTextsWire, RefusalsComeInTheServersLanguage)
{
    TClerk boss(*m_server, U("boss"));
    TClerk clerk(*m_server, U("clerk"));
    TSessions sessions{*m_server, boss, clerk, m_bossId};
    for (const TCase &c : kCases)
        ExpectInServersLanguage(c.provoke(sessions), c);
}

INSTANTIATE_TEST_SUITE_P(EnginesAndLanguages, ServerTextsWire,
                         ::testing::Combine(::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == DbEngine::Sqlite ? "Sqlite" : "Postgres")
                                 + (std::get<1>(info.param) ? "Arabic" : "English");
                         });

} // namespace
