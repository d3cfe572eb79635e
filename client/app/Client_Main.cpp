/*
 * Builds the client's main window and drives the program from connecting and login to its end. One
 * command table fills three menus; the side menu is collected from those menus, and a picked entry
 * triggers the menu's own action, so both routes end in MenueClick. The constructor makes menus
 * and layout first, because FormCreate captions and collects them, and only then starts the timer
 * whose first tick runs the startup steps. Any startup result other than a login ends the program.
 * FormData may be null, in which case skins and icons are left out.
 */
#include "client/app/Client_Main.h"

#include "client/Common_Client_Style.h"
#include "client/DM.h"
#include "client/Open_Procedures.h"
#include "client/Server_Calls.h"
#include "client/UnitDataModule.h"
#include "client/app/Sec_Login.h"
#include "client/app/Setup_Connection.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "widgets/App_About.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Window_Fit.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kProductArabic = QStringLiteral("ادارة الاملاك العقارات ");
const QString kProductEnglish = QStringLiteral("Quendral Manager ");
// The room a side bar button's frame and margins take beside its caption.
constexpr int kSideButtonPadding = 12;

// The commands of the three menus, in each menu's order. A command with a procedure opens its
// screen through the registry of open procedures; the others are the main form's own.
struct TMenuCommand
{
    // Used as an index into the menus array of BuildMenus, so it has to stay within 0 to 2.
    int menu; // 0 MenuSettings, 1 pmOperation, 2 pmSetupData
    // Becomes the action's object name, by which captions, MenueClick and the side menu find the
    // command; it must be unique.
    const char *name;
    const char16_t *arabic;
    const char16_t *english;
    // Null for a command that MenueClick handles by its name; such a row does nothing until a
    // branch is added there.
    const char *procedure;
    // A hidden command still gets its action and its captions; only the action's visibility is
    // switched off.
    bool visible = true;
};

const TMenuCommand kMenuCommands[] = {
    {0, "mSecurity", u"الصلاحيات", u"Users and security", "ShowGroupsUsers"},
    {0, "mChangeUser", u"تغيير  المستخدم الحالى", u"Change Current user", nullptr},
    {0, "mabout", u"معلومات عن البرنامج", u"About program", nullptr},
    {0, "mFirmOption", u"بيانات المنشأة", u"Firm Option", "ShowSettingsFirm", false},
    {0, "axSetting1", u"اعدادات  عامة", u"General Setting", "ShowSettingsTax"},
    {0, "mVoutchersetup", u"اعداد السندات", u"Voutcher setup", "ShowSettingsVouchers", false},
    {0, "mEndProgram", u"إنهاء البرنامج", u"End Program", nullptr},
    {1, "mLeases", u"العقود", u"Leases", "ShowLeasesList"},
    {1, "mDamages", u"التلفيات", u"Damages", "ShowDamagesList"},
    {1, "mMaintenance", u"الصيانة", u"Maintenance", "ShowMaintenanceList"},
    {1, "mCashbook", u"الصندوق", u"Cash book", "ShowCashBook"},
    {1, "mCashInsurancebook", u"صندوق التأمين", u"Insurance Book", "ShowCashInsuranceBook"},
    {1, "mCashTransfer", u"تحويلات الصندوق", u"Cash book transfer", "ShowCashTransfer"},
    {1, "mCashInsuranceTransfer", u"تحويلات صندوق التأمين", u"Insurance Book transfer ", "ShowCashInsuranceTransfer"},
    {2, "mSettupprogramlists", u"اعداد قوائم البرنامج", u"Setup program list", "ShowSetupList"},
    {2, "mSetupEstateClassification", u"تصنيف العقارات", u"Estate classification", "ShowSetupEstateClassification"},
    {2, "mSetupOwners", u"بيانات الملاك", u"Oweners", "ShowSetupOwners"},
    {2, "mSetupareas", u"بيانات المناطق", u"Areas", "ShowSetupAreas"},
    {2, "mSetupTenants", u"بيانات المستأجرين", u"tenants", "ShowSetupTenants"},
    {2, "mSetupEstates", u"بيانات العقارات", u"Estates", "ShowSetupEstates"},
    {2, "mSetupUnits", u"بيانات الوحدات", u"Units", "ShowSetupUnits"},
    {2, "mSetupSponsers", u"الكفــــــــلاء", u"Sponsors", "ShowSponsersList"},
};

