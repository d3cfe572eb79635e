// The program lists editor against the real server on both engines: the administrator adds,
// renames and deletes items through the window's buttons, new items are numbered within their
// list, only the lists users maintain are offered, and an item a tenant holds is not deleted.

#include "client/admin/Setup_List.h"

#include "client/Server_Calls.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Runs each test once per database engine, with GetParam() naming the engine the server is started
// on.
class SetupListLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // Sends errors to the real message box, where answer picks them up. That way the test
        // covers the box the user would see and not just the text.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // Declared before answer because its handler appends here; being destroyed in reverse order,
    // the handler goes first.
    QStringList messages;
    // Notes the text of every message box and closes it with OK; an unanswered modal box would
    // hold the test up.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// Presses a button by its object name. The enabled check matters because click() on a disabled
// button silently does nothing, and the test would then fail much later for no visible reason.
void Click(TSetupList &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->isEnabled()) << button;
    found->click();
}

// Writes into the current item, so the dataset must already be adding or editing, as it is after
// btnAdd or Edit().
void SetNames(TSetupList &form, const QString &arabic, const QString &english)
{
    form.Items()->FieldByName(QStringLiteral("Name_a"))->SetAsString(arabic);
    form.Items()->FieldByName(QStringLiteral("Name_e"))->SetAsString(english);
}

TEST_P(SetupListLive, AdministratorMaintainsItemsAndAnItemInUseStays)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    // Done before the form is created, so that the form reads list 1 as a system list and leaves
    // it out.
    ASSERT_TRUE(ServerExec(QStringLiteral("Update List_Names set Is_system=1 where List_Id=1")));

    TSetupList form;
    form.show();
    // The items are not assumed to be open as soon as the window is shown, so the test waits for
    // them.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Items()->Active(); }));
    EXPECT_FALSE(form.ListNames()->Locate(QStringLiteral("List_Id"), 1)) << "a system list is offered";
    EXPECT_EQ(form.ListNames()->RecordCount(), 10);

    // Expense types hold items 1 to 7; banks none.
    ASSERT_TRUE(form.ListNames()->Locate(QStringLiteral("List_Id"), 11));
    Click(form, "btnAdd");
    // Numbering goes on within the selected list: items 1 to 7 make the next one 8, while the
    // empty list 10 starts at 1 below.
    EXPECT_EQ(form.Items()->FieldByName(QStringLiteral("Item_Id"))->AsInteger(), 8);
    // Only the English name is given; the saved row is expected to be "11|8|Fuel|Fuel", with that
    // name in both columns.
    SetNames(form, QString(), QStringLiteral("Fuel"));
    Click(form, "btnSave");
    ASSERT_TRUE(form.ListNames()->Locate(QStringLiteral("List_Id"), 10));
    Click(form, "btnAdd");
    EXPECT_EQ(form.Items()->FieldByName(QStringLiteral("Item_Id"))->AsInteger(), 1);
    SetNames(form, QStringLiteral("الراجحي"), QStringLiteral("Rajhi"));
    Click(form, "btnSave");
    // No Locate is needed, as the item just saved must still be the current one. The query below
    // finds a single row in list 10, so the second save changed it and did not add another.
    form.Items()->Edit();
    form.Items()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Al Rajhi"));
    Click(form, "btnSave");
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT List_Id, Item_Id, Name_a, Name_e FROM Lists "
                                              "WHERE (List_Id = 11 AND Item_Id = 8) OR List_Id = 10 ORDER BY List_Id")),
              (QStringList{QStringLiteral("10|1|الراجحي|Al Rajhi"), QStringLiteral("11|8|Fuel|Fuel")}));

    // The form still stands on list 10, and the items shown are those of the selected list, so the
    // list is chosen before the item.
    ASSERT_TRUE(form.ListNames()->Locate(QStringLiteral("List_Id"), 11));
    ASSERT_TRUE(form.Items()->Locate(QStringLiteral("Item_Id"), 8));
    Click(form, "btnDelete");
    EXPECT_TRUE(
        server.QueryRows(QStringLiteral("SELECT Item_Id FROM Lists WHERE List_Id = 11 AND Item_Id = 8")).isEmpty());
    // Covers all steps so far: neither the saves nor the permitted deletion may open a message
    // box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // A tenant of Egyptian nationality (item 3 of list 3), saved as the tenants screen saves.
    std::unique_ptr<TClientDataSet> tenants;
    OpenClientDataSet(tenants, QStringLiteral("Setup_Tenants"), QStringLiteral("Select * from Tenants"));
    ASSERT_TRUE(tenants && tenants->Active());
    tenants->Append();
    tenants->FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(1);
    tenants->FieldByName(QStringLiteral("Name_a"))->SetAsString(QStringLiteral("سالم"));
    tenants->FieldByName(QStringLiteral("Nation_id"))->SetAsInteger(3);
    tenants->Post();
    // Post keeps the tenant in the local dataset; this call sends it to the server. Without it
    // nothing would hold item 3 and the deletion below would go through.
    ASSERT_TRUE(ApplyProviderUpdates(*tenants, QStringLiteral("Setup_Tenants"), true));

    ASSERT_TRUE(form.ListNames()->Locate(QStringLiteral("List_Id"), 3));
    ASSERT_TRUE(form.Items()->Locate(QStringLiteral("Item_Id"), 3));
    Click(form, "btnDelete");
    // Comparing the whole list also proves that the refusal is reported once.
    EXPECT_EQ(messages,
              QStringList{
                  QStringLiteral("Error: you can not delete this record beacause it has been used by another data.")});
    // The refused item must be back in the grid as well as in the database, so the two are checked
    // separately.
    EXPECT_TRUE(form.Items()->Locate(QStringLiteral("Item_Id"), 3)) << "the item left the grid";
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Name_e FROM Lists WHERE List_Id = 3 AND Item_Id = 3")),
              QStringList{QStringLiteral("Egypt")});
}

INSTANTIATE_TEST_SUITE_P(Engines, SetupListLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
