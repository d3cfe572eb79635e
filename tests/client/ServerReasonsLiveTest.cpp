// The server's reasons as the client's own steps meet them on the live server, on both engines:
// a login refused at the user's bound of sessions keeps its text and uses none of the tries,
// while the server's text for a wrong password is one; a disabled or expired account's own reason
// uses none either; a lookup and a count refused a place for
// want of a database connection show the place's text and give no value.

#include "client/Login_Session.h"
#include "client/Server_Calls.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "rpc/RpcConnection.h"
#include "server/storage/Session_Places.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using vhtest::TLiveServer;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

class ServerReasonsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([this](const QString &text) { shown << text; });
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    QStringList shown;
};

TEST_P(ServerReasonsLive, ALoginAtTheUsersBoundIsNoTryAndAWrongPasswordIsOne)
{
    TLiveServer server(GetParam(), {{U("MaxSessionsPerUser"), U("1")}});
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    // Connects the client's data module.
    ASSERT_FALSE(server.Login(TLiveServer::AdminName(), U("wrong")));

    // The server's own text for a wrong password is one of the tries.
    TLoginAttempts attempts;
    EXPECT_EQ(attempts.Attempt(TLiveServer::AdminName(), U("wrong")), TLoginAttempts::Refused);
    EXPECT_TRUE(IsWrongLoginText(attempts.Reason())) << attempts.Reason().toStdString();
    EXPECT_EQ(attempts.Trials(), 2);

    // Another session of the user is logged in: the bound's text, and the tries stay.
    const std::unique_ptr<TRpcConnection> held = server.Connect(TLiveServer::AdminName(), TLiveServer::AdminPassword());
    EXPECT_EQ(attempts.Attempt(TLiveServer::AdminName(), TLiveServer::AdminPassword()), TLoginAttempts::RefusedOther);
    EXPECT_TRUE(attempts.Reason().startsWith(U("This user already has 1 session logged in")))
        << attempts.Reason().toStdString();
    EXPECT_EQ(attempts.Trials(), 2);
    held->close();
}

// A disabled or expired account was refused as a wrong password, so the client counted a try: it
// is refused with its own reason, whatever the password, and the tries stay (in the server's
// language: ServerTextsWire shows the reason on an Arabic and on an English server).
TEST_P(ServerReasonsLive, ADisabledOrExpiredAccountHasItsOwnReasonAndUsesNoTry)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    server.AddUser(U("Late"), U("pw-late-1"), TLiveServer::AdminGroupId, 0);
    // Connects the client's data module.
    ASSERT_FALSE(server.Login(TLiveServer::AdminName(), U("wrong")));
    const struct
    {
        const char *what;
        const char *account;
        const char *password;
        QString reason;
    } cases[] = {
        {"disabled, the right password", "Expired = 1", "pw-late-1", SvrTextIn(false, TSvrText::AccountDisabled)},
        {"disabled, a wrong password", "Expired = 1", "wrong", SvrTextIn(false, TSvrText::AccountDisabled)},
        {"expired on its date", "Expired = 0, Expires = 1, Expire_date = 20200131", "pw-late-1",
         SvrTextIn(false, TSvrText::AccountExpiredOn, {U("31/01/2020")})},
    };
    TLoginAttempts attempts;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.QueryRows(U("UPDATE secUsers SET %1 WHERE User_name = 'Late'").arg(QLatin1String(c.account)));
        EXPECT_EQ(attempts.Attempt(U("Late"), U(c.password)), TLoginAttempts::RefusedOther);
        EXPECT_EQ(attempts.Reason(), c.reason);
        EXPECT_EQ(attempts.Trials(), 3);
    }
}

TEST_P(ServerReasonsLive, ALookupAndACountRefusedAPlaceShowItsTextAndGiveNoValue)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    const auto lookup = [] {
        QVariant found = U("none");
        ServerDLookup(U("secUsers"), U("User_name"), U("User_id = 2"), found);
        return found.toString();
    };
    const auto count = [] { return QString::number(ServerDCount(U("secUsers"), U("User_id = 2"))); };
    const TSessionDbLimits saved = SessionDbLimits();
    SetSessionDbLimits({2, 1, 60000});
    EXPECT_EQ(lookup(), U("Admin"));

    // The client's idle place is asked back and another user holds it, as a running call would.
    TSessionDbPlace other({});
    ASSERT_TRUE(other.Take(U("another user"), nullptr));
    SetSessionDbLimits({2, 1, 0});
    const std::function<QString()> calls[] = {lookup, count};
    for (const std::function<QString()> &call : calls) {
        shown.clear();
        QString value;
        EXPECT_THROW(value = call(), EAbort);
        EXPECT_EQ(value, QString());
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(U("All of the server's database connections for sessions (2) are in use")))
            << shown[0].toStdString();
    }
    other.Release();
    SetSessionDbLimits(saved);
    shown.clear();
    EXPECT_EQ(count(), U("1")) << "with its place again the session counts";
    EXPECT_EQ(shown, QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerReasonsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