// Compares exactly, including case, and gives null for a name that is not in the table.
const TMenuCommand *FindCommand(const QString &name)
{
    for (const TMenuCommand &command : kMenuCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// The words of a caption on as many lines as it takes for each to fit the width.
QString WrappedToWidth(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A word joins the last line while the two fit together. A single word wider than the
        // width still gets a line of its own, uncut, so the result can be wider than asked.
        const QString longer = lines.isEmpty() ? word : lines.last() + u' ' + word;
        if (!lines.isEmpty() && metrics.horizontalAdvance(longer) <= width)
            lines.last() = longer;
        else
            lines << word;
    }
    return lines.join(u'\n');
}

bool GuiIsArabic()
{
    // Only the text "1" means Arabic. The default passed is 0, so a first start without a stored
    // choice opens in English.
    return ReadIni(QStringLiteral("Global"), QStringLiteral("GUI"), 0).toString() == QLatin1String("1");
}

QToolButton *SideButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The width follows the bar or panel the button stands in, while the height stays at what the
    // button asks for or is fixed to later.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

} // namespace

TClientMainForm::TClientMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ClientMainForm"));
    // TimerTimer and the exit buttons call these through the members at the moment they are
    // needed, so both must be set before the timer starts.
    StartupSteps = RealStartupSteps();
    EndProgram = [] { TerminateProgram(); };
    BuildMenus();
    BuildLayout();

    m_fx = new Tx11Form(this);
    const QString caption = QStringLiteral("Varnhold  ادارة الاملاك العقارات ");
    m_fx->SetCaption_a(caption);
    m_fx->SetCaption_e(caption);
    m_fx->SetOptions(FoSavePosition | FoSaveSize);
    m_fx->SetBiStrings(ClientMainMessages());
    // Both languages are registered under the action's name; the menus show English until
    // FormCreate updates the captions for the reading order.
    for (const TMenuCommand &command : kMenuCommands)
        m_fx->BiMenuItems().Add(QLatin1String(command.name), QString::fromUtf16(command.arabic),
                                QString::fromUtf16(command.english));
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };

    m_timer = new QTimer(this);
    // The tick arrives through the event loop, so the connection and login dialogs come up after
    // this constructor has finished, not in the middle of it.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TClientMainForm::TimerTimer);
    FormCreate();
    m_timer->start();
}

// Binds each startup step to its real dialog or call. Nothing runs here: RunStartupSequence
// receives the set later. Two steps capture the window, so the set must not be used after the
// window is gone.
TStartupSteps TClientMainForm::RealStartupSteps()
{
    TStartupSteps steps;
    steps.ConnectToServer = [] { return DM().ConnectToServer(); };
    steps.ShowSetupConnection = [this] {
        TSetupConnection dialog(this);
        // Closing the dialog in any way other than accepting it counts as no new connection
        // settings.
        return dialog.exec() == QDialog::Accepted;
    };
    // The global pointer is read when the step runs, not when it is bound, so it may still be
    // unset at this point.
    steps.GetVersion = [] { return MethodAdminClient->GetVersion(); };
    steps.ShowLogin = [] { return ShowLogin(); };
    steps.InitDatabaseType = [] { return InitDatabaseType(); };
    steps.SetStatusText = [this](const QString &text) { SetStatusText(text); };
    steps.ShowError = [](const QString &text) { ShowError(text); };
    return steps;
}

