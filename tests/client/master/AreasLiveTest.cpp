// The estate types and areas editors against the real server on both engines: a type and areas
// at two levels are added, renamed and deleted through the windows' buttons; the server refuses
// deleting a type an estate names and an area that a child area, an estate or a tenant names,
// and the windows keep the row; a user without the rights is refused.

#include "client/master/Setup_Areas.h"
#include "client/master/Setup_Estate_Classification.h"

#include "client/Server_Calls.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

const QString kInUseShown = QStringLiteral(
    "Error: you can not delete this record beacause it has been used by another data.");

class MasterAreasLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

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

void SetText(TClientDataSet &db, const char *field, const QString &text)
{
    db.FieldByName(QLatin1String(field))->SetAsString(text);
}

// The tree as "key:parent key" lines, parents before their children.
QStringList TreeShape(const QTreeWidget &tree)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it) {
        QTreeWidgetItem *up = (*it)->parent();
        lines << QStringLiteral("%1:%2")
                     .arg((*it)->data(0, Qt::UserRole).toInt())
                     .arg(up ? up->data(0, Qt::UserRole).toInt() : 0);
    }
    return lines;
}

TEST_P(MasterAreasLive, AdministratorMaintainsTypesAndTheServerKeepsATypeInUse)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));

    TSetupEstateClassification form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    TClientDataSet &db = *form.Db();
    for (const QString &name : {QStringLiteral("فيلا"), QStringLiteral("عمارة")}) {
        Click(form, "btnAdd");
        SetText(db, "Name_a", name);
        db.FieldByName(QStringLiteral("Is_active"))->SetAsBoolean(true);
        Click(form, "btnSave");
    }
    // Renamed, and made unavailable with Space on its last column.
    ASSERT_TRUE(db.Locate(QStringLiteral("Type_Id"), 2));
    db.Edit();
    SetText(db, "Name_a", QStringLiteral("عمارة سكنية"));
    Click(form, "btnSave");
    form.Grid()->SetSelectedIndex(3);
    QTest::keyClick(form.Grid(), Qt::Key_Space);
    Click(form, "btnSave");
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Type_Id, Name_a, Is_active FROM Estate_Types ORDER BY Type_Id")),
              (QStringList{QStringLiteral("1|فيلا|1"), QStringLiteral("2|عمارة سكنية|0")}));
    EXPECT_TRUE(TakeMessages().isEmpty());

    // An estate of the first type keeps it; the second goes.
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert into Estates (Estate_id, Owner_id, Type_id, Area_id) values (1, 0, 1, 0)")));
    ASSERT_TRUE(db.Locate(QStringLiteral("Type_Id"), 1));
    Click(form, "btnDelete");
    EXPECT_EQ(TakeMessages(), QStringList{kInUseShown});
    EXPECT_TRUE(db.Locate(QStringLiteral("Type_Id"), 1)) << "the type left the grid";
    ASSERT_TRUE(db.Locate(QStringLiteral("Type_Id"), 2));
    Click(form, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Type_Id FROM Estate_Types")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(db.RecordCount(), 1);
}

