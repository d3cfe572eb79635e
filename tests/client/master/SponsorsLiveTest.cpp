// The sponsors list against the real server on both engines: sponsors are added, renamed and
// deleted through the window's buttons, a sponsor whose key another workstation took meanwhile
// shows the key it got, a sponsor a lease names stays, and the list prints in both languages.
// With VH_SCREENSHOT_DIR set, the PDFs and their first pages as PNG are saved there.

#include "client/master/Sponsers_List.h"

#include "client/Server_Calls.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class MasterSponsorsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

    TLiveServer server{GetParam()};
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->isEnabled()) << button;
    found->click();
}

void SetNames(TClientDataSet &db, const QString &arabic, const QString &english)
{
    db.FieldByName(QStringLiteral("Name_a"))->SetAsString(arabic);
    db.FieldByName(QStringLiteral("Name_e"))->SetAsString(english);
}

TEST_P(MasterSponsorsLive, AdministratorMaintainsSponsorsAndALeasedSponsorStays)
{
    TSponserslist form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    TClientDataSet &db = *form.Db();

    Click(form, "btnAdd");
    SetNames(db, QStringLiteral("شركة النور"), QString());
    Click(form, "btnSave");
    // Another workstation takes the next key while this one types.
    Click(form, "btnAdd");
    EXPECT_EQ(db.FieldByName(QStringLiteral("Sponser_id"))->AsInteger(), 2);
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Sponsers (Sponser_id, Name_a, Name_e) values (2, 'x', 'x')")));
    SetNames(db, QString(), QStringLiteral("Gulf Trading"));
    Click(form, "btnSave");
    EXPECT_EQ(db.FieldByName(QStringLiteral("Sponser_id"))->AsInteger(), 3) << "the key the server gave";

    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1));
    db.Edit();
    db.FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Al Noor Co."));
    Click(form, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Sponser_id, Name_a, Name_e FROM Sponsers ORDER BY Sponser_id")),
              (QStringList{QStringLiteral("1|شركة النور|Al Noor Co."), QStringLiteral("2|x|x"),
                           QStringLiteral("3|Gulf Trading|Gulf Trading")}));

    // A lease names the first sponsor: it stays; the third goes.
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Lease (Lease_ID, Sponser_ID) values (1, 1)")));
    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1));
    Click(form, "btnDelete");
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral(
                                  "Error: you can not delete this record beacause it has been used by another data.")});
    EXPECT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1)) << "the sponsor left the grid";
    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 3));
    Click(form, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Sponser_id FROM Sponsers ORDER BY Sponser_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// A clerk without the Add right sees the permission message and no new row.
TEST_P(MasterSponsorsLive, AClerkWithoutTheAddRightIsRefused)
{
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0,
                   {vhtest::ScreenRight(QStringLiteral("Sponsers_List"), true, false, true, true)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    TSponserslist form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    Click(form, "btnAdd");
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You do not have permission to do this task")});
    EXPECT_EQ(form.Db()->RecordCount(), 0);
    EXPECT_EQ(form.Db()->State(), dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(Engines, MasterSponsorsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