void TClientMainForm::BuildMenus()
{
    m_menuSettings = new QMenu(this);
    m_menuSettings->setObjectName(QStringLiteral("MenuSettings"));
    m_pmOperation = new QMenu(this);
    m_pmOperation->setObjectName(QStringLiteral("pmOperation"));
    m_pmSetupData = new QMenu(this);
    m_pmSetupData->setObjectName(QStringLiteral("pmSetupData"));
    // The order must match the menu numbers in the command table.
    QMenu *menus[] = {m_menuSettings, m_pmOperation, m_pmSetupData};
    for (const TMenuCommand &command : kMenuCommands) {
        const QString name = QLatin1String(command.name);
        QAction *action = menus[command.menu]->addAction(QString::fromUtf16(command.english));
        action->setObjectName(name);
        action->setVisible(command.visible);
        // The name is captured by value, since the loop's variable is gone by the time the action
        // is triggered.
        connect(action, &QAction::triggered, this, [this, name] { MenueClick(name); });
    }
    // Relies on the table keeping its mEndProgram row; findChild would give null without it.
    findChild<QAction *>(QStringLiteral("mEndProgram"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // The window holds the actions too, so that their shortcuts work without an open menu.
    for (QMenu *menu : menus)
        addActions(menu->actions());
}

// Creates the widgets and their connections but leaves nearly all texts empty; ApplyMainCaptions
// fills them once the language is known. The header lies over a body of side bar, side panel and
// window area, in that order, which the reading direction mirrors.
void TClientMainForm::BuildLayout()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sDragBar1"));
    m_imgLabel = new QLabel(header);
    m_imgLabel->setObjectName(QStringLiteral("sImgLabel1"));
    m_titleInfo = new QLabel(header);
    m_titleInfo->setObjectName(QStringLiteral("sTitleBar1"));
    auto *language = new QToolButton(header);
    language->setObjectName(QStringLiteral("sBitBtnMod1"));
    m_languageButton = language;
    m_changeType = new QToolButton(header);
    m_changeType->setObjectName(QStringLiteral("btnChangeType"));
    m_exitButton = new QToolButton(header);
    m_exitButton->setObjectName(QStringLiteral("btnExit"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(m_imgLabel);
    BuildSkinSelector(header, headerLayout);
    headerLayout->addStretch();
    headerLayout->addWidget(m_titleInfo);
    headerLayout->addStretch();
    for (QToolButton *button : {language, m_changeType, m_exitButton})
        headerLayout->addWidget(button);
    connect(language, &QToolButton::clicked, this, &TClientMainForm::GUIClick);
    // Ends the program directly, without the question that EndProgramAsk puts for the menu
    // command.
    connect(m_exitButton, &QToolButton::clicked, this, [this] { EndProgram(); });

    m_sideBar = new QWidget(this);
    m_sideBar->setObjectName(QStringLiteral("sSplitView1"));
    // A fixed width applies at once, so ApplyMainCaptions can wrap the product name to it before
    // the window is shown.
    m_sideBar->setFixedWidth(110);
    auto *sideBarLayout = new QVBoxLayout(m_sideBar);
    m_titleButton = SideButton(m_sideBar, QStringLiteral("sSpeedButton2"));
    sideBarLayout->addWidget(m_titleButton);
    // The stretch keeps the quit button at the bottom; BuildGroupButtons inserts its buttons
    // between the title button and this stretch.
    sideBarLayout->addStretch();
    m_quitButton = SideButton(m_sideBar, QStringLiteral("sSpeedButton1"));
    sideBarLayout->addWidget(m_quitButton);
    connect(m_quitButton, &QToolButton::clicked, this, [this] { EndProgram(); });

    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(QStringLiteral("sSplitView2"));
    m_sidePanel->setFixedWidth(190);
    m_panelMenu = new QScrollArea(m_sidePanel);
    m_panelMenu->setObjectName(QStringLiteral("PanelMenu"));
    m_panelMenu->setWidgetResizable(true);
    // Needs no parent here, because the scroll area takes ownership in setWidget. Its layout is
    // installed first, as the scroll area expects.
    m_panelMenuItems = new QWidget;
    new QVBoxLayout(m_panelMenuItems);
    // Stays outside the layout, so ShowGroupItems, which deletes what the layout holds, leaves it
    // alone.
    m_fakeBtn = new QWidget(m_panelMenuItems);
    m_fakeBtn->setObjectName(QStringLiteral("FakeBtn"));
    m_fakeBtn->hide();
    m_panelMenu->setWidget(m_panelMenuItems);
    auto *panelLayout = new QVBoxLayout(m_sidePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_panelMenu);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(QColor(0xE6, 0xF0, 0xFB));
    KeepSubWindowsInArea(m_mdi);
    ReturnToPreviousWindowOnClose(m_mdi);

    m_body = new QWidget(this);
    auto *bodyLayout = new QHBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_sideBar);
    bodyLayout->addWidget(m_sidePanel);
    // Only the window area has a stretch factor, so it takes the width that the side views leave
    // and grows when the panel closes.
    bodyLayout->addWidget(m_mdi, 1);
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(header);
    centralLayout->addWidget(m_body, 1);
    setCentralWidget(central);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("MainToolbar"));
    auto *gui = new QToolButton(toolbar);
    gui->setObjectName(QStringLiteral("GUI"));
    toolbar->addWidget(gui);
    // The toolbar is kept hidden; its button shares GUIClick with the language button in the
    // header.
    toolbar->hide();
    addToolBar(toolbar);
    m_guiButton = gui;
    connect(gui, &QToolButton::clicked, this, &TClientMainForm::GUIClick);

    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("stat1"));
    statusBar()->addWidget(m_statusPanel, 1);
}

