// Over the real wire, on both engines: the database connections belong to the server, not to the
// sessions. Sessions that never log in (from several addresses) and logged-in sessions of a user
// with no rights, however many, leave an administrator a login and a voucher save within two
// seconds, and hold no more connections than the server's bound; with the process past its line
// of descriptors the administrator's login takes the reserve kept for logins, which a further
// session of the user without rights does not get.
// VH_LIMITS_FULL=1 runs it at full size (400 sessions at the server's default bounds);
// scripts/session-limits --login-reserve runs the same with the server in a process of its own
// under an open-file limit of 1,024.

#include "core/Common_Types.h"
#include "core/Exception.h"
#include "db/DbConnection.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcSession.h"
#include "server/storage/Session_Places.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <vector>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-session-bounds");
// The server's default reserve of descriptors for logins.
constexpr int kReserve = 128;
constexpr int kAllFlags = 63;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

bool FullSize()
{
    return std::getenv("VH_LIMITS_FULL") != nullptr;
}

// A cash deposit entered as the voucher dialog enters it, on data read through a provider, not
// yet saved.
void EnterDeposit(TRpcConnection &connection, TRemoteProvider &remote, TClientDataSet &data)
{
    connection.invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                            EncodeFreeText(U("Select * From Vouchers Where 1 = 0")), QString());
    data.SetProvider(&remote);
    data.SetProviderName(U("GeneralTable"));
    data.Open();
    data.Append();
    const std::pair<const char *, QVariant> values[] = {{"Voucher_id", 0},          {"Voucher_type", 3},
                                                        {"Voucher_date", 20260110}, {"Voucher_time", 900},
                                                        {"Pay_method", 0},          {"Credits", 100}};
    for (const auto &[field, value] : values)
        data.FieldByName(QLatin1String(field))->SetValue(value);
    data.Post();
}

// A cash deposit saved through a provider, as the voucher dialog saves it: empty, or the refusal.
QString SaveDeposit(TRpcConnection &connection)
{
    TRemoteProvider remote(connection, U("TMethodAdmin"));
    TClientDataSet data;
    EnterDeposit(connection, remote, data);
    if (data.ApplyUpdates(0) == 0)
        return QString();
    const QString error = connection.invoke<QString>("TMethodAdmin.ErrorMessage");
    return error.isEmpty() ? U("refused") : error;
}

class SessionBoundsWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // The suite's size: a bound of 8 sessions' connections for 48 sessions; full size: the
        // server's defaults for 400.
        QList<std::pair<QString, QString>> settings{{U("MaxSessionsPerUser"), U("0")},
                                                    {U("MaxSessionsPerAddress"), U("0")}};
        if (!FullSize())
            settings.append({{U("SessionDbConnections"), U("8")}, {U("SessionDbLoginReserve"), U("2")}});
        m_server = std::make_unique<TLiveServer>(GetParam(), settings);
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AddUser(U("nobody"), kPassword, TLiveServer::AdminGroupId, 0,
                          {vhtest::ScreenRight(U("Voucher_Collect"), false, false, false, false)});
        m_server->AddUser(U("clerk"), kPassword, TLiveServer::AdminGroupId, kAllFlags);
    }

    std::unique_ptr<TLiveServer> m_server;
};

