// The program lists editor offscreen against a fake server: what it opens, how a new item is
// numbered and named, which rights let the user change or delete an item, and a delete the
// server refuses. With VH_SCREENSHOT_DIR set, the window is saved there in each language.

#include "client/admin/Setup_List.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Open_Procedures.h"
#include "client/admin/Admin_Screens.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/DBGridBase.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");

QString Items()
{
    return QStringLiteral("Setupforms_Lists");
}

class SetupListWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        FillTables();
        calls().Answer = [this](const QString &method, const QJsonArray &) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            return QJsonArray{true};
        };
        SetRights(true, true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    void FillTables()
    {
        TFieldDefs lists;
        lists.Add(QStringLiteral("List_Id"), ftInteger).ProviderFlags |= pfInKey;
        lists.Add(QStringLiteral("Name_a"), ftString, 50);
        lists.Add(QStringLiteral("Name_e"), ftString, 50);
        lists.Add(QStringLiteral("Is_system"), ftSmallint);
        fake().SetTable(QStringLiteral("Setup_List_Names"), lists,
                        {{1, QStringLiteral("أسماء الشهور"), QStringLiteral("Months"), 0},
                         {3, QStringLiteral("الجنسبة"), QStringLiteral("Nationality"), 0}});
        TFieldDefs items;
        items.Add(QStringLiteral("List_Id"), ftInteger).ProviderFlags |= pfInKey;
        items.Add(QStringLiteral("Item_Id"), ftInteger).ProviderFlags |= pfInKey;
        items.Add(QStringLiteral("Name_a"), ftString, 50);
        items.Add(QStringLiteral("Name_e"), ftString, 50);
        fake().SetTable(Items(), items,
                        {{1, 1, QStringLiteral("يناير"), QStringLiteral("Jan")},
                         {3, 1, QStringLiteral("السعودية"), QStringLiteral("Saudi Arabia")},
                         {3, 2, QStringLiteral("الأردن"), QStringLiteral("Jordan")}});
    }

    void SetRights(bool canAdd, bool canEdit, bool canDelete)
    {
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = QStringLiteral("Setup_list_Form");
        rights.CanOperate = true;
        rights.CanAdd = canAdd;
        rights.CanEdit = canEdit;
        rights.CanDel = canDelete;
        ScreenRights() = {rights};
    }

    std::unique_ptr<TSetupList> Open()
    {
        auto form = std::make_unique<TSetupList>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Items()->Active(); }));
        return form;
    }

    // The item (list, item) made current; false when the grid does not hold it.
    static bool GoTo(TSetupList &form, int list, int item)
    {
        return form.Items()->Locate(QStringLiteral("List_Id;Item_Id"), QVariantList{list, item});
    }

    // Runs what a toolbar button runs on the items; the refusals end it with the silent abort.
    static void Act(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EAbort &) {}
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int nextId = 8;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// The lists come from the lists provider's SQL that leaves the system's lists out; moving to a
// list opens its items.
TEST_F(SetupListWindow, OpensTheUsersListsAndTheItemsOfTheCurrentOne)
{
    auto form = Open();
    QStringList sent;
    for (const auto &call : calls().Calls) {
        if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
            sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
    }
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("Setup_List_Names:Select * from List_Names where Is_system=0"),
                           QStringLiteral("Setupforms_Lists:Select * from Lists where  List_ID=1")}));
    form->ListNames()->Next();
    EXPECT_TRUE(DecodeFreeText(calls().Calls.last().Params[1].toString()).endsWith(QStringLiteral("List_ID=3")));
    EXPECT_EQ(form->Items()->RecordCount(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    auto *exit = form->findChild<QAbstractButton *>(QStringLiteral("btnExit"));
    ASSERT_NE(exit, nullptr);
    exit->click();
    EXPECT_FALSE(form->isVisible());
}

// A new item takes the list's key and the server's next number within the list, and an item
// with one name is stored with it in both.
TEST_F(SetupListWindow, ANewItemIsNumberedWithinItsListAndTakesItsOnlyName)
{
    struct Case
    {
        const char *name;
        int next;
        QString arabic, english, storedArabic, storedEnglish;
    };
    const Case cases[] = {
        {"only the English name", 8, QString(), QStringLiteral("Egypt"), QStringLiteral("Egypt"),
         QStringLiteral("Egypt")},
        {"only the Arabic name, first of its list", 1, QStringLiteral("مصر"), QString(), QStringLiteral("مصر"),
         QStringLiteral("مصر")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillTables();
        nextId = c.next;
        auto form = Open();
        form->ListNames()->Next();
        calls().Calls.clear();
        form->Items()->Append();
        ASSERT_EQ(calls().Methods(), QStringList{QStringLiteral("TMethodAdmin.Get_Next_ID")});
        EXPECT_EQ(LetterPairDecode(calls().Calls[0].Params[2].toString()), QStringLiteral("List_Id=3"));
        form->Items()->FieldByName(QStringLiteral("Name_a"))->SetAsString(c.arabic);
        form->Items()->FieldByName(QStringLiteral("Name_e"))->SetAsString(c.english);
        form->Items()->Post();
        EXPECT_EQ(fake().Rows(Items()).last(), (QVariantList{3, c.next, c.storedArabic, c.storedEnglish}));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

// An item without either name is refused before anything is sent, and keeps what was typed.
TEST_F(SetupListWindow, AnItemWithoutANameIsRefusedAndStaysBeingEdited)
{
    auto form = Open();
    ASSERT_TRUE(GoTo(*form, 3, 2));
    form->Items()->Edit();
    form->Items()->FieldByName(QStringLiteral("Name_a"))->SetAsString(QString());
    form->Items()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QString());
    Act([&] { form->Items()->Post(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("Band Name required")});
    EXPECT_EQ(form->Items()->State(), dsEdit);

    // Moving to another list would drop the item: the list stays.
    Act([&] { form->ListNames()->Next(); });
    EXPECT_EQ(form->ListNames()->FieldByName(QStringLiteral("List_Id"))->AsInteger(), 1);
    EXPECT_EQ(form->Items()->State(), dsEdit);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(fake().ApplyCalls, 0);

    // Named, the item is saved when the user moves on.
    form->Items()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Jordan"));
    form->ListNames()->Next();
    EXPECT_EQ(form->ListNames()->FieldByName(QStringLiteral("List_Id"))->AsInteger(), 3);
    EXPECT_TRUE(fake().Rows(Items()).contains(QVariantList{3, 2, QStringLiteral("Jordan"), QStringLiteral("Jordan")}));
}

// Adding and editing both need the Add and the Edit right; deleting needs the Delete right and
// is never allowed on the months.
TEST_F(SetupListWindow, RightsDecideWhoChangesAndDeletesItems)
{
    enum Action { Insert, Change, Remove };
    struct Case
    {
        const char *name;
        bool canAdd, canEdit, canDelete;
        Action action;
        int list, item;
        bool allowed;
    };
    const Case cases[] = {
        {"edit without add changes nothing", false, true, true, Change, 3, 1, false},
        {"add without edit inserts nothing", true, false, true, Insert, 3, 1, false},
        {"add and edit change an item", true, true, false, Change, 3, 1, true},
        {"delete with the right", false, false, true, Remove, 3, 2, true},
        {"delete without the right", true, true, false, Remove, 3, 2, false},
        {"a month is never deleted", true, true, true, Remove, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillTables();
        fake().ApplyCalls = 0;
        messages.clear();
        SetRights(c.canAdd, c.canEdit, c.canDelete);
        auto form = Open();
        ASSERT_TRUE(GoTo(*form, c.list, c.item));
        const QList<QVariantList> before = fake().Rows(Items());
        Act([&] {
            TClientDataSet &items = *form->Items();
            switch (c.action) {
            case Insert:
                items.Append();
                items.FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Egypt"));
                items.Post();
                break;
            case Change:
                items.Edit();
                items.FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("KSA"));
                items.Post();
                break;
            case Remove:
                items.Delete();
                break;
            }
        });
        EXPECT_EQ(messages, c.allowed ? QStringList() : QStringList{kNoPermission});
        EXPECT_EQ(fake().Rows(Items()) != before, c.allowed);
        EXPECT_EQ(form->Items()->State(), dsBrowse);
    }
}

// An item the server will not delete (a row still holds it) comes back, and the server's
// refusal is shown in the user's language.
TEST_F(SetupListWindow, AnItemInUseStaysWithTheRefusalInTheUsersLanguage)
{
    struct Case
    {
        const char *name;
        bool arabic;
        QString shown;
    };
    const Case cases[] = {
        {"English", false, QStringLiteral("Error: ") + kInUse},
        {"Arabic", true, QStringLiteral("خطأ: لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::AppLanguage language(c.arabic);
        FillTables();
        fake().RefuseRow(Items(), QStringLiteral("Item_Id"), 2, kInUse);
        messages.clear();
        auto form = Open();
        ASSERT_TRUE(GoTo(*form, 3, 2));
        Act([&] { form->Items()->Delete(); });
        EXPECT_EQ(messages, QStringList{c.shown});
        EXPECT_EQ(form->Items()->RecordCount(), 3);
        EXPECT_TRUE(GoTo(*form, 3, 2));
        EXPECT_EQ(form->Items()->ChangeCount(), 0);
        EXPECT_EQ(fake().Rows(Items()).size(), 3);
        fake().ClearRefusals();
    }
}

// The main form's command opens the window as a child of the main window, whose Exit closes the
// child alone; without the Open right it says so and opens nothing.
TEST_F(SetupListWindow, TheMenuCommandOpensAChildWindowForAUserWithTheRight)
{
    RegisterAdminScreens();
    // As on the program's main form, the area sits below a header, not as the central widget.
    QMainWindow main;
    auto *central = new QWidget(&main);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("header"), central));
    auto *area = new QMdiArea(central);
    layout->addWidget(area);
    main.setCentralWidget(central);
    main.show();

    TzSecUsersFormPreviliges closed;
    closed.ScreenKey = QStringLiteral("Setup_list_Form");
    ScreenRights() = {closed};
    RunOpenProcedure(QStringLiteral("ShowSetupList"));
    EXPECT_EQ(messages, QStringList{kNoPermission});
    EXPECT_TRUE(area->subWindowList().isEmpty());

    SetRights(true, true, true);
    RunOpenProcedure(QStringLiteral("ShowSetupList"));
    ASSERT_EQ(area->subWindowList().size(), 1);
    auto *form = qobject_cast<TSetupList *>(area->subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form->Items()->Active(); }));
    form->findChild<QAbstractButton *>(QStringLiteral("btnExit"))->click();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().isEmpty(); }));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(SetupListWindow, ScreenshotsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    struct Case
    {
        const char *shot;
        bool arabic;
        const char *title;
    };
    const Case cases[] = {
        {"setup-list-en.png", false, "Setup programs lists"},
        {"setup-list-ar.png", true, "اعداد قوائم البرنامج"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        vhtest::AppLanguage language(c.arabic);
        auto form = Open();
        form->ListNames()->Next();
        EXPECT_EQ(form->layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.title));
        auto *items = form->findChild<TxDBGridBase *>(QStringLiteral("G2"));
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->model()->rowCount(), 3);
        if (!shots.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
    }
}

} // namespace