void TClientMainForm::FormCreate()
{
    // The language is read once, as the program starts: a switch written later (by this client,
    // or by another started from the same folder) takes effect at the next start only.
    m_arabic = GuiIsArabic();
    // The same value stays in m_arabic, from which ApplyMenuPlacement sets the reading order again
    // later.
    SetAppReadingOrder(m_arabic);
    m_guiButton->setText(ClientMainMessage(4));
    // The header's controls and the side views fit in this; without a stored size the window
    // opens over the screen's free area, where the screens it holds fit.
    setMinimumSize(800, 520);
    // Without a primary screen no first size is given, and the minimum size above still holds.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_fx->SetFirstSize(screen->availableGeometry().size());
    m_fx->Loaded();
    // Loaded switches nothing when the window already reads in the application's direction.
    m_fx->BiMenuItems().UpdateCaptions(IsRightToLeft() ? bdRightToLeft : bdLeftToRight);
    ApplyMainCaptions();
    ApplyMenuPlacement();
    // The skin folder is brought up to date before the selector shows which skin is in use.
    if (FormData)
        FormData->UpdateSkinFolder();
    ShowCurrentSkin();
    StyleSideButton(m_quitButton, GroupImages(), 2);
}

void TClientMainForm::BuildSkinSelector(QWidget *header, QHBoxLayout *layout)
{
    m_skinCaption = new QLabel(header);
    m_skinCaption->setObjectName(QStringLiteral("sSkinSelectorCaption"));
    m_skinSelector = new QComboBox(header);
    m_skinSelector->setObjectName(QStringLiteral("sSkinSelector1"));
    m_skinSelector->setFocusPolicy(Qt::NoFocus);
    // The caption is only for display. The skin's name travels as item data, and both the
    // selection handler and ShowCurrentSkin go by that.
    for (const TxSkin &skin : InternalSkins())
        m_skinSelector->addItem(SkinCaption(skin), skin.name);
    m_skinCaption->setBuddy(m_skinSelector);
    layout->addWidget(m_skinCaption);
    layout->addWidget(m_skinSelector);
    // A skin picked is put on at once.
    connect(m_skinSelector, &QComboBox::activated, this, [this](int index) {
        // The activated signal comes from a user's choice alone, so the setCurrentIndex in
        // ShowCurrentSkin does not lead back here and set the skin again.
        if (FormData && index >= 0)
            FormData->SetSkinName(m_skinSelector->itemData(index).toString());
    });
}

void TClientMainForm::ShowCurrentSkin()
{
    // Our skin in use by its own name (a stored name of older settings maps onto it); none
    // while the program is unskinned or wears a skin file of the folder.
    for (int i = 0; i < m_skinSelector->count() && i < InternalSkins().size(); ++i)
        m_skinSelector->setItemText(i, SkinCaption(InternalSkins().at(i)));
    // Null in three cases: no FormData, no skin in use, or a name that SkinForName does not know.
    // Index -1 then leaves the selector without a choice.
    const TxSkin *skin = FormData && FormData->SkinInUse() ? SkinForName(FormData->SkinName()) : nullptr;
    m_skinSelector->setCurrentIndex(skin ? m_skinSelector->findData(skin->name) : -1);
}