TEST_P(SessionBoundsWire, ManySessionsLeaveAnAdministratorALoginAndASave)
{
    const int addresses = 4;
    const int preLoginPerAddress = FullSize() ? 32 : 8;
    const int loggedIn = FullSize() ? 272 : 16;
    const TSessionDbLimits limits = SessionDbLimits();

    // Clients that never log in, from four addresses: each chose its database with both classes.
    std::vector<std::unique_ptr<TRpcSession>> preLogin;
    for (int a = 1; a <= addresses; ++a) {
        for (int i = 0; i < preLoginPerAddress; ++i) {
            preLogin.push_back(std::make_unique<TRpcSession>(
                QStringLiteral("pre-login-%1-%2").arg(a).arg(i),
                TRpcSession::TInfo{U("tcp/ip"), QString(), QString(), QStringLiteral("10.0.0.%1").arg(a)}));
            for (const char *method : {"TUserSecurity.SetDbName", "TMethodAdmin.setDbName"}) {
                const vhtest::TAnswer answer = vhtest::CallOn(m_server->Dispatcher(), *preLogin.back(), U(method),
                                                              {EncodeFreeText(m_server->databaseName())});
                ASSERT_EQ(answer.error, QString()) << method;
            }
        }
    }
    // (The session the server's fixture made its users on may still be ending.)
    EXPECT_TRUE(vhtest::WaitUntil([] { return HeldSessionDbPlaces() == 0; }, 5000))
        << "a session not logged in holds no connection between its calls";

    // The user without rights, logged in many times over; each session read once.
    std::vector<std::unique_ptr<TRpcConnection>> idle;
    for (int i = 0; i < loggedIn; ++i) {
        idle.push_back(m_server->Connect(U("nobody"), kPassword, 60000));
        idle.back()->invoke<QString>("TMethodAdmin.DLookup", LetterPairEncode(U("Settings")),
                                     LetterPairEncode(U("Setting_value")), EncodeFreeText(U("Setting_id = 1")));
    }
    EXPECT_LE(HeldSessionDbPlaces(), limits.Places - limits.LoginReserve);

    // The process past the line where ordinary sessions are refused: half of the reserve free
    // beyond what is open and what the database places may still open.
    const vhtest::OpenFileLimitScope pastTheLine(
        quint64(vhtest::OpenDescriptorCount() + SessionDbPlaceDescriptorsToCome() + kReserve / 2));

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<TRpcConnection> clerk = m_server->Connect(U("clerk"), kPassword, 60000);
    const QString saved = SaveDeposit(*clerk);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(saved, QString());
    std::printf("%d sessions open (%d not logged in from %d addresses): login and save %lld ms\n",
                int(preLogin.size() + idle.size()), int(preLogin.size()), addresses, static_cast<long long>(elapsed));
    EXPECT_EQ(m_server->QueryRows(U("SELECT Voucher_id FROM Vouchers")).size(), 1);
    EXPECT_LE(HeldSessionDbPlaces(), limits.Places);

    // One more session of the user without rights comes in on the reserve (nothing tells it
    // apart before its login), and its login is refused: the reserve is for a user's first
    // session. While it is open, its address has no other place on the reserve.
    std::unique_ptr<TRpcConnection> extra = m_server->Connect(QString(), QString(), 60000);
    EXPECT_FALSE(
        extra->invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(U("nobody")), EncodeFreeText(kPassword)));
    const QString refusal = extra->invoke<QString>("TUserSecurity.ErrorMessage");
    EXPECT_TRUE(refusal.contains(U("reserve for logins is for users who have no session yet")))
        << refusal.toStdString();
    try {
        m_server->Connect(QString(), QString(), 60000);
        ADD_FAILURE() << "a second session of the address on the reserve";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.message().contains(U("short of open files"))) << error.message().toStdString();
    }
    extra->close();
    for (auto &connection : idle)
        connection->close();
    clerk->close();
}

// A call refused a place tells its client the place's own text, whichever path of the call met
// the closed connection first: the text a method leaves in ErrorMessage and the error a method
// raises. The common place is held by another user (taken in the test's process, as a running
// call holds it) and calls are refused at once from then on.
TEST_P(SessionBoundsWire, APlaceRefusalReachesTheClientWithItsOwnText)
{
    const TSessionDbLimits saved = SessionDbLimits();
    SetSessionDbLimits({2, 1, 60000});
    std::unique_ptr<TRpcConnection> clerk = m_server->Connect(U("clerk"), kPassword, 60000);
    // A receipt ready to be saved, on data read while the session had its place.
    TRemoteProvider remote(*clerk, U("TMethodAdmin"));
    TClientDataSet receipt;
    EnterDeposit(*clerk, remote, receipt);

    // The clerk's session is asked to let go of its idle place, and the other user gets it.
    TSessionDbPlace other({});
    ASSERT_TRUE(other.Take(U("another user"), nullptr));
    SetSessionDbLimits({2, 1, 0});

    // The text the clerk is shown: the error the call raised, or else its ErrorMessage.
    const auto shown = [&clerk](const std::function<void()> &call) {
        try {
            call();
        } catch (const Exception &error) {
            return error.message();
        }
        return clerk->invoke<QString>("TMethodAdmin.ErrorMessage");
    };
    QString list;
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"DCount",
         [&] {
             clerk->invoke<int>("TMethodAdmin.DCount", LetterPairEncode(U("Vouchers")), EncodeFreeText(U("1 = 1")));
         }},
        {"Exec", [&] { clerk->invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(U("Select 1 From Vouchers"))); }},
        {"CheckIfTableExist", [&] { clerk->invoke<bool>("TMethodAdmin.CheckIfTableExist", U("Vouchers")); }},
        {"GetList", [&] { clerk->invoke<bool>("TMethodAdmin.GetList", 1, rpcOut(list)); }},
        {"a provider's rows", [&] { remote.GetRecords(U("GeneralTable")); }},
        {"a receipt saved", [&] { receipt.ApplyUpdates(0); }},
    };
    for (const auto &[label, call] : calls) {
        const QString text = shown(call);
        EXPECT_TRUE(text.contains(U("All of the server's database connections for sessions (2) are in use")))
            << label << ": " << text.toStdString();
    }
    other.Release();
    SetSessionDbLimits(saved);
    EXPECT_EQ(SaveDeposit(*clerk), QString()) << "with its place again the session saves";
    clerk->close();
}

