// The sponsors list offscreen against a fake server: what it opens, the names a sponsor is saved
// with, the rights behind adding, editing and deleting, and a delete the server refuses. With
// VH_SCREENSHOT_DIR set, the window is saved there in each language.

#include "client/master/Sponsers_List.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Open_Procedures.h"
#include "client/master/Master_Screens.h"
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
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the real list window against a fake server owned by the fixture and checks both ends: the
// texts caught from the message box and the rows left in the fake table. SetUp connects, stores
// two sponsors and grants the rights; a test then narrows the rights, refuses a row or picks a
// language, opens the window and works it through its buttons or its dataset. That preparation
// comes before the window is opened, so the window meets it from the start. Loops that change rows
// refill the table and clear the messages in each round, because the fixture lives through the
// whole test.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
// The fake server refuses with this text, and the English window is expected to show it unchanged
// after "Error: ", so the two are compared letter by letter.
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
// One string serves as the table's name in the fake server and as the screen key the rights are
// looked up by.
const QString kSponsers = QStringLiteral("Sponsers_List");

// Runs a step that may be refused. A refusal arrives as EAbort, which is swallowed here so that
// the test can go on to check messages and rows; an exception of another type still escapes and
// fails the test.
void Act(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {}
}

// ScreenRights() and the error hook are global, so SetUp replaces them and TearDown puts them
// back; without that, one test's rights would leak into the next.
class MasterSponsorsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        // Errors are sent through ShowError so that they end up in the message box, where the
        // fixture's answer can read them.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        FillSponsers();
        // Stands in for the server's methods: the key request gets the current nextId, read at the
        // time of the call, and other methods that ask here get a plain true.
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

    void FillSponsers()
    {
        TFieldDefs sponsers;
        // The key flag marks the column that identifies a row, which is what an edit or a delete
        // has to be matched by.
        sponsers.Add(QStringLiteral("Sponser_id"), ftSmallint).ProviderFlags |= pfInKey;
        sponsers.Add(QStringLiteral("Name_a"), ftString, 50);
        sponsers.Add(QStringLiteral("Name_e"), ftString, 50);
        // Setting the table again replaces its rows, so a call brings back exactly sponsors 1 and
        // 2 whatever an earlier round added or deleted.
        fake().SetTable(kSponsers, sponsers,
                        {{1, QStringLiteral("شركة النور"), QStringLiteral("Al Noor Co.")},
                         {2, QStringLiteral("سعيد القحطاني"), QStringLiteral("Saeed Al Qahtani")}});
    }

    // Replaces the whole rights list with one entry for this screen. Opening stays allowed in each
    // combination, so a refusal comes from the add, edit or delete right alone.
    void SetRights(bool canAdd, bool canEdit, bool canDelete)
    {
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = kSponsers;
        rights.CanOperate = true;
        rights.CanAdd = canAdd;
        rights.CanEdit = canEdit;
        rights.CanDel = canDelete;
        ScreenRights() = {rights};
    }

    std::unique_ptr<TSponserslist> Open()
    {
        auto form = std::make_unique<TSponserslist>();
        form->show();
        // The data arrives after show(), hence the wait. This is an EXPECT because ASSERT cannot
        // be used in a function that returns a value: on a timeout the failure is recorded and the
        // form is returned all the same.
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Db()->Active(); }));
        return form;
    }

    QList<QVariantList> Rows() { return fake().Rows(kSponsers); }
    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    // The key after the two sponsors of FillSponsers. It does not advance by itself, so a second
    // add in one test would be offered 3 again unless the table is refilled.
    int nextId = 3;
    QStringList messages;
    // Confirms each message box by itself, since a modal box would otherwise block the test, and
    // keeps its text. Declared after messages, it is destroyed first and so cannot write into a
    // list that is gone.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// The list reads every sponsor under its own provider, and Refresh reads them again.
