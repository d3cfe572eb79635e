// The main window offscreen: the side menu collected from the three menus in each language, its
// placement by [Global] "GUI", the group buttons, the commands through the registry of open
// procedures (a screen that is not there says so; a screen's error shows the same from the side
// menu as from the menu), the change of user and the start-up sequence's end of the program.
// With VH_SCREENSHOT_DIR set, the window and its side menu are saved there in each language.

#include "client/Open_Procedures.h"
#include "client/Side_Menu.h"
#include "client/UnitDataModule.h"
#include "client/app/Client_Main.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QStringList Captions(const QList<TCmpData> &entries, int group)
{
    QStringList captions;
    for (const int index : GroupEntries(entries, group))
        captions << entries[index].Caption_e;
    return captions;
}

// The texts of the modal windows and of the errors shown while it lives, each closed at once.
class ShownTexts
{
public:
    ShownTexts()
        : m_answer([this](QWidget *modal) {
              if (auto *info = modal->findChild<QLabel *>(QStringLiteral("Info")))
                  texts << info->text();
              modal->close();
          })
    {
        SetErrorDisplayHook([this](const QString &text) { texts << text; });
    }
    ~ShownTexts() { SetErrorDisplayHook(nullptr); }
    QStringList texts;

private:
    vhtest::ModalAnswer<QWidget> m_answer;
};

TEST(SideMenu, CollectsVisibleItemsOfEachMenuInOrder)
{
    QMenu menu;
    const auto add = [&menu](const char *name, const QString &text, bool visible) {
        QAction *action = menu.addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(text + QStringLiteral(" hint"));
        action->setVisible(visible);
    };
    add("a", QStringLiteral("First"), true);
    menu.addSeparator();
    add("dash", QStringLiteral("-"), true);
    add("hidden", QStringLiteral("Hidden"), false);
    add("b", QStringLiteral("Second"), true);
    QList<TCmpData> entries;
    CollectMenuItems(menu, 1, entries);
    ASSERT_EQ(entries.size(), 2);
    TCmpData first;
    first.Caption_a = first.Caption_e = QStringLiteral("First");
    first.Hint = first.Hint_a = first.Hint_e = QStringLiteral("First hint");
    first.ButtonName = QStringLiteral("a");
    first.GroupIndex = 1;
    first.Visible = true;
    EXPECT_EQ(entries[0], first);
    EXPECT_EQ(entries[1].ButtonName, QStringLiteral("b"));
}

class ClientMainForm : public ::testing::Test
{
protected:
    // A form whose start-up steps and end of the program are recorded, not run.
    std::unique_ptr<TClientMainForm> makeForm()
    {
        auto form = std::make_unique<TClientMainForm>();
        form->Timer()->stop();
        form->StartupSteps.ConnectToServer = [this] {
            Steps << "connect";
            return true;
        };
        form->StartupSteps.ShowSetupConnection = [] { return false; };
        form->StartupSteps.GetVersion = [this] {
            Steps << "version";
            return Version;
        };
        form->StartupSteps.ShowLogin = [this] {
            Steps << "login";
            return true;
        };
        form->StartupSteps.InitDatabaseType = [] { return true; };
        form->StartupSteps.SetStatusText = [](const QString &) {};
        form->StartupSteps.ShowError = [this](const QString &text) { Steps << "error " + text; };
        form->EndProgram = [this] { Steps << "end"; };
        return form;
    }

    static QToolButton *button(QWidget &form, const QString &name) { return form.findChild<QToolButton *>(name); }

    void TearDown() override { ClearOpenProcedures(); }

    vhtest::TraceLogScope folder;
    vhtest::ReadingOrderScope order{false};
    QStringList Steps;
    QString Version = QStringLiteral("1.0.13");
};