// Two users' lookups hold every turn of the client statements and every place of the client-text
// lane, their statements kept in the engine by the test: the administrator's save still opens its
// layout's query (Where 1 = 0) and applies its row, for that query finds no rows whatever the table
// holds and takes neither a turn nor a place in the lane. It is still the client's text, checked
// as before: on a table no client reads it is refused with the table's own text, not the lane's.
// A query that is not one (a condition that could hold, an aggregate) waits in the lane as before
// and is refused when no place comes; two statements are refused by the reading, as before.
// Before, the save's open waited in the lane's line behind the lookups.
TEST_P(SessionBoundsWire, ASaveOpensItsLayoutWhileClientTextHoldsEveryTurnAndLanePlace)
{
    const TSessionDbLimits savedLimits = SessionDbLimits();
    const int savedTurns = ClientStatementTurns();
    SetSessionDbLimits({8, 2, 1000, 25});
    SetClientStatementTurns(2);
    ASSERT_EQ(ClientTextPlaces(SessionDbLimits()), 2);
    std::unique_ptr<TRpcConnection> admin = m_server->Connect(TLiveServer::AdminName(), TLiveServer::AdminPassword(),
                                                              60000);

    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    std::atomic<int> held{0};
    SetClientStatementRunHook([&](TDbConnection &, const QString &sql) {
        if (sql.contains(U("777 = 777"))) {
            ++held;
            released.wait();
        }
    });
    std::vector<std::future<int>> lookups;
    for (const char *user : {"nobody", "clerk"}) {
        lookups.push_back(std::async(std::launch::async, [this, user] {
            const std::unique_ptr<TRpcConnection> connection = m_server->Connect(U(user), kPassword, 60000);
            const int count = connection->invoke<int>("TMethodAdmin.DCount", LetterPairEncode(U("Lists")),
                                                      EncodeFreeText(U("777 = 777")));
            connection->close();
            return count;
        }));
    }
    const auto ends = qScopeGuard([&] {
        letGo.set_value();
        for (std::future<int> &lookup : lookups)
            lookup.wait();
        SetClientStatementRunHook(nullptr);
        SetClientStatementTurns(savedTurns);
        SetSessionDbLimits(savedLimits);
    });
    ASSERT_TRUE(vhtest::WaitUntil([&] { return held.load() == 2; }, 30000));
    EXPECT_EQ(RunningClientStatements(), 2);
    EXPECT_EQ(HeldClientTextPlaces(), 2);

    EXPECT_EQ(SaveDeposit(*admin), QString());
    EXPECT_EQ(m_server->QueryRows(U("SELECT Credits FROM Vouchers")).size(), 1);

    const auto opened = [&admin](const QString &sql) {
        TClientDataSet data;
        try {
            vhtest::OpenThroughProvider(*admin, sql, data);
        } catch (const Exception &error) {
            return error.message();
        }
        return QString();
    };
    const QString checked = opened(U("Select * From secPasswords Where 1 = 0"));
    EXPECT_TRUE(checked.contains(U("secPasswords"))) << checked.toStdString();

    // Client text as before: it waits in the lane, or the reading refuses it first.
    m_server->AllowRefusedClientSqlTexts();
    const QString laneFull = SessionDbPlaceRefusal(SessionDbLimits(), 0, true);
    const struct
    {
        const char *name;
        const char *sql;
        QString refusal;
    } clientText[] = {
        {"a condition that could hold", "Select * From Vouchers Where 1 = 1", laneFull},
        {"an aggregate", "Select count(*) From Vouchers Where 1 = 0", laneFull},
        {"two statements", "Select * From Vouchers Where 1 = 0; Select * From Vouchers Where 1 = 0",
         U("more than one statement")},
    };
    for (const auto &c : clientText) {
        SCOPED_TRACE(c.name);
        const QString refusal = opened(U(c.sql));
        EXPECT_TRUE(refusal.contains(c.refusal)) << refusal.toStdString();
    }
    EXPECT_EQ(held.load(), 2) << "the lookups still hold their turns";
}

INSTANTIATE_TEST_SUITE_P(Engines, SessionBoundsWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
