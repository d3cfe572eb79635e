// The owners' windows offscreen against a fake server: the list with its availability marks,
// the rights every command checks (the Space toggle included), a delete the server refuses
// shown in the user's language with the row kept, the detail window's numbering, name rule,
// Edit right and a save the server refuses, the menu command, and the list printed through its
// report in each language. With VH_SCREENSHOT_DIR set, the windows and the printed list are
// saved there in each language.

#include "client/DM.h"
#include "client/Common_Types_Client.h"
#include "client/Open_Procedures.h"
#include "client/master/Master_Print.h"
#include "client/master/Master_Screens.h"
#include "client/master/Setup_Owners.h"
#include "client/master/Setup_Owners_Details.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kNoPermissionA = QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة");
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
const QString kInUseA = QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى");

TFieldDefs OwnerFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Owner_Id"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Name_a"), ftString, 50);
    fields.Add(QStringLiteral("Name_e"), ftString, 50);
    fields.Add(QStringLiteral("Is_active"), ftSmallint);
    fields.Add(QStringLiteral("Phone_1"), ftString, 15);
    fields.Add(QStringLiteral("Phone_2"), ftString, 15);
    fields.Add(QStringLiteral("Phone_3"), ftString, 15);
    fields.Add(QStringLiteral("Remarks"), ftString, 100);
    fields.Add(QStringLiteral("User_id"), ftSmallint);
    return fields;
}

QList<QVariantList> OwnerRows()
{
    return {{1, QStringLiteral("سالم"), QStringLiteral("Salem"), 1, QStringLiteral("0501"), QVariant(), QVariant(),
             QVariant(), 0},
            {2, QStringLiteral("خالد"), QStringLiteral("Khaled"), 0, QStringLiteral("0502"), QVariant(), QVariant(),
             QVariant(), 0},
            {3, QStringLiteral("نورة"), QStringLiteral("Noura"), 1, QStringLiteral("0503"), QVariant(), QVariant(),
             QVariant(), 0}};
}

// Windows the test opened on their own (the detail windows the list opens), by screen key.
QList<QWidget *> OpenWindows(const QString &key)
{
    QList<QWidget *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == key && window->isVisible())
            found << window;
    }
    return found;
}

void CloseWindows(const QString &key)
{
    for (QWidget *window : OpenWindows(key))
        window->close();
    QCoreApplication::processEvents();
}

// A connected fake server holding three owners for the list and the detail providers, the
// reports folder of a fresh program folder with the owners' layouts, every right granted, and
// every message box answered with its text kept.
class OwnersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        ScreenRights().clear();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        fake().SetTable(SetupOwnersKey, OwnerFields(), OwnerRows());
        fake().SetTable(SetupOwnersDetailsKey, OwnerFields(), OwnerRows());
        calls().Answer = [this](const QString &method, const QJsonArray &) {
            if (method == QLatin1String("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            return QJsonArray{true};
        };
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"OwnerList.fr3", "eOwnerList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }
    void TearDown() override
    {
        CloseWindows(SetupOwnersDetailsKey);
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // Only the one right is refused; every other is granted.
    static void Refuse(const QString &key, const QString &operation)
    {
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = key;
        rights.CanOperate = operation != QLatin1String("Open");
        rights.CanAdd = operation != QLatin1String("Add");
        rights.CanEdit = operation != QLatin1String("Edit");
        rights.CanDel = operation != QLatin1String("Delete");
        ScreenRights() = {rights};
    }

    std::unique_ptr<TSetupOwners> OpenList()
    {
        auto form = std::make_unique<TSetupOwners>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        return form;
    }

    std::unique_ptr<TSetupOwnersDetails> OpenDetail(int id)
    {
        auto form = std::make_unique<TSetupOwnersDetails>(id);
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        return form;
    }

    static void Click(QWidget &form, const char *name)
    {
        auto *button = form.findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    static QString Text(TClientDataSet *data, const char *field)
    {
        return data->FieldByName(QLatin1String(field))->AsString();
    }

    QStringList messages()
    {
        QCoreApplication::processEvents();
        return m_messages;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int nextId = 4;
    QStringList m_messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        m_messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

TEST_F(OwnersWindow, ListShowsEveryOwnerWithItsAvailability)
{
    vhtest::AppLanguage english(false);
    auto form = OpenList();
    QStringList sent;
    for (const auto &call : calls().Calls) {
        if (call.Method == QLatin1String("TMethodAdmin.SetProviderSQLEncr"))
            sent << DecodeFreeText(call.Params.at(1).toString());
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith(QStringLiteral("Select \r\n[Owners].[Owner_Id]")));
    EXPECT_TRUE(sent.first().endsWith(QStringLiteral("Where 1=1")));
    QStringList shown;
    auto *model = form->Grid()->model();
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << model->index(row, column).data().toString();
        shown << cells.join(u'|');
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("1|Salem|√|0501"), QStringLiteral("2|Khaled|X|0502"),
                           QStringLiteral("3|Noura|√|0503")}));
}

// Each command asks its own right first; refused, it shows the permission message in the
// user's language and changes nothing.
TEST_F(OwnersWindow, EveryCommandChecksItsRight)
{
    struct Case
    {
        const char *name;
        QString key, operation;
        std::function<void(TSetupOwners &)> act;
        // Whether the command did its work.
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Add needs Add on the detail screen", SetupOwnersDetailsKey, QStringLiteral("Add"),
         [](TSetupOwners &form) { Click(form, "btnAdd"); },
         [] { return OpenWindows(SetupOwnersDetailsKey).size() == 1; }},
        {"Delete needs Delete on the list screen", SetupOwnersKey, QStringLiteral("Delete"),
         [](TSetupOwners &form) { Click(form, "btnDelete"); },
         [this] { return fake().Rows(SetupOwnersKey).size() == 2; }},
    };
    for (const Case &c : cases) {
        for (bool granted : {true, false}) {
            for (bool arabic : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (granted ? ", granted" : ", refused") + (arabic ? ", Arabic" : ""));
                vhtest::AppLanguage language(arabic);
                fake().SetTable(SetupOwnersKey, OwnerFields(), OwnerRows());
                m_messages.clear();
                ScreenRights().clear();
                if (!granted)
                    Refuse(c.key, c.operation);
                auto form = OpenList();
                c.act(*form);
                EXPECT_EQ(c.done(), granted);
                EXPECT_EQ(messages(), granted ? QStringList() : QStringList{arabic ? kNoPermissionA : kNoPermission});
                CloseWindows(SetupOwnersDetailsKey);
            }
        }
    }
}