TEST_F(MasterSponsorsWindow, OpensAndRefreshesEverySponsor)
{
    auto form = Open();
    // Swaps the stored rows behind the open window's back, reusing its own field definitions; the
    // window can show sponsor 5 only by reading again.
    fake().SetTable(kSponsers, form->Db()->FieldDefs(), {{5, QStringLiteral("كفيل"), QStringLiteral("Kafeel")}});
    form->findChild<QAbstractButton *>(QStringLiteral("btnRefresh"))->click();
    QStringList sent;
    for (const auto &call : calls().Calls) {
        // Both parameters travel encoded, each in its own way, so they are decoded and joined as
        // "provider:SQL" for the comparison.
        if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
            sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
    }
    // Two equal entries: one request from opening the window and one from Refresh.
    EXPECT_EQ(sent, QStringList(2, QStringLiteral("Sponsers_List:Select * from Sponsers")));
    EXPECT_EQ(form->Db()->RecordCount(), 1);
    // Column 2 counts from zero, after the key and the Arabic name, so it is the English name.
    EXPECT_EQ(form->Grid()->model()->index(0, 2).data().toString(), QStringLiteral("Kafeel"));
}

// A new sponsor is numbered by the server's next key and saved with its only name in both
// columns; a name of blanks is a name; without either name the row is refused with the form's
// message, nothing is sent and it stays being edited.
TEST_F(MasterSponsorsWindow, ASponsorTakesItsOnlyNameAndNeedsOne)
{
    struct Case
    {
        const char *name;
        QString arabic, english;
        // The messages expected. An empty list means that the save goes through, and only then are
        // the two stored names compared.
        QStringList shown;
        QString storedArabic, storedEnglish;
    };
    const Case cases[] = {
        {"only the English name",
         QString(),
         QStringLiteral("Gulf Trading"),
         {},
         QStringLiteral("Gulf Trading"),
         QStringLiteral("Gulf Trading")},
        {"only the Arabic name",
         QStringLiteral("الخليج"),
         QString(),
         {},
         QStringLiteral("الخليج"),
         QStringLiteral("الخليج")},
        {"an Arabic name of blanks",
         QStringLiteral("  "),
         QStringLiteral("Gulf"),
         {},
         QStringLiteral("  "),
         QStringLiteral("Gulf")},
        {"no name", QString(), QString(), {QStringLiteral("Please, enter sponser name.")}, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted round leaves a third row behind; refilling brings the table back to two, so
        // that key 3 is free and the count of three below holds again.
        FillSponsers();
        messages.clear();
        // The counter runs on across rounds, and the last case needs it to start from zero to
        // prove that nothing was sent.
        fake().ApplyCalls = 0;
        auto form = Open();
        form->findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->click();
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Sponser_id"))->AsInteger(), 3);
        form->Db()->FieldByName(QStringLiteral("Name_a"))->SetAsString(c.arabic);
        form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(c.english);
        // Post both checks the names and sends the row, so no Save click is needed. For the case
        // without a name it aborts, which Act absorbs.
        Act([&] { form->Db()->Post(); });
        EXPECT_EQ(messages, c.shown);
        if (c.shown.isEmpty()) {
            ASSERT_EQ(Rows().size(), 3);
            EXPECT_EQ(Rows().last(), (QVariantList{3, c.storedArabic, c.storedEnglish}));
        } else {
            EXPECT_EQ(form->Db()->State(), dsInsert);
            EXPECT_EQ(fake().ApplyCalls, 0);
        }
    }
}

// Adding, editing and deleting each need their right; a refusal shows the permission message
// and changes nothing.
TEST_F(MasterSponsorsWindow, RightsDecideWhoChangesSponsors)
{
    enum Action { Insert, Change, Remove };
    struct Case
    {
        const char *name;
        bool canAdd, canEdit, canDelete;
        Action action;
        bool allowed;
    };
    // A "with" case grants nothing but the right in question, and a "without" case grants the
    // other two. A window that looked at the wrong flag would therefore fail in both.
    const Case cases[] = {
        {"add with the right", true, false, false, Insert, true},
        {"add without the right", false, true, true, Insert, false},
        {"edit with the right", false, true, false, Change, true},
        {"edit without the right", true, false, true, Change, false},
        {"delete with the right", false, false, true, Remove, true},
        {"delete without the right", true, true, false, Remove, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillSponsers();
        messages.clear();
        SetRights(c.canAdd, c.canEdit, c.canDelete);
        auto form = Open();
        ASSERT_TRUE(form->Db()->Locate(QStringLiteral("Sponser_id"), 2));
        const QList<QVariantList> before = Rows();
        Act([&] {
            switch (c.action) {
            case Insert:
                // Goes to the dataset and not to the Add button, so the right has to be checked
                // beneath the buttons too. When Append is refused, the exception skips the two
                // lines after it.
                form->Db()->Append();
                form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Gulf"));
                form->Db()->Post();
                break;
            case Change:
                form->Db()->Edit();
                form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Saeed"));
                form->Db()->Post();
                break;
            case Remove:
                form->findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->click();
                break;
            }
        });
        EXPECT_EQ(messages, c.allowed ? QStringList() : QStringList{kNoPermission});
        // The table must differ from the copy exactly when the action is allowed, which catches a
        // refusal that still wrote as well as a permitted change that was lost.
        EXPECT_EQ(Rows() != before, c.allowed);
        EXPECT_EQ(form->Db()->State(), dsBrowse);
        // Grid and server must agree: 3 rows after the allowed add, 1 after the allowed delete,
        // and 2 after an edit or a refusal.
        EXPECT_EQ(form->Db()->RecordCount(), Rows().size());
    }
}

// A sponsor the server will not delete comes back, with its refusal in the user's language.
TEST_F(MasterSponsorsWindow, ASponsorTheServerKeepsStaysInTheGrid)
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
        FillSponsers();
        fake().RefuseRow(kSponsers, QStringLiteral("Sponser_id"), 2, kInUse);
        messages.clear();
        auto form = Open();
        ASSERT_TRUE(form->Db()->Locate(QStringLiteral("Sponser_id"), 2));
        form->findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->click();
        EXPECT_EQ(messages, QStringList{c.shown});
        EXPECT_EQ(form->Db()->RecordCount(), 2);
        // No change is left waiting, so a later save does not send the refused delete again.
        EXPECT_EQ(form->Db()->ChangeCount(), 0);
        EXPECT_TRUE(form->Db()->Locate(QStringLiteral("Sponser_id"), 2));
        EXPECT_EQ(Rows().size(), 2);
        // The refusal belongs to the fixture's server and not to the window, so it is lifted
        // before the next round sets its own.
        fake().ClearRefusals();
    }
}