void TClientMainForm::ApplyMainCaptions()
{
    const QString product = LangText(kProductArabic, kProductEnglish);
    m_titleInfo->setText(product + QLatin1Char(' ') + AppVersion());
    m_titleInfo->setToolTip(kProductEnglish + QLatin1Char(' ') + kProductArabic + QLatin1Char(' ') + AppVersion());
    // The panel is closed before the side menu is rebuilt below, so no entry button with an old
    // index stays in view.
    SetSidePanelOpen(false);
    // The side bar is narrow: the product's name takes a line per part that fits.
    const int sideRoom = m_sideBar->width() - m_sideBar->layout()->contentsMargins().left()
        - m_sideBar->layout()->contentsMargins().right() - kSideButtonPadding;
    // With margins of 9 on both sides the room would be 110 - 9 - 9 - 12 = 80 pixels, and a new
    // line starts where the next word would pass that.
    m_titleButton->setText(WrappedToWidth(product, m_titleButton->fontMetrics(), sideRoom));
    m_imgLabel->setText(product);
    m_quitButton->setText(LangText(QStringLiteral("خروج"), QStringLiteral("Quit")));
    // Names the language the button switches to, written in that language: "English" while the
    // window is Arabic.
    m_languageButton->setText(LangText(QStringLiteral("English"), QStringLiteral("عربي")));
    m_changeType->setText(LangText(QStringLiteral("تغيير النوع"), QStringLiteral("Change type")));
    m_exitButton->setText(LangText(QStringLiteral("خروج"), QStringLiteral("Exit ")));
    m_skinCaption->setText(LangText(QStringLiteral("الواجهة الحالية:"), QStringLiteral("Current skin:")));
    // Entry buttons keep indexes into the list renewed here. As the panel is closed, the next
    // click on a group builds its buttons anew from this list.
    BuildSideMenu();
    BuildGroupButtons();
}

void TClientMainForm::ApplyMenuPlacement()
{
    // The body's layout mirrors with the reading order: the side views are on the left in
    // English and on the right in Arabic.
    SetAppReadingOrder(m_arabic);
    // Read after the order has been set. A widget given its own direction no longer follows the
    // application's, so this has to run again whenever the order changes.
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    for (QWidget *widget : {m_body, m_sideBar, m_sidePanel})
        widget->setLayoutDirection(direction);
}

void TClientMainForm::FxBeforeOpen()
{
    SetStatusText(QLatin1Char(' ') + ClientMainMessage(2));
    ClearTempFolder();
    StyleForm(this);
}

void TClientMainForm::StyleForm(QWidget *form)
{
    // Styling the main window starts the skip list afresh; styling another form leaves the
    // collected list as it is.
    if (form == this)
        StyleSkipList().clear();
    ApplyFormStyle(form, false);
}

void TClientMainForm::StyleSideButton(QAbstractButton *button, const QList<QIcon> &images, int imgIndex)
{
    // An index outside the list leaves the icon unchanged. This also covers a missing FormData,
    // where the list is empty and no index fits.
    if (imgIndex >= 0 && imgIndex < images.size())
        button->setIcon(images.at(imgIndex));
}

const QList<QIcon> &TClientMainForm::GroupImages()
{
    // The function returns a reference, so the empty list must outlive the call.
    static const QList<QIcon> none;
    return FormData ? FormData->sCharImageList1() : none;
}

const QList<QIcon> &TClientMainForm::EntryImages()
{
    static const QList<QIcon> none;
    return FormData ? FormData->ImgListPalette() : none;
}

void TClientMainForm::SetStatusText(const QString &text, int panel)
{
    // The status bar has a single panel; text for another number is dropped.
    if (panel == 0)
        m_statusPanel->setText(text);
}