// Space on "Is available" asks no right of its own: a clerk whose only rights are the list's
// Open toggles it.
TEST_F(OwnersWindow, TheAvailabilityToggleAsksNoRightOfItsOwn)
{
    fake().SetTable(SetupOwnersKey, OwnerFields(), OwnerRows());
    m_messages.clear();
    ScreenRights() = {{SetupOwnersKey, QString(), QString(), true, false, false, false},
                      {SetupOwnersDetailsKey, QString(), QString(), false, false, false, false}};
    auto form = OpenList();
    form->Grid()->SetSelectedIndex(2);
    QTest::keyClick(form->Grid(), Qt::Key_Space);
    form->DataSet()->Next();
    EXPECT_EQ(fake().Rows(SetupOwnersKey).first().at(3), 0);
    EXPECT_EQ(messages(), QStringList());
}

// The Space toggle inverts the flag both ways and sends it when the row is left.
TEST_F(OwnersWindow, SpaceTogglesAvailabilityAndAppliesOnLeavingTheRow)
{
    auto form = OpenList();
    form->Grid()->SetSelectedIndex(2);
    ASSERT_TRUE(form->DataSet()->Locate(QStringLiteral("Owner_Id"), 2));
    QTest::keyClick(form->Grid(), Qt::Key_Space);
    EXPECT_EQ(form->DataSet()->State(), dsEdit);
    EXPECT_EQ(fake().ApplyCalls, 0) << "applied before the row was left";
    form->DataSet()->Next();
    EXPECT_EQ(fake().Rows(SetupOwnersKey).at(1).at(3), 1);
    EXPECT_EQ(form->Grid()->model()->index(1, 2).data().toString(), QStringLiteral("√"));
    // Space on another column does nothing.
    form->Grid()->SetSelectedIndex(1);
    QTest::keyClick(form->Grid(), Qt::Key_Space);
    EXPECT_EQ(form->DataSet()->State(), dsBrowse);
    EXPECT_TRUE(messages().isEmpty());
}

// A delete the server refuses (an estate names the owner) is shown in the user's language and
// the owner stays in the list.
TEST_F(OwnersWindow, ARefusedDeleteIsShownAndTheOwnerStays)
{
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        m_messages.clear();
        fake().RefuseRow(SetupOwnersKey, QStringLiteral("Owner_Id"), 2, kInUse);
        auto form = OpenList();
        ASSERT_TRUE(form->DataSet()->Locate(QStringLiteral("Owner_Id"), 2));
        Click(*form, "btnDelete");
        EXPECT_EQ(messages(),
                  QStringList{arabic ? QStringLiteral("خطأ: ") + kInUseA : QStringLiteral("Error: ") + kInUse});
        EXPECT_EQ(form->DataSet()->RecordCount(), 3);
        EXPECT_TRUE(form->DataSet()->Locate(QStringLiteral("Owner_Id"), 2));
        EXPECT_EQ(form->DataSet()->ChangeCount(), 0);
        EXPECT_EQ(fake().Rows(SetupOwnersKey).size(), 3);
        fake().ClearRefusals();
    }
}