// The main form's command opens the list as a child window for a user with the Open right, and
// opens nothing for one without, the permission message saying why.
TEST_F(MasterSponsorsWindow, TheMenuCommandOpensAChildWindowForAUserWithTheRight)
{
    RegisterMasterScreens();
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.show();
    // Only the screen key is filled in, so no right is granted explicitly and the command must be
    // refused.
    TzSecUsersFormPreviliges closed;
    closed.ScreenKey = kSponsers;
    ScreenRights() = {closed};
    RunOpenProcedure(QStringLiteral("ShowSponsersList"));
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have permission to do this task")});
    messages.clear();
    // Opening is the single right granted here, which shows that the command asks for no other.
    SetRights(false, false, false);
    RunOpenProcedure(QStringLiteral("ShowSponsersList"));
    ASSERT_EQ(area->subWindowList().size(), 1);
    // The window is closed by its own Exit button; the wait that follows allows for the child
    // window leaving the area only once events have run.
    area->subWindowList().first()->widget()->findChild<QAbstractButton *>(QStringLiteral("btnExit"))->click();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().isEmpty(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The title, the direction and the row count are checked in each run; only the saving of pictures
// depends on the environment variable.
TEST_F(MasterSponsorsWindow, ScreenshotsInBothLanguages)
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
        {"sponsors-en.png", false, "Sponsers list"},
        {"sponsors-ar.png", true, "قائمة الكفلاء"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        vhtest::AppLanguage language(c.arabic);
        auto form = Open();
        EXPECT_EQ(form->layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(form->Grid()->model()->rowCount(), 2);
        if (!shots.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
    }
}

} // namespace