TEST_P(MasterAreasLive, AdministratorBuildsTheAreasTreeAndTheServerKeepsAreasInUse)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));

    TSetupAreas form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    TClientDataSet &db = *form.Db();
    // Two regions, a district under the first and two streets under the district. A region is
    // made top-level by typing 0 as its parent.
    const struct
    {
        int select; // 0: a top-level area
        QString arabic, english;
    } added[] = {
        {0, QStringLiteral("الرياض"), QString()},
        {0, QString(), QStringLiteral("Jeddah")},
        {1, QStringLiteral("العليا"), QStringLiteral("Olaya")},
        {3, QStringLiteral("التحلية"), QStringLiteral("Tahlia")},
        {3, QStringLiteral("الملقا"), QStringLiteral("Malqa")},
    };
    for (const auto &area : added) {
        if (area.select != 0)
            form.Tree()->setCurrentItem(form.Tree()->NodeOf(area.select));
        Click(form, "btnAdd");
        if (area.select == 0)
            db.FieldByName(QStringLiteral("Parent_id"))->SetAsInteger(0);
        SetText(db, "Name_a", area.arabic);
        SetText(db, "Name_e", area.english);
        Click(form, "btnSave");
    }
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(
                  QStringLiteral("SELECT Area_id, Area_Code, Name_a, Name_e, CAST(Parent_id AS INTEGER) FROM Areas "
                                 "ORDER BY Area_id")),
              (QStringList{QStringLiteral("1|1|الرياض|الرياض|0"), QStringLiteral("2|2|Jeddah|Jeddah|0"),
                           QStringLiteral("3|3|العليا|Olaya|1"), QStringLiteral("4|4|التحلية|Tahlia|3"),
                           QStringLiteral("5|5|الملقا|Malqa|3")}));
    EXPECT_EQ(TreeShape(*form.Tree()),
              (QStringList{QStringLiteral("1:0"), QStringLiteral("3:1"), QStringLiteral("4:3"), QStringLiteral("5:3"),
                           QStringLiteral("2:0")}));

    // Renamed through the tree's selection.
    form.Tree()->setCurrentItem(form.Tree()->NodeOf(2));
    db.Edit();
    SetText(db, "Name_e", QStringLiteral("Jiddah"));
    Click(form, "btnSave");
    EXPECT_EQ(form.Tree()->NodeOf(2)->text(0), QStringLiteral("Jiddah"));

    // The district holds a street, the street an estate, Jeddah a tenant: none of them goes.
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert into Estates (Estate_id, Owner_id, Type_id, Area_id) values (1, 0, 0, 4)")));
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Tenants (Tenant_id, Name_a, Area_id) values (1, 'سالم', 2)")));
    for (int held : {3, 4, 2}) {
        SCOPED_TRACE(held);
        form.Tree()->setCurrentItem(form.Tree()->NodeOf(held));
        Click(form, "btnDelete");
        EXPECT_EQ(TakeMessages(), QStringList{kInUseShown});
        EXPECT_NE(form.Tree()->NodeOf(held), nullptr) << "the area left the tree";
        EXPECT_EQ(db.ChangeCount(), 0);
    }
    // A street that nothing names goes.
    form.Tree()->setCurrentItem(form.Tree()->NodeOf(5));
    Click(form, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(form.Tree()->NodeOf(5), nullptr);
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Area_id FROM Areas ORDER BY Area_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

// Another workstation takes the key of an area being typed: the area is saved under the next
// free key, coded by it, and the window shows the key it got with the tree on it.
TEST_P(MasterAreasLive, AnAreaWhoseKeyWasTakenShowsTheKeyItGot)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    TSetupAreas form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    TClientDataSet &db = *form.Db();
    Click(form, "btnAdd");
    ASSERT_EQ(db.FieldByName(QStringLiteral("Area_id"))->AsInteger(), 1);
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Areas (Area_id, Area_Code, Name_a, Name_e, Parent_id) "
                                          "values (1, '1', 'x', 'x', 0)")));
    SetText(db, "Name_e", QStringLiteral("Dammam"));
    Click(form, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(db.FieldByName(QStringLiteral("Area_id"))->AsInteger(), 2);
    EXPECT_EQ(db.FieldByName(QStringLiteral("Area_Code"))->AsString(), QStringLiteral("2"));
    EXPECT_EQ(form.Tree()->currentItem()->text(0), QStringLiteral("Dammam"));
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Area_id, Area_Code, Name_e FROM Areas ORDER BY Area_id")),
              (QStringList{QStringLiteral("1|1|x"), QStringLiteral("2|2|Dammam")}));
}

// A clerk who may open the areas but not add to them sees the permission message and no new
// area; a clerk without the Delete right on the types keeps them.
TEST_P(MasterAreasLive, AUserWithoutTheRightIsRefused)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert into Estate_Types (Type_Id, Is_active, Name_a) values (1, 1, 'فيلا')")));
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0,
                   {vhtest::ScreenRight(QStringLiteral("Setup_Areas"), true, false, true, true),
                    vhtest::ScreenRight(QStringLiteral("Setup_Estate_Classification"), true, true, true, false)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));

    TSetupAreas areas;
    areas.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return areas.Db()->Active(); }));
    Click(areas, "btnAdd");
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You do not have permission to do this task")});
    EXPECT_EQ(areas.Db()->State(), dsBrowse);
    EXPECT_EQ(areas.Db()->RecordCount(), 0);

    TSetupEstateClassification types;
    types.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return types.Db()->Active(); }));
    Click(types, "btnDelete");
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You do not have permission to do this task")});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Type_Id FROM Estate_Types")), QStringList{QStringLiteral("1")});
}

INSTANTIATE_TEST_SUITE_P(Engines, MasterAreasLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