// A new owner starts inserted with the next number; a save takes the given name for both, or is
// refused without any name.
TEST_F(OwnersWindow, NewOwnerIsNumberedAndNeedsAName)
{
    const struct
    {
        const char *name;
        QString arabic, english;
        QStringList messages;
        QVariantList stored;
    } cases[] = {
        {"Arabic only", QStringLiteral("فهد"), QString(), {}, {4, QStringLiteral("فهد"), QStringLiteral("فهد")}},
        {"English only", QString(), QStringLiteral("Fahd"), {}, {4, QStringLiteral("Fahd"), QStringLiteral("Fahd")}},
        {"no name", QString(), QString(), {QStringLiteral("Owner name required")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::AppLanguage english(false);
        fake().SetTable(SetupOwnersDetailsKey, OwnerFields(), OwnerRows());
        m_messages.clear();
        auto form = OpenDetail(0);
        EXPECT_EQ(form->DataSet()->State(), dsInsert);
        EXPECT_EQ(form->DataSet()->FieldByName(QStringLiteral("Owner_Id"))->AsInteger(), 4);
        form->DataSet()->FieldByName(QStringLiteral("Name_a"))->SetAsString(c.arabic);
        form->DataSet()->FieldByName(QStringLiteral("Name_e"))->SetAsString(c.english);
        Click(*form, "btnSave");
        EXPECT_EQ(messages(), c.messages);
        const QList<QVariantList> rows = fake().Rows(SetupOwnersDetailsKey);
        if (c.stored.isEmpty()) {
            EXPECT_EQ(rows.size(), 3);
            EXPECT_EQ(form->DataSet()->State(), dsInsert) << "the typed owner was dropped";
        } else {
            ASSERT_EQ(rows.size(), 4);
            EXPECT_EQ(rows.last().mid(0, 3), c.stored);
        }
    }
}

// An existing owner asks for the Edit right at the first change; without it nothing changes.
TEST_F(OwnersWindow, EditingAnOwnerNeedsTheEditRight)
{
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        m_messages.clear();
        ScreenRights().clear();
        if (!granted)
            Refuse(SetupOwnersDetailsKey, QStringLiteral("Edit"));
        fake().SetTable(SetupOwnersDetailsKey, OwnerFields(), {OwnerRows().at(1)});
        auto form = OpenDetail(2);
        EXPECT_EQ(Text(form->DataSet(), "Name_e"), QStringLiteral("Khaled"));
        try {
            form->DataSet()->Edit();
        } catch (const EAbort &) {}
        EXPECT_EQ(form->DataSet()->State(), granted ? dsEdit : dsBrowse);
        EXPECT_EQ(messages(), granted ? QStringList() : QStringList{kNoPermission});
    }
}

// A save the server refuses leaves the window open with what the user typed; the next save
// sends it again.
TEST_F(OwnersWindow, ARefusedSaveKeepsTheUsersEdits)
{
    fake().SetTable(SetupOwnersDetailsKey, OwnerFields(), {OwnerRows().at(1)});
    fake().RefuseRow(SetupOwnersDetailsKey, QStringLiteral("Owner_Id"), 2, QStringLiteral("Disk full"));
    auto form = OpenDetail(2);
    form->DataSet()->Edit();
    form->DataSet()->FieldByName(QStringLiteral("Phone_2"))->SetAsString(QStringLiteral("0555"));
    Click(*form, "btnSave");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Error: Disk full")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Text(form->DataSet(), "Phone_2"), QStringLiteral("0555"));
    EXPECT_EQ(form->DataSet()->ChangeCount(), 1);
    fake().ClearRefusals();
    form->DataSet()->Edit();
    form->DataSet()->FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("again"));
    Click(*form, "btnSave");
    EXPECT_EQ(fake().Rows(SetupOwnersDetailsKey).at(0).at(5), QStringLiteral("0555"));
    EXPECT_EQ(form->DataSet()->ChangeCount(), 0);
}

// The main form's command opens the list as a child of the main window for a user with the
// Open right, at the size the list was built at (it opened at its smallest layout, the grid
// cut); without the right nothing opens, and the permission message says why.
TEST_F(OwnersWindow, TheMenuCommandOpensTheListForAUserWithTheRight)
{
    RegisterMasterScreens();
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1200, 700);
    main.show();

    Refuse(SetupOwnersKey, QStringLiteral("Open"));
    RunOpenProcedure(QStringLiteral("ShowSetupOwners"));
    EXPECT_TRUE(area->subWindowList().isEmpty());
    // The refusal says why.
    EXPECT_EQ(messages(), QStringList{kNoPermission});
    m_messages.clear();

    ScreenRights().clear();
    RunOpenProcedure(QStringLiteral("ShowSetupOwners"));
    ASSERT_EQ(area->subWindowList().size(), 1);
    auto *form = qobject_cast<TSetupOwners *>(area->subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
    EXPECT_EQ(form->size(), TSetupOwners().size());
    Click(*form, "btnExit");
    EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().empty(); }));
}