void TClientMainForm::TimerTimer()
{
    // The flag stays set after a login, so the sequence runs once until ChangeUser clears it. It
    // also holds off a second run while a startup dialog keeps the event loop going.
    if (m_timerBusy)
        return;
    m_timerBusy = true;
    m_timer->stop();
    if (RunStartupSequence(StartupSteps) != TStartupResult::LoggedIn)
        EndProgram();
}

// Every menu action and side menu entry with an action arrives here by name. The window's own
// commands are tested first, then the table; an unknown name or a row without a procedure is
// ignored.
void TClientMainForm::MenueClick(const QString &itemName)
{
    try {
        if (itemName == QLatin1String("mChangeUser"))
            ChangeUser();
        else if (itemName == QLatin1String("mabout"))
            TAppAbout::ShowAbout(MethodAdminClient->GetVersion());
        else if (itemName == QLatin1String("mEndProgram"))
            EndProgramAsk();
        else if (const TMenuCommand *command = FindCommand(itemName); command && command->procedure)
            RunOpenProcedure(QLatin1String(command->procedure));
    } catch (...) {
        // Called inside the handler, where the exception is still the current one; it must not
        // escape into Qt's event loop.
        ShowCurrentException();
    }
}

void TClientMainForm::EndProgramAsk()
{
    if (Sure(ClientMainMessage(1), false))
        EndProgram();
}

void TClientMainForm::ChangeUser()
{
    // If a screen refuses to close, the present user stays logged in and nothing else changes.
    if (!CloseAllChildForms(m_mdi))
        return;
    // Without this reset TimerTimer would return at once. The direct call then runs the full
    // startup sequence again, and a result other than a login ends the program.
    m_timerBusy = false;
    TimerTimer();
}

void TClientMainForm::GUIClick()
{
    // The language switch restyles the buttons in place for the other reading order.
    ApplyFormStyle(this, true);
    ShowMsg(ClientMainMessage(5));
    // The new language is the opposite of the current reading order, so it must be read before the
    // order is switched.
    const bool arabic = !IsRightToLeft();
    SetAppReadingOrder(arabic);
    m_guiButton->setText(ClientMainMessage(4));
    // Stored as the 1 or 0 that GuiIsArabic reads at the next start. The program quits right
    // after, which is why the other captions are not rebuilt here.
    WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), arabic ? 1 : 0);
    QCoreApplication::quit();
}

void TClientMainForm::closeEvent(QCloseEvent *event)
{
    // Only the user's close asks; the program's own end (the application quitting) does not.
    if (event->spontaneous() && !Sure(ClientMainMessage(1), false)) {
        // A refused close leaves both the window and the server connection as they were.
        event->ignore();
        return;
    }
    // Stopped before the connection is closed, so that a pending tick cannot start connecting and
    // logging in again during the close.
    m_timer->stop();
    DM().CloseConnection();
    QMainWindow::closeEvent(event);
}

bool TClientMainForm::SidePanelOpen() const
{
    // Asks for the panel's own hidden flag. isVisible would also be false while the main window
    // itself is not shown yet.
    return !m_sidePanel->isHidden();
}

void TClientMainForm::SetSidePanelOpen(bool open)
{
    m_sidePanel->setVisible(open);
}

void TClientMainForm::BuildSideMenu()
{
    // The position in this list identifies an entry from here on: GroupEntries returns such
    // indexes and each entry button carries one.
    m_entries = CollectSideMenu(*m_menuSettings, *m_pmOperation, *m_pmSetupData);
}