TEST_F(ClientMainForm, SideMenuListsEachGroupInTheLanguageOfTheSettings)
{
    struct Case
    {
        const char *gui; // [Global] "GUI"; nullptr: missing
        int group;
        QStringList captions;
    };
    const Case cases[] = {
        {nullptr, 0, {"Users and security", "Change Current user", "About program", "General Setting", "End Program"}},
        {"0",
         1,
         {"Leases", "Damages", "Maintenance", "Cash book", "Insurance Book", "Cash book transfer",
          "Insurance Book transfer "}},
        {"0",
         2,
         {"Setup program list", "Estate classification", "Oweners", "Areas", "tenants", "Estates", "Units",
          "Sponsors"}},
        {"1", 0, {"الصلاحيات", "تغيير  المستخدم الحالى", "معلومات عن البرنامج", "اعدادات  عامة", "إنهاء البرنامج"}},
        {"1",
         2,
         {"اعداد قوائم البرنامج", "تصنيف العقارات", "بيانات الملاك", "بيانات المناطق", "بيانات المستأجرين",
          "بيانات العقارات", "بيانات الوحدات", "الكفــــــــلاء"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.gui ? c.gui : "missing") + " group " + std::to_string(c.group));
        if (c.gui)
            WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), QString::fromLatin1(c.gui));
        const auto form = makeForm();
        EXPECT_EQ(Captions(form->SideMenuEntries(), c.group), c.captions);
        EXPECT_EQ(form->SideMenuEntries().size(), 20);
        EXPECT_EQ(form->SideMenuEntries().first().GroupIndex, 2); // the setup menu is collected first
        EXPECT_EQ(IsRightToLeft(), c.gui && QLatin1String(c.gui) == QLatin1String("1"));
    }
}

TEST_F(ClientMainForm, SideViewsAreOnTheLeftInEnglishAndOnTheRightInArabic)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        const auto form = makeForm();
        form->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->isVisible(); }));
        EXPECT_FALSE(form->SidePanelOpen());
        button(*form, QStringLiteral("GroupButton2"))->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->SidePanelOpen());
        const int sideBar = form->findChild<QWidget *>(QStringLiteral("sSplitView1"))->mapTo(form.get(), QPoint()).x();
        const int mdi = form->MdiArea()->mapTo(form.get(), QPoint()).x();
        EXPECT_EQ(sideBar > mdi, arabic);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Varnhold  ادارة الاملاك العقارات"));
        EXPECT_EQ(button(*form, QStringLiteral("sBitBtnMod1"))->text(),
                  arabic ? QStringLiteral("English") : QStringLiteral("عربي"));
        EXPECT_EQ(button(*form, QStringLiteral("GUI"))->text(),
                  arabic ? QStringLiteral("الواجهه إنجليزى English Interface")
                         : QStringLiteral("الواجهه عربى Arabic interface"));
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
            EXPECT_TRUE(
                form->grab().save(QDir(shots).filePath(QStringLiteral("main-form-side-menu-%1.png").arg(language))));
            button(*form, QStringLiteral("GroupButton2"))->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(form->grab().save(QDir(shots).filePath(QStringLiteral("main-form-%1.png").arg(language))));
        }
    }
}

// The language is the one the program started in: a switch another client started from the
// same folder writes into the settings file turns neither this window nor its next screen.
TEST_F(ClientMainForm, KeepsTheLanguageItStartedInWhenTheSettingsFileChanges)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        const auto form = makeForm();
        form->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->isVisible(); }));
        WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 0 : 1);
        button(*form, QStringLiteral("GroupButton2"))->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->SidePanelOpen());
        EXPECT_EQ(IsRightToLeft(), arabic);
        EXPECT_EQ(QGuiApplication::layoutDirection() == Qt::RightToLeft, arabic);
        const int sideBar = form->findChild<QWidget *>(QStringLiteral("sSplitView1"))->mapTo(form.get(), QPoint()).x();
        const int mdi = form->MdiArea()->mapTo(form.get(), QPoint()).x();
        EXPECT_EQ(sideBar > mdi, arabic);
    }
}