// A double click on an owner, made as the window system makes it (a click on the row, then two
// presses it joins), opens the owner's detail window in front of the list with the keyboard in
// it, on the row that was current as on another; one Esc then closes the detail window alone.
// The keyboard was left with no control: Qt gave it to the detail window's first control, its
// Save, which is disabled while nothing is changed, so Esc reached neither window.
TEST_F(OwnersWindow, ADoubleClickOpensTheOwnerInFrontAndOneEscClosesItAlone)
{
    struct Case
    {
        const char *name;
        bool arabic;
        int row;
    };
    const Case cases[] = {
        {"the current row", false, 0}, {"another row", false, 2}, {"the current row in Arabic", true, 0}};
    RegisterMasterScreens();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::AppLanguage language(c.arabic);
        QMainWindow main;
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(1200, 700);
        ASSERT_TRUE(vhtest::ShowActive(main));
        RunOpenProcedure(QStringLiteral("ShowSetupOwners"));
        ASSERT_EQ(area->subWindowList().size(), 1);
        QMdiSubWindow *listFrame = area->subWindowList().first();
        auto *form = qobject_cast<TSetupOwners *>(listFrame->widget());
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        const QRect cell = form->Grid()->visualRect(form->Grid()->model()->index(c.row, 1));
        const QPoint at = form->Grid()->viewport()->mapTo(&main, cell.center());
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().size() == 2; }));
        QPointer<QMdiSubWindow> detailFrame = area->subWindowList().last();
        auto *detail = qobject_cast<TSetupOwnersDetails *>(detailFrame->widget());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->OwnerId(), c.row + 1);
        // Past a double click's time nothing of the list goes into editing behind it.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_EQ(area->activeSubWindow(), detailFrame);
        EXPECT_TRUE(detailFrame->isAncestorOf(QApplication::focusWidget())) << QApplication::focusWidget();
        for (const QLineEdit *cellEditor : form->Grid()->viewport()->findChildren<QLineEdit *>())
            EXPECT_FALSE(cellEditor->isVisible());

        QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(vhtest::WaitUntil([&] { return !detailFrame; }));
        EXPECT_EQ(area->subWindowList(), QList<QMdiSubWindow *>{listFrame});
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    }
}

// The list prints through the layout of the user's language, every row, to a PDF.
TEST_F(OwnersWindow, ListPrintsInTheUsersLanguage)
{
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString target = shots.isEmpty() ? scratch.path() : shots;
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        auto form = OpenList();
        QString file;
        QString firstName;
        const QString pdf = QDir(target).filePath(arabic ? "owner-list-ar.pdf" : "owner-list-en.pdf");
        SetMasterReportOutput([&](TReport &report) {
            file = QFileInfo(report.FileName()).fileName();
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(*form, "btnPrint");
        EXPECT_EQ(file, arabic ? QStringLiteral("OwnerList.fr3") : QStringLiteral("eOwnerList.fr3"));
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_FALSE(form->DataSet()->ControlsDisabled());
        EXPECT_TRUE(messages().isEmpty());
    }
    // A layout that is missing is said, and the list stays usable.
    QFile::remove(AppPaths().ReportsPath + QStringLiteral("eOwnerList.fr3"));
    QFile::remove(AppPaths().ReportsPath + QStringLiteral("OwnerList.fr3"));
    vhtest::AppLanguage english(false);
    auto form = OpenList();
    Click(*form, "btnPrint");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Can't load report file.")));
    EXPECT_FALSE(form->DataSet()->ControlsDisabled());
}

TEST_F(OwnersWindow, ScreenshotsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        auto list = OpenList();
        auto detail = OpenDetail(1);
        EXPECT_EQ(list->windowTitle(),
                  arabic ? QStringLiteral("تعريف أصحاب العقارات ( المـلاك )") : QStringLiteral("Setup Owners"));
        EXPECT_EQ(detail->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(list->Grid()->model()->rowCount(), 3);
        if (!shots.isEmpty()) {
            const QString suffix = arabic ? QStringLiteral("-ar.png") : QStringLiteral("-en.png");
            EXPECT_TRUE(list->grab().save(QDir(shots).filePath(QStringLiteral("owners") + suffix)));
            EXPECT_TRUE(detail->grab().save(QDir(shots).filePath(QStringLiteral("owner-details") + suffix)));
        }
    }
}

} // namespace