void TClientMainForm::BuildGroupButtons()
{
    // Deleting a button also takes it out of the layout; the list must be cleared separately, as
    // it would keep the dead pointers.
    qDeleteAll(m_groupButtons);
    m_groupButtons.clear();
    // The cast rests on BuildLayout giving the side bar a QVBoxLayout; the base class has no
    // insertWidget.
    auto *layout = static_cast<QVBoxLayout *>(m_sideBar->layout());
    const QList<TGroupData> &groups = SideMenuGroups();
    for (int group = 0; group < groups.size(); ++group) {
        QToolButton *button = SideButton(m_sideBar, QStringLiteral("GroupButton%1").arg(group));
        button->setText(LangText(groups[group].Caption_a, groups[group].Caption_e));
        button->setFixedHeight(47);
        button->setCheckable(true);
        StyleSideButton(button, GroupImages(), groups[group].ImgIndex);
        connect(button, &QToolButton::clicked, this, [this, group] { GroupButtonClick(group); });
        // Position 0 is the title button, so group 0 goes to 1 and group 1 to 2, each pushing the
        // stretch and the quit button down.
        layout->insertWidget(1 + group, button);
        m_groupButtons.append(button);
    }
}

// A click on group 1 fills and opens the panel, a second click closes it, and a click on group 2
// while 1 is open swaps the content without closing. After an entry has closed the panel, the same
// group opens it again.
void TClientMainForm::GroupButtonClick(int group)
{
    // ShowGroupItems may delete the button this points to. Clearing it also lets the entry used
    // last be run again.
    m_currentEntry = nullptr;
    const bool sameGroup = group == m_openGroup;
    if (SidePanelOpen() && sameGroup) {
        SetSidePanelOpen(false);
    } else {
        ShowGroupItems(group);
        SetSidePanelOpen(true);
    }
    m_openGroup = group;
    // A checkable button toggles itself on a click, so all of them are set here to agree with the
    // panel: at most one is down, and none while it is closed.
    for (int i = 0; i < m_groupButtons.size(); ++i)
        m_groupButtons[i]->setChecked(i == group && SidePanelOpen());
    if (FormData) {
        FormData->SetCurrentWorkBtn(nullptr);
        FormData->SetCurrentMenuBtn(m_groupButtons.value(group));
    }
    ApplyMenuPlacement();
}

void TClientMainForm::ShowGroupItems(int group)
{
    QLayout *layout = m_panelMenuItems->layout();
    // Empties the layout from the front until takeAt gives null. The stretch of the previous
    // filling is taken out as well; it has no widget, and deleting null does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const int index : GroupEntries(m_entries, group))
        AddEntryButton(index);
    // Keeps a short group at the top of the panel instead of spreading its buttons over the
    // height.
    static_cast<QVBoxLayout *>(layout)->addStretch();
}

void TClientMainForm::AddEntryButton(int index)
{
    const TCmpData &entry = m_entries[index];
    // The prefix keeps this button's name apart from the command's, so that the search in
    // RunMenuItem finds the real target and not this button.
    QToolButton *button = SideButton(m_panelMenuItems, QStringLiteral("Entry_") + entry.ButtonName);
    // RunMenuItem reads this index back to find the entry.
    button->setProperty("tag", index);
    button->setText(LangText(entry.Caption_a, entry.Caption_e));
    button->setToolTip(LangText(entry.Hint_a, entry.Hint_e));
    button->setCheckable(true);
    StyleSideButton(button, EntryImages(), 0);
    connect(button, &QToolButton::clicked, this, [this, button] { RunMenuItem(button); });
    m_panelMenuItems->layout()->addWidget(button);
}

void TClientMainForm::RunMenuItem(QAbstractButton *button)
{
    const int index = button->property("tag").toInt();
    // Besides a bad index, this drops a repeated click on the current entry; a click on a group
    // button clears that mark.
    if (index < 0 || index >= m_entries.size() || button == m_currentEntry)
        return;
    if (m_currentEntry)
        m_currentEntry->setChecked(false);
    // The click may have toggled the button off, so the state is set outright.
    button->setChecked(true);
    m_currentEntry = button;
    if (FormData)
        FormData->SetCurrentWorkBtn(button);
    m_imgLabel->setText(button->text());
    // Closed before the command runs, so that the screen it opens has the full width of the window
    // area.
    SetSidePanelOpen(false);
    // The command runs as from its menu, so that an error shows the same way.
    if (QAction *action = findChild<QAction *>(m_entries[index].ButtonName))
        action->trigger();
    else if (QAbstractButton *target = findChild<QAbstractButton *>(m_entries[index].ButtonName))
        target->click();
}
