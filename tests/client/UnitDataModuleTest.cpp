// The skin data module: which skin a stored name puts on, the start-up skin from [MainTheme]
// (an unknown name leaves the program unskinned, quietly), the skin menu and when it is rebuilt,
// and the side menu's selected buttons with their mark. With VH_SCREENSHOT_DIR set, a small
// styled form is saved there in each skin (and in Arabic in the first).

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "client/UnitDataModule.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Checks the skin module mostly from outside: a stored skin name or a .qss file is written to the
// program folder, UpdateSkinFolder reads it, and the result is judged by the application's style
// sheet and palette, the menus' captions and check marks, and the side buttons' properties. The
// name table needs no module; the other tests share a fixture that owns one. Settings have to be
// written before UpdateSkinFolder, and PopupMenu2Popup has to run before the skin menus hold
// anything. The last test dresses a whole sample form in one skin after another.
TEST(UnitDataModuleSkins, StoredNamesAndTheirSkins)
{
    struct Case
    {
        const char *stored;
        const char *skin; // nullptr: unskinned
    };
    // The rows also fix how names are matched: case does not count ("air (INTERNAL)" is Light),
    // the "(internal)" ending alone is not enough ("Some Skin (internal)" gives none), and "Office
    // 2013 Light gray" has to come out as Silver although it contains "Light".
    const Case cases[] = {
        {"Air (internal)", "Light"},
        {"Material Paper (internal)", "Light"},
        {"air (INTERNAL)", "Light"},
        {"Windows 10", "Light"},
        {"Terminal", "Dark"},
        {"Office 2016 Black", "Dark"},
        {"Office 2007 Obsidian", "Dark"},
        {"Office 2003 Olive", "Olive"},
        {"Office 2010 Blue", "Blue"},
        {"Office 2007 Luna", "Blue"},
        {"Office 2019 Gray", "Silver"},
        {"Office 2013 Light gray", "Silver"},
        {"Office 2016 White", "Light"},
        {"Dark", "Dark"},
        {"silver", "Silver"},
        {"Olive", "Olive"},
        {"Blue", "Blue"},
        {"Light", "Light"},
        {"Some Skin (internal)", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const TxSkin *skin = SkinForName(QString::fromLatin1(c.stored));
        // No skin and a nullptr in the table both become a null QString, so the unskinned rows
        // compare equal without a branch of their own.
        EXPECT_EQ(skin ? skin->name : QString(), QString::fromLatin1(c.skin));
    }
}

// A temporary program folder, fresh setup records and a module of its own; the application's
// look is put back afterwards.
class FormDataFixture : public ::testing::Test
{
protected:
    // The sheet and palette belong to the application and outlive the fixture; left in place, they
    // would colour the tests that follow. googletest calls this before the members are destroyed,
    // so m_data still exists here.
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    // AppPath is joined without a separator, so it has to end in a slash. The result ends in one
    // too, which the comparison with SkinDirectory relies on.
    QString SkinsFolder() const { return AppPaths().AppPath + QStringLiteral("Skins/"); }

    // The name is given without its extension. A failed ASSERT leaves this helper, not the calling
    // test. An empty sheet still makes a file, and so still a menu entry.
    void WriteSkinFile(const QString &name, const QByteArray &sheet)
    {
        ASSERT_TRUE(QDir().mkpath(SkinsFolder()));
        QFile file(SkinsFolder() + name + QStringLiteral(".qss"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sheet);
    }

    // Takes the menu's own actions in their order, without going into submenus, so comparing with
    // a list checks the order as well as the texts.
    static QStringList Captions(const QMenu *menu)
    {
        QStringList captions;
        for (const QAction *item : menu->actions())
            captions.append(item->text());
        return captions;
    }

    // Returns a list rather than one caption, so that two items checked at once, or none, show up
    // in the comparison.
    static QStringList Checked(const QMenu *menu)
    {
        QStringList captions;
        for (const QAction *item : menu->actions())
            if (item->isChecked())
                captions.append(item->text());
        return captions;
    }

    vhtest::TraceLogScope m_folder;
    vhtest::ClientSetupScope m_setup;
    // Declared last, so it is made after the folder and setup scopes and destroyed before them;
    // the module does not outlive the folder it reads from.
    TFormData m_data;
};

TEST_F(FormDataFixture, StartUpSkinFromMainTheme)
{
    struct Case
    {
        const char *name;
        const char *stored;
        bool inUse;
        QColor window;
    };
    // The rows share one module and one settings file, so their order matters: the row with
    // nothing stored has to come first, before a name is written. The last row follows a skin in
    // use, so it also checks that the dark sheet and palette are taken off again. The expected
    // colours are worked out here, before the first sheet is set.
    const Case cases[] = {
        {"the default skin name", nullptr, true, InternalSkins().at(0).window},
        {"a style name of older settings", "Office 2016 Black", true, SkinForName(QStringLiteral("Dark"))->window},
        {"a name of nothing", "Vista (internal)", false,
         QApplication::style()->standardPalette().color(QPalette::Window)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            WriteIni(MainThemeSection, QStringLiteral("SetupData.BorderSkinName"), QLatin1String(c.stored));
        m_data.UpdateSkinFolder();
        EXPECT_TRUE(m_data.Active());
        EXPECT_EQ(m_data.SkinDirectory(), SkinsFolder());
        EXPECT_EQ(m_data.SkinInUse(), c.inUse);
        // A skin in use must have a sheet and an unskinned program none: for "Vista (internal)"
        // inUse is false, so the sheet has to be empty.
        EXPECT_EQ(qApp->styleSheet().isEmpty(), !c.inUse);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), c.window);
    }
}

TEST_F(FormDataFixture, SkinFileOfTheSkinsFolder)
{
    WriteSkinFile(QStringLiteral("Mine"), "QWidget { color: #123456; }");
    WriteIni(MainThemeSection, QStringLiteral("SetupData.BorderSkinName"), QStringLiteral("Mine"));
    m_data.UpdateSkinFolder();
    EXPECT_TRUE(m_data.SkinInUse());
    // The file's text must arrive unchanged, character for character; the stored name "Mine" is
    // the file name without .qss.
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: #123456; }"));
}

TEST_F(FormDataFixture, SkinMenuIsBuiltWhenItOpensAndAfterTheListChanged)
{
    // Zeta is written before Alpha, so the expected Alpha, Zeta shows that the menu is sorted by
    // name and not by creation. Zeta's empty sheet does not keep it out of the list.
    WriteSkinFile(QStringLiteral("Zeta"), "");
    WriteSkinFile(QStringLiteral("Alpha"), "QWidget {}");
    m_data.UpdateSkinFolder();
    EXPECT_TRUE(m_data.Builtinskins1()->isEmpty()) << "nothing is made before the menu opens";

    m_data.PopupMenu2Popup();
    EXPECT_EQ(Captions(m_data.Builtinskins1()), (QStringList{"Light", "Dark", "Blue", "Silver", "Olive"}));
    EXPECT_EQ(Captions(m_data.Externalskins1()), (QStringList{"Alpha", "Zeta"}));
    EXPECT_EQ(Checked(m_data.Builtinskins1()), QStringList()) << "the stored name is no menu item";

    // The & is Qt's mnemonic mark in a caption; it must be gone from the name kept. The check mark
    // has to move at the click itself, as the menu is not popped up again before it is read.
    m_data.SkinMenuClick(QStringLiteral("&Dark"));
    EXPECT_EQ(m_data.SkinName(), QStringLiteral("Dark"));
    EXPECT_EQ(Checked(m_data.Builtinskins1()), QStringList{"Dark"});

    // Beta is added once the menus are built. A further popup reuses them, and it takes
    // SkinListChanged followed by a popup to list the new file; UpdateSkinFolder is not needed
    // again.
    WriteSkinFile(QStringLiteral("Beta"), "QWidget {}");
    m_data.PopupMenu2Popup();
    EXPECT_EQ(Captions(m_data.Externalskins1()), (QStringList{"Alpha", "Zeta"})) << "not rebuilt";
    m_data.SkinListChanged();
    m_data.PopupMenu2Popup();
    EXPECT_EQ(Captions(m_data.Externalskins1()), (QStringList{"Alpha", "Beta", "Zeta"}));

    // Item 1 of Alpha, Beta, Zeta is Beta. Triggering the action tests its connection too, where
    // the Dark step called SkinMenuClick directly. Dark must lose its mark, since the two submenus
    // share one choice.
    m_data.Externalskins1()->actions().at(1)->trigger();
    EXPECT_EQ(m_data.SkinName(), QStringLiteral("Beta"));
    EXPECT_EQ(Checked(m_data.Externalskins1()), QStringList{"Beta"});
    EXPECT_EQ(Checked(m_data.Builtinskins1()), QStringList());
}

// The Arabic program showed the skin menu in English ("Embedded skins", "Light"). Its texts now
// follow the reading order each time it pops up, also after the language changed; an item
// clicked in Arabic still puts on (and the settings still keep) the skin's own name.
TEST_F(FormDataFixture, SkinMenuSpeaksTheUsersLanguage)
{
    WriteSkinFile(QStringLiteral("Mine"), "QWidget {}");
    m_data.UpdateSkinFolder();
    QMenu *menu = m_data.PopupMenu2();
    // Reads the menu afresh at each call through the pointer taken once above, so the menu object
    // has to stay the same when its texts change. An entry that opens a submenu is told by that
    // submenu's title.
    const auto fixedCaptions = [menu] {
        QStringList captions;
        for (const QAction *item : menu->actions())
            captions.append(item->menu() ? item->menu()->title() : item->text());
        return captions;
    };
    struct Case
    {
        const char *name;
        bool arabic;
        QStringList fixed;
        QStringList builtin;
    };
    // Both rows list the skins in the same order, so index 1 is Dark and index 2 is Blue in either
    // language. English comes second to show that texts already turned to Arabic turn back.
    const Case cases[] = {
        {"Arabic",
         true,
         {QStringLiteral("-الواجهات المتاحة-"), QStringLiteral("الواجهات المدمجة"), QStringLiteral("الواجهات الخارجية"),
          QStringLiteral("خروج")},
         {QStringLiteral("فاتح"), QStringLiteral("داكن"), QStringLiteral("أزرق"), QStringLiteral("فضي"),
          QStringLiteral("زيتوني")}},
        {"back to English",
         false,
         {QStringLiteral("-Available skins-"), QStringLiteral("Embedded skins"), QStringLiteral("External skins"),
          QStringLiteral("Exit")},
         {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Blue"), QStringLiteral("Silver"),
          QStringLiteral("Olive")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the popup, because the popup is what brings the texts into the current
        // language.
        SetRightToLeft(c.arabic);
        m_data.PopupMenu2Popup();
        EXPECT_EQ(fixedCaptions(), c.fixed);
        EXPECT_EQ(Captions(m_data.Builtinskins1()), c.builtin);
        EXPECT_EQ(Captions(m_data.Externalskins1()), QStringList{"Mine"}) << "a file's skin keeps its file name";
        m_data.Builtinskins1()->actions().at(1)->trigger();
        EXPECT_EQ(m_data.SkinName(), QStringLiteral("Dark"));
        EXPECT_EQ(Checked(m_data.Builtinskins1()), QStringList{c.builtin.at(1)});
        // Passes the caption itself, for example "أزرق", which has to be mapped back to "Blue". It
        // also leaves Blue on, so choosing Dark in the next round is a real change.
        m_data.SkinMenuClick(c.builtin.at(2));
        EXPECT_EQ(m_data.SkinName(), QStringLiteral("Blue")) << "a caption clicked in either language";
    }
    // The reading order is shared by the whole program, and TearDown puts back just the sheet and
    // palette.
    SetRightToLeft(false);
}

TEST_F(FormDataFixture, SelectedSideMenuButtons)
{
    m_data.UpdateSkinFolder();
    QWidget bar;
    auto *first = new QToolButton(&bar);
    auto *second = new QToolButton(&bar);
    auto *entry = new QToolButton(&bar);
    // The size is set before the selection, as the mark takes its height from the button: 47 here.
    first->resize(120, 47);
    second->resize(120, 47);
    // The mark is a child frame of the button, found by name; nullptr means unmarked. No events
    // are processed between the calls below, so an old mark has to be off its button when
    // SetCurrentMenuBtn returns.
    const auto stripe = [](const QWidget *button) { return button->findChild<QFrame *>(QStringLiteral("SelRect")); };

    m_data.SetCurrentMenuBtn(first);
    m_data.SetCurrentWorkBtn(entry);
    EXPECT_EQ(first->property("skinSection").toString(), QStringLiteral("SELBTN"));
    ASSERT_NE(stripe(first), nullptr);
    EXPECT_EQ(stripe(first)->height(), 47);
    // grab renders the frame although the bar is never shown; the point (1, 20) lies inside the 47
    // pixel high stripe.
    EXPECT_EQ(stripe(first)->grab().toImage().pixelColor(1, 20), m_data.SelectionColor());

    m_data.SetCurrentMenuBtn(second);
    EXPECT_EQ(first->property("skinSection").toString(), QStringLiteral("LBTN"));
    EXPECT_EQ(stripe(first), nullptr);
    EXPECT_EQ(second->property("skinSection").toString(), QStringLiteral("SELBTN"));
    EXPECT_EQ(m_data.CurrentWorkBtn(), entry) << "the entry button is kept apart";

    m_data.SetCurrentMenuBtn(nullptr);
    EXPECT_EQ(m_data.CurrentMenuBtn(), nullptr);
    EXPECT_EQ(stripe(second), nullptr);
}

TEST_F(FormDataFixture, SelectionMarkOnAPicture)
{
    m_data.UpdateSkinFolder();
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage bmp(40, 20, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without this fill the check for a clear pixel beside
        // the mark would mean nothing.
        bmp.fill(Qt::transparent);
        m_data.PaintSelRect(bmp, scale);
        // The mark is 4 pixels wide times the scale: at 1.0 column 3 is coloured and column 4
        // clear, at 2.0 column 7 and column 8. Row 19 is the last of 20, so the mark has to reach
        // the bottom edge.
        const int width = qRound(4 * scale);
        EXPECT_EQ(bmp.pixelColor(width - 1, 19), m_data.SelectionColor());
        EXPECT_EQ(bmp.pixelColor(0, 0).alpha(), 255);
        EXPECT_EQ(bmp.pixelColor(width, 10).alpha(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------------------------

#ifdef VH_SOURCE_DIR
// A small form with the controls the styling sets: a caption bar, labels, edits, a style picker,
// library buttons with pictures by name, data buttons with pictures by kind, and a side bar with
// a selected group button.
std::unique_ptr<QWidget> SampleForm(TFormData &data)
{
    // The controls below are created with the form as their parent, so the returned pointer owns
    // them and destroying the form frees them.
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("SampleForm"));
    auto *controller = new Tx11Form(form.get());
    controller->SetCaption_a(QStringLiteral("نموذج"));
    controller->SetCaption_e(QStringLiteral("Sample"));
    auto *outer = new QHBoxLayout(form.get());
    auto *side = new QVBoxLayout;
    const char *groups[][2] = {{"إعدادات", "Settings"}, {"الإجراءات", "Operations"}, {"خروج", "Quit"}};
    for (int i = 0; i < 3; ++i) {
        auto *button = new TsSpeedButtonMod(form.get());
        button->SetCaption_a(QString::fromUtf8(groups[i][0]));
        button->SetCaption_e(QString::fromUtf8(groups[i][1]));
        button->setIcon(data.sCharImageList1().at(i));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->SetFlat(true);
        button->setFixedSize(96, 56);
        side->addWidget(button);
        // Just the middle button selects itself when clicked; the screenshot test clicks the one
        // at index 1, so the two have to stay in step. With data as the context object, the
        // connection ends when the module is destroyed.
        if (i == 1)
            QObject::connect(button, &QToolButton::clicked, &data, [&data, button] { data.SetCurrentMenuBtn(button); });
    }
    side->addStretch();
    outer->addLayout(side);

    auto *body = new QVBoxLayout;
    auto *caption = new TsGradientPanelMod(form.get());
    caption->setObjectName(QStringLiteral("FormCap"));
    caption->SetCaption_a(QStringLiteral("بيانات المستأجر"));
    caption->SetCaption_e(QStringLiteral("Tenant details"));
    body->addWidget(caption);
    auto *fields = new QGridLayout;
    const char *labels[][2] = {{"الاسم", "Name"}, {"الهاتف", "Phone"}, {"النمط", "Style"}};
    for (int row = 0; row < 3; ++row) {
        auto *label = new Tx11Label(form.get());
        label->SetCaption_a(QString::fromUtf8(labels[row][0]));
        label->SetCaption_e(QString::fromUtf8(labels[row][1]));
        fields->addWidget(label, row, 0);
    }
    auto *name = new Tx11Edit(form.get());
    name->setText(QStringLiteral("Huda Al-Harbi"));
    fields->addWidget(name, 0, 1);
    auto *phone = new Tx11Edit(form.get());
    phone->setText(QStringLiteral("0501234567"));
    // One locked edit under an open one puts both looks in the picture.
    SetControlsEditable({phone}, false);
    fields->addWidget(phone, 1, 1);
    auto *styles = new QComboBox(form.get());
    FillStyleList(styles);
    styles->setCurrentIndex(2);
    fields->addWidget(styles, 2, 1);
    body->addLayout(fields);

    auto *toolbar = new QHBoxLayout;
    const char *buttons[][3] = {{"btnAdd", "إضافة", "Add"},
                                {"btnDelete", "حذف", "Delete"},
                                {"btnPrint", "طباعة", "Print"},
                                {"btnExit", "خروج", "Exit"}};
    for (const auto &b : buttons) {
        auto *button = new Tx11SpeedButton(form.get());
        // The object name is what the button's picture goes by, and the screenshot test finds
        // btnAdd by it.
        button->setObjectName(QLatin1String(b[0]));
        button->SetCaption_a(QString::fromUtf8(b[1]));
        button->SetCaption_e(QString::fromUtf8(b[2]));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolbar->addWidget(button);
    }
    for (const TxActionType kind : {atFirst, atPrior, atNext, atLast, atSave, atCancel}) {
        auto *button = new TsDBSpeedButtonMod(form.get());
        button->setObjectName(QStringLiteral("sbKind%1").arg(int(kind)));
        button->SetDataAction(kind);
        toolbar->addWidget(button);
    }
    body->addLayout(toolbar);
    body->addStretch();
    outer->addLayout(body, 1);
    // Called once the controls exist and have their captions in both languages.
    controller->Loaded();
    form->resize(640, 300);
    return form;
}

TEST_F(FormDataFixture, ScreenshotOfEachSkin)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    const QString pictures = QStringLiteral(VH_SOURCE_DIR "/Graphics/Buttons/");
    // The pictures are copied into the test's own program folder before the skins are loaded.
    // QFile::copy does not overwrite, so this counts on the folder being fresh.
    ASSERT_TRUE(QDir().mkpath(ButtonPicturesFolder()));
    for (const QString &file : QDir(pictures).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(pictures + file, ButtonPicturesFolder() + file));
    m_data.UpdateSkinFolder();
    FormData = &m_data;

    // One English run for each internal skin, then the first skin in Arabic, then "unskinned",
    // which is handed over as a skin name like the others and also ends up in the file name.
    QList<std::pair<QString, bool>> runs;
    for (const TxSkin &skin : InternalSkins())
        runs.append({skin.name, false});
    runs.append({InternalSkins().at(0).name, true});
    runs.append({QStringLiteral("unskinned"), false});
    for (const auto &[skin, arabic] : runs) {
        SCOPED_TRACE(skin.toStdString());
        // Set before the form is built, so that it is built and shown in this language, and
        // declared before it, so that the form is destroyed first.
        vhtest::ReadingOrderScope order(arabic);
        m_data.SetSkinName(skin);
        const std::unique_ptr<QWidget> form = SampleForm(m_data);
        ApplyFormStyle(form.get(), false);
        form->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->isVisible(); }));
        // The side buttons are created first, so index 1 is the middle one, whose click selects
        // it; the picture then shows a selected button.
        form->findChildren<TsSpeedButtonMod *>().at(1)->click();
        QCoreApplication::processEvents();
        // Dark in English gives "style-dark-en.png"; the language part keeps the first skin's two
        // pictures apart.
        const QString file =
            QStringLiteral("style-%1-%2.png").arg(skin.toLower(), arabic ? QLatin1String("ar") : QLatin1String("en"));
        // Read as a property, so the button's class does not matter here. This and the steps
        // before it run without a screenshot folder too; just the saving is left out.
        EXPECT_FALSE(form->findChild<QWidget *>(QStringLiteral("btnAdd"))->property("icon").value<QIcon>().isNull());
        if (!shots.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(shots).filePath(file)));
        }
    }
    FormData = nullptr;
}
#endif

} // namespace
