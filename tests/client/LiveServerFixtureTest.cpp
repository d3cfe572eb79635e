// The live server of the end-to-end tests: the administrator of a new database logs in through
// the client's own steps, accounts made through the server are in the database with their
// flags and rights, and their user logs in with exactly those and finds the settings rows the
// server made.

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class LiveServerFixture : public ::testing::TestWithParam<DbEngine>
{};

TEST_P(LiveServerFixture, AdministratorMakesAccountsThatLogInWithTheirRights)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();

    EXPECT_FALSE(server.Login(TLiveServer::AdminName(), QStringLiteral("wrong")));
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    EXPECT_EQ(UserInfo().User_id, TLiveServer::AdminUserId);
    EXPECT_TRUE(UserInfo().secUser.CanEditPerm);

    const int group = server.AddGroup(QStringLiteral("Cashiers"), 4);
    const int user = server.AddUser(QStringLiteral("Mona"), QStringLiteral("mona pass"), group, 32,
                                    {vhtest::ScreenRight(QStringLiteral("Group_Sec"), false, false, false, false),
                                     vhtest::ScreenRight(QStringLiteral("Lease_Details"), true, true, false, false)});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT User_id, Parent_id, User_name, Features FROM secUsers "
                                              "WHERE User_id IN (?, ?) ORDER BY User_id"),
                               {group, user}),
              QStringList({QStringLiteral("%1|0|Cashiers|4").arg(group),
                           QStringLiteral("%1|%2|Mona|32").arg(user).arg(group)}));

    server.Logout();
    EXPECT_FALSE(DM().Connected());
    EXPECT_EQ(UserInfo().User_id, 0);
    ASSERT_TRUE(server.Login(QStringLiteral("Mona"), QStringLiteral("mona pass")));
    EXPECT_EQ(UserInfo().User_id, user);
    const TzSecUsersPreviliges onlyLog{false, false, false, false, false, true};
    EXPECT_EQ(UserInfo().secUser, onlyLog);
    EXPECT_FALSE(CheckScreenRight(QStringLiteral("Group_Sec"), QStringLiteral("Open")));
    EXPECT_TRUE(CheckScreenRight(QStringLiteral("Lease_Details"), QStringLiteral("Add")));
    EXPECT_FALSE(CheckScreenRight(QStringLiteral("Lease_Details"), QStringLiteral("Edit")));
}

// The client made the settings rows it reads at its login; for a user without the settings
// rights the server refused them (the refusal in the daily log) and they stayed missing. The
// server now makes them itself in the connect step's upgrade: such a user finds them all.
TEST_P(LiveServerFixture, AUserWithoutTheSettingsRightsFindsTheSettingsRows)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    QList<TzSecUsersFormPreviliges> screens;
    for (const char *key : {"Settings_Firm", "Settings_Tax", "Settings_Vouchers"})
        screens << vhtest::ScreenRight(QLatin1String(key), false, false, false, false);
    server.AddUser(QStringLiteral("Sami"), QStringLiteral("sami pass"), group, 0, screens);
    // As a database of an older version holds them: none of the client's rows.
    server.QueryRows(QStringLiteral("DELETE FROM Settings WHERE Setting_id >= 100"));

    ASSERT_TRUE(server.Login(QStringLiteral("Sami"), QStringLiteral("sami pass")));
    EXPECT_FALSE(CheckScreenRight(QStringLiteral("Settings_Tax"), QStringLiteral("Add")));
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Settings WHERE Setting_id >= 100")),
              QStringList{QString::number(ClientSettingIds().size())});
    EXPECT_EQ(SetupData.FirmInfo.FirmName, QStringLiteral("إسم المنشأة"));
    QFile log(DailyLogFileName(QDate::currentDate()));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_FALSE(logged.contains(QStringLiteral("CopyStreamToFile1:"))) << logged.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, LiveServerFixture, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