// A window in the MDI area stays inside it, its close button in sight, when the side panel
// opens beside the area (in either reading order) and the area shrinks.
TEST_F(ClientMainForm, MdiWindowsStayInsideTheAreaWhenTheSidePanelOpens)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        const auto form = makeForm();
        form->resize(1100, 700);
        ASSERT_TRUE(vhtest::ShowActive(*form));
        ASSERT_FALSE(form->SidePanelOpen());
        auto *screen = new QWidget;
        screen->setMinimumSize(200, 150);
        QMdiSubWindow *child = form->MdiArea()->addSubWindow(screen);
        child->resize(400, 300);
        child->show();
        const QSize area = form->MdiArea()->viewport()->size();
        child->move(area.width() - child->width(), 10); // against the area's right edge
        ASSERT_EQ(child->geometry().right(), area.width() - 1);

        QToolButton *group = button(*form, QStringLiteral("GroupButton2"));
        QTest::mouseClick(group, Qt::LeftButton);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->SidePanelOpen(); }));
        const QRect inside(QPoint(0, 0), form->MdiArea()->viewport()->size());
        ASSERT_LT(inside.width(), area.width()) << "the area shrank";
        EXPECT_TRUE(vhtest::WaitUntil([&] { return inside.contains(child->geometry()); }))
            << "window " << child->x() << "," << child->y() << " " << child->width() << "x" << child->height()
            << " area " << inside.width() << "x" << inside.height();
        if (inside.width() >= 400) {
            EXPECT_EQ(child->size(), QSize(400, 300)) << "it fits, so it only moves";
        }
    }
}

// The same group opens and closes the panel; another group's button shows its entries.
TEST_F(ClientMainForm, GroupButtonsOpenSwitchAndClose)
{
    const auto form = makeForm();
    form->show();
    struct Step
    {
        int group;
        bool open;
        int entries;
    };
    const Step steps[] = {{0, true, 5}, {0, false, 5}, {1, true, 7}, {2, true, 8}, {2, false, 8}, {2, true, 8}};
    for (const Step &s : steps) {
        button(*form, QStringLiteral("GroupButton%1").arg(s.group))->click();
        EXPECT_EQ(form->SidePanelOpen(), s.open) << s.group;
        EXPECT_EQ(form->OpenGroup(), s.group);
        QWidget *panel = form->findChild<QWidget *>(QStringLiteral("PanelMenu"));
        EXPECT_EQ(panel->findChildren<QToolButton *>().size(), s.entries) << s.group;
    }
}

// Every command reaches its screen's open procedure, from the menu and from the side menu alike:
// a screen that is not registered says so, a screen's error is shown, a registered one opens.
TEST_F(ClientMainForm, CommandsOpenScreensThroughTheRegistry)
{
    struct Case
    {
        const char *item;
        int group;
        const char *procedure; // registered as raising "boom" when it ends in "!", else as opening
        QStringList shown;
        int opened;
    };
    const Case cases[] = {
        {"mSetupOwners", 2, nullptr, {"This screen is not available in this version: ShowSetupOwners"}, 0},
        {"mLeases", 1, "ShowLeasesList!", {"boom"}, 0},
        {"axSetting1", 0, "ShowSettingsTax", {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        int opened = 0;
        if (c.procedure) {
            QString name = QLatin1String(c.procedure);
            const bool raises = name.endsWith(u'!');
            name.remove(u'!');
            RegisterOpenProcedure(name, [raises, &opened] {
                if (raises)
                    throw Exception(QStringLiteral("boom"));
                ++opened;
            });
        }
        const auto form = makeForm();
        form->show();
        {
            ShownTexts menu;
            form->findChild<QAction *>(QLatin1String(c.item))->trigger();
            EXPECT_EQ(menu.texts, c.shown);
        }
        {
            ShownTexts side;
            button(*form, QStringLiteral("GroupButton%1").arg(c.group))->click();
            QToolButton *entry = button(*form, QStringLiteral("Entry_") + QLatin1String(c.item));
            ASSERT_TRUE(entry);
            entry->click();
            EXPECT_EQ(side.texts, c.shown);
            EXPECT_FALSE(form->SidePanelOpen());
            EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("sImgLabel1"))->text(), entry->text());
            entry->click(); // the current entry again does nothing
        }
        EXPECT_EQ(opened, 2 * c.opened);
        ClearOpenProcedures();
    }
}

