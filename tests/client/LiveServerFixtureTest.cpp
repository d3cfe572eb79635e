// The live server of the end-to-end tests: the administrator of a new database logs in through
// the client's own steps, accounts made through the server are in the database with their
// flags and rights, and their user logs in with exactly those.

#include "client/DM.h"
#include "core/Common_Types.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class LiveServerFixture : public ::testing::TestWithParam<DbEngine>
{
};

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
              QStringList({QStringLiteral("%1|0|Cashiers|4").arg(group), QStringLiteral("%1|%2|Mona|32").arg(user).arg(group)}));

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

INSTANTIATE_TEST_SUITE_P(Engines, LiveServerFixture, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