// A child window that refuses to close keeps the user; once none is open the sequence runs again.
TEST_F(ClientMainForm, ChangeUserRunsTheSequenceOnlyWhenEveryChildCloses)
{
    const auto form = makeForm();
    form->TimerTimer();
    ASSERT_EQ(Steps, QStringList({"connect", "version", "login"}));
    Steps.clear();

    auto *stubborn = new QWidget;
    stubborn->setObjectName(QStringLiteral("Stubborn"));
    QMdiSubWindow *child = form->MdiArea()->addSubWindow(stubborn);
    struct Refuse : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::Close)
                return false;
            event->ignore();
            return true;
        }
    } refuse;
    child->installEventFilter(&refuse);
    child->show();
    form->MenueClick(QStringLiteral("mChangeUser"));
    EXPECT_TRUE(Steps.isEmpty());

    child->removeEventFilter(&refuse);
    form->MenueClick(QStringLiteral("mChangeUser"));
    EXPECT_EQ(Steps, QStringList({"connect", "version", "login"}));
}

// The first tick runs the sequence once; a version that is not exactly this program's ends it.
TEST_F(ClientMainForm, AnotherServerVersionEndsTheProgram)
{
    vhtest::ReadingOrderScope english(false);
    Version = QStringLiteral("1.0.13 ");
    const auto form = makeForm();
    form->TimerTimer();
    form->TimerTimer(); // busy: not again
    EXPECT_EQ(
        Steps,
        QStringList({"connect", "version", "error The Server version and client version are not the same.", "end"}));
}

// The header's skin selector lists our own skins, shows the one in use and puts a picked one on
// at once, with its caption in the language of the settings.
TEST_F(ClientMainForm, SkinSelectorShowsAndSwitchesTheProgramsSkins)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
        TFormData data;
        FormData = &data;
        data.SetSkinName(InternalSkins().at(2).name);
        const auto form = makeForm();
        form->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->isVisible(); }));
        auto *selector = form->findChild<QComboBox *>(QStringLiteral("sSkinSelector1"));
        ASSERT_TRUE(selector);
        QStringList names;
        QStringList captions;
        for (const TxSkin &skin : InternalSkins()) {
            names << skin.name;
            captions << SkinCaption(skin);
        }
        QStringList listed;
        QStringList stored;
        for (int i = 0; i < selector->count(); ++i) {
            listed << selector->itemText(i);
            stored << selector->itemData(i).toString();
        }
        EXPECT_EQ(listed, captions);
        EXPECT_EQ(stored, names);
        EXPECT_EQ(listed.value(0), arabic ? QStringLiteral("فاتح") : QStringLiteral("Light"));
        EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("sSkinSelectorCaption"))->text(),
                  arabic ? QStringLiteral("الواجهة الحالية:") : QStringLiteral("Current skin:"));
        // Start-up put on the stored skin (none here): the selector shows what is in use.
        const TxSkin *inUse = data.SkinInUse() ? SkinForName(data.SkinName()) : nullptr;
        EXPECT_EQ(selector->currentIndex(), inUse ? names.indexOf(inUse->name) : -1);
        selector->setCurrentIndex(0);
        QTest::keyClick(selector, Qt::Key_Down);
        EXPECT_EQ(data.SkinName(), names.at(1));
        EXPECT_TRUE(data.SkinInUse());
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), InternalSkins().at(1).window);
        if (const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR"); !shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
            EXPECT_TRUE(form->grab().save(QDir(shots).filePath(QStringLiteral("main-form-skin-%1.png").arg(language))));
        }
        data.SetSkinName(QString());
        FormData = nullptr;
    }
}

// A version call that fails shows the call's error and ends the program: nobody is logged in.
TEST_F(ClientMainForm, AFailedStartUpCallEndsTheProgram)
{
    const auto form = makeForm();
    form->StartupSteps.GetVersion = [this]() -> QString {
        Steps << "version";
        throw Exception(QStringLiteral("The server closed the connection."));
    };
    form->TimerTimer();
    EXPECT_EQ(Steps, QStringList({"connect", "version", "error The server closed the connection.", "end"}));
}

} // namespace
