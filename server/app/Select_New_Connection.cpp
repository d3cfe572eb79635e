/*
 * Runs a step wizard that collects the connection settings of a server database or a database file
 * and returns them once it is accepted. The base class holds the step counter, the stacked pages
 * and the settings; the derived form adds the two database pages through FinishBuilding and
 * supplies their preparation and completion. The server path has three steps and the file path
 * two, so the engine type decides both which page is shown and when Finish replaces Next. Free
 * functions check the input and return a result, which ShowResult turns into a message and a
 * decision to go on or stay.
 */
#include "server/app/Select_New_Connection.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "server/app/Migration_Window.h"
#include "server/storage/Connection_Wizard.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The new database's name and description until the user types others.
const QString kDefaultDatabaseName = QStringLiteral("DozadaVE");

// One message number with its text in both languages. The pointers refer to string literals, which
// live as long as the program, and the text becomes a QString only when it is used.
struct TextRow
{
    int id;
    const char16_t *arabic;
    const char16_t *english;
};

// Serves both the form's own text table (AddTexts) and callers without a form (WizardText). A new
// message number needs a row here, or WizardText returns an empty string for it. No row may use
// the number 0, because ShowResult reads 0 as "no numbered text".
const TextRow kTexts[] = {
    {wtSelectServer, u"من فضلك قم بتحديد خادم قاعدة البيانات.", u"Please Select the Database Server."},
    {wtInvalidUserName, u"اسم المستخدم غير صحيح. ", u"Invalid user name."},
    {wtNoAuthority, u"لا توجد صلاحية للاتصال بالخادم.", u"No connection authority to the server."},
    {wtBadLogin, u"اسم المستخدم او كلمة السر غير صحيحة ", u"Invalid user name or password"},
    {wtFillDescription, u"من فضلك قم بإدخال وصف قاعدة البيانات.", u"Please Fill The Database Description."},
    {wtFillName, u"من فضلك قم بإدخال اسم قاعدة البيانات.", u"Please Fill The Database Name."},
    {wtFillPath, u"من فضلك قم بإدخال مسار قاعدة البيانات.", u"Please Fill The Database Path."},
    {wtFileExists, u"الملف موجود.", u"File Already Exists."},
    {wtSpecifyDatabase, u"من فضلك قم بتحديد قاعدة البيانات", u"Please Specify the Database."},
    {wtFileMissing, u"الملف المحدد غير موجود.", u"The Specified File doesn't Exist."},
    {wtFillDumpFile, u"من فضلك قم بإدخال اسم ملف النسخة الاحتياطية.", u"Please Fill The Backup File Name."},
    {wtDatabaseMissing, u"قاعدة البيانات المحددة غير موجودة.", u"The Specified Database doesn't Exist."},
    {wtNoConnection, u"خطأ عند الاتصال بقاعدة البيانات.", u"Error While Connecting to the Database."},
    {wtFillSourceFile, u"من فضلك قم بإدخال اسم ملف قاعدة البيانات القديمة.",
     u"Please Fill The Old Database File Name."},
    {wtNotCompatible, u"قاعدة البيانات لا تحتوي على جداول هذا النظام.",
     u"The database does not hold the tables of this system."},
};

Tx11Label *MakeLabel(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    auto *label = NewBiControl<Tx11Label>(parent, name, arabic, english);
    label->SetTransparent(true);
    return label;
}

// The object name matters beyond styling: ShowResult finds the control to focus by the name that a
// result carries, so renaming an edit here must be matched in the routines that name it.
QLineEdit *MakeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A database name edit: letters (Arabic included), digits, "_", "-", "(" and ")", as the
// database routines accept them.
QLineEdit *MakeNameEdit(QWidget *parent, const char *name)
{
    QLineEdit *edit = MakeEdit(parent, name);
    // The validator matches the whole text, so "shop_(2)" passes while "my shop" is refused for
    // its space. Zero characters also match, which means that the validator alone does not make a
    // name mandatory.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"([\p{L}\p{Nd}_()\-]{0,63})")), edit));
    return edit;
}

QComboBox *MakeCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // Editable, so that a server or database that was not listed can still be typed.
    combo->setEditable(true);
    // Typed text must not join the items: FinishWizard passes the items on as the names that the
    // server listed, and a typed name among them would look like an existing database.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Host names, ports and database names keep their reading order even when the form is laid out
    // right to left.
    combo->setLayoutDirection(Qt::LeftToRight);
    return combo;
}

// An edit with its browse button in one row.
QWidget *WithBrowse(QLineEdit *edit, Tx11BitBtn *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row takes over both controls from the group box they were created in. They remain
    // descendants of the dialog, so a search by object name still finds them. The row itself has
    // no parent until the caller puts it in a layout.
    edit->setParent(row);
    button->setParent(row);
    layout->addWidget(edit);
    layout->addWidget(button);
    return row;
}

// The hourglass while a step runs; the cursor comes back also when the step throws.
struct HourglassCursor
{
    // Override cursors form a stack, so a step that sets its own hourglass inside another, as
    // FillDatabaseList does under Next, restores only its own level.
    HourglassCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and pop a level that belongs to someone else.
    HourglassCursor(const HourglassCursor &) = delete;
    HourglassCursor &operator=(const HourglassCursor &) = delete;
};

QString ProgramDataFolder()
{
    // No separator is added here, so AppPath has to end with one: /opt/app/ gives /opt/app/Data/.
    return AppPaths().AppPath + QStringLiteral("Data/");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TConnectionWizard
// ---------------------------------------------------------------------------------------------

TConnectionWizard::TConnectionWizard(const char *name, const QString &captionArabic, const QString &captionEnglish,
                                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(BiText(captionArabic, captionEnglish));
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(captionArabic);
    m_fx->SetCaption_e(captionEnglish);
    m_fx->SetOptions(FoAutoCenter | FoSavePosition);
    AddTexts();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgCntr"));
    // ShowStep selects pages by index. The engine page must be 0 and the server page 1;
    // FinishBuilding then appends the server database page as 2 and the file database page as 3.
    m_pages->addWidget(BuildEnginePage());
    m_pages->addWidget(BuildServerPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages, 1);
    layout->addWidget(BuildToolbar());
    resize(520, 430);

    // These starting values agree with the radio buttons checked while the pages were built. The
    // buttons were checked before their signals were connected, so no handler has written to the
    // settings yet.
    m_settings.InitConn();
    m_settings.EngineType = etSQLServer;
    m_settings.ConnectionType = dbctServer;
}

void TConnectionWizard::AddTexts()
{
    for (const TextRow &row : kTexts)
        m_fx->BiStrings().Add(row.id, QString::fromUtf16(row.arabic), QString::fromUtf16(row.english),
                              TxAddPolicy::Replace);
}

Tx11Panel *TConnectionWizard::MakePage(const char *name, const QString &arabic, const QString &english)
{
    // Created without a parent, because the stacked widget takes ownership when the page is added.
    // The layout is a vertical box, and the page builders depend on that when they cast
    // page->layout() to QBoxLayout.
    auto *page = new Tx11Panel;
    page->setObjectName(QString::fromLatin1(name));
    page->SetCaption_a(arabic);
    page->SetCaption_e(english);
    page->SetShowCaption(false);
    auto *layout = new QVBoxLayout(page);
    // The panel's own caption is switched off and this bold label shows the same text at the top
    // of the page. Its object name is derived from the page's, so Page1 gets Page1Caption.
    auto *caption = new Tx11Label(page);
    caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    caption->SetCaption_a(arabic);
    caption->SetCaption_e(english);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->SetFont_a(bold);
    caption->SetFont_e(bold);
    layout->addWidget(caption);
    return page;
}

Tx11BitBtn *TConnectionWizard::MakeButton(QWidget *parent, const char *name, const QString &arabic,
                                          const QString &english)
{
    return NewBiControl<Tx11BitBtn>(parent, name, arabic, english);
}

QWidget *TConnectionWizard::BuildEnginePage()
{
    Tx11Panel *page = MakePage("Page1", QStringLiteral("من فضلك حدد نوع قاعدة البيانات:"),
                               QStringLiteral("Please select the Database Engine:"));
    m_rSQLServer = NewBiControl<Tx11RadioButton>(page, "rSQLServer", QStringLiteral("خادم PostgreSQL"),
                                                 QStringLiteral("PostgreSQL Server"));
    m_rAccess = NewBiControl<Tx11RadioButton>(page, "RAccess", QStringLiteral("ملف قاعدة بيانات (SQLite)"),
                                              QStringLiteral("Database File (SQLite)"));
    m_rSQLServer->setChecked(true);
    // The connection type buttons have the group box as their parent and the engine buttons have
    // the page. Radio buttons exclude each other only among siblings, so the two choices stay
    // independent.
    m_gbConnectionType = NewBiControl<Tx11GroupBox>(page, "gbConnectionType", QString(), QString());
    m_rServer = NewBiControl<Tx11RadioButton>(m_gbConnectionType, "rServer", QStringLiteral("الجهاز الرئيسى"),
                                              QStringLiteral("Server Computer"));
    m_rClient = NewBiControl<Tx11RadioButton>(m_gbConnectionType, "rClient", QStringLiteral("جهاز فرعى "),
                                              QStringLiteral("Client Computer"));
    m_rServer->setChecked(true);
    // While this button stays hidden the user cannot leave rServer, so ConnectionType keeps the
    // value dbctServer.
    m_rClient->setVisible(false);
    auto *typeLayout = new QVBoxLayout(m_gbConnectionType);
    typeLayout->addWidget(m_rServer);
    typeLayout->addWidget(m_rClient);
    // One button of each pair is enough to connect, since toggled is also emitted when a button
    // loses its check to the other one.
    connect(m_rSQLServer, &QAbstractButton::toggled, this, &TConnectionWizard::rSQLServerClick);
    connect(m_rServer, &QAbstractButton::toggled, this, &TConnectionWizard::rServerClick);

    // Kept in a member so that a derived form can add controls to the engine page before
    // FinishBuilding closes it with a stretch.
    m_enginePageLayout = qobject_cast<QBoxLayout *>(page->layout());
    m_enginePageLayout->addWidget(m_rSQLServer);
    m_enginePageLayout->addWidget(m_rAccess);
    m_enginePageLayout->addWidget(m_gbConnectionType);
    return page;
}

QWidget *TConnectionWizard::BuildServerPage()
{
    Tx11Panel *page = MakePage("Page2_S", QStringLiteral(" من فضلك قم بتحديد الخادم :"),
                               QStringLiteral("Please choose the Database Server :"));
    m_servers = MakeCombo(page, "CbSqlServersList");
    m_servers->setToolTip(QStringLiteral("host:port"));

    auto *login = NewBiControl<Tx11GroupBox>(page, "gbLogin", QStringLiteral("بيانات المستخدم"),
                                             QStringLiteral("Login info"));
    m_rbWinAuth = NewBiControl<Tx11RadioButton>(login, "rbWinAuth",
                                                QStringLiteral("استخدام حساب الخادم على هذا الجهاز"),
                                                QStringLiteral("Use the server account's own login"));
    m_rbUserLogin = NewBiControl<Tx11RadioButton>(login, "rbUserLogin", QStringLiteral("استخدام اسم مستخدم وكلمة سر"),
                                                  QStringLiteral("Use a specific user name and password"));
    m_rbWinAuth->setChecked(true);
    m_gbUserPassword = NewBiControl<Tx11GroupBox>(login, "gbUserPassword", QString(), QString());
    m_userName = MakeEdit(m_gbUserPassword, "eUserName");
    m_password = MakeEdit(m_gbUserPassword, "ePassword");
    m_password->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout(m_gbUserPassword);
    fields->addRow(
        MakeLabel(m_gbUserPassword, "lUsername", QStringLiteral("اسم المستخدم"), QStringLiteral("User name")),
        m_userName);
    fields->addRow(MakeLabel(m_gbUserPassword, "lPassword", QStringLiteral("كلمة السر"), QStringLiteral("Password")),
                   m_password);
    auto *loginLayout = new QVBoxLayout(login);
    loginLayout->addWidget(m_rbWinAuth);
    loginLayout->addWidget(m_rbUserLogin);
    loginLayout->addWidget(m_gbUserPassword);
    m_rbUserLogin->SetControl(m_gbUserPassword);
    // Connected only after the edits exist and the default is checked. The handler clears both
    // edits, so an earlier connection would have it run on controls that are not created yet.
    connect(m_rbWinAuth, &QAbstractButton::toggled, this, &TConnectionWizard::rbWinAuthClick);

    page->layout()->addWidget(m_servers);
    page->layout()->addWidget(login);
    qobject_cast<QBoxLayout *>(page->layout())->addStretch();
    return page;
}

QWidget *TConnectionWizard::BuildToolbar()
{
    auto *toolbar = new Tx11Panel(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->SetShowCaption(false);
    toolbar->setFixedHeight(40);
    m_cancel = MakeButton(toolbar, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    m_prev = MakeButton(toolbar, "btnPrev", QStringLiteral("السابق"), QStringLiteral("Prev"));
    m_next = MakeButton(toolbar, "btnNext", QStringLiteral("التالى"), QStringLiteral("Next"));
    m_finish = MakeButton(toolbar, "btnFinish", QStringLiteral("إنهاء"), QStringLiteral("Finish"));
    // Enter moves the wizard forward on the pages where Next is visible.
    m_next->setDefault(true);
    auto *buttons = new QHBoxLayout(toolbar);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    for (Tx11BitBtn *button : {m_prev, m_next, m_finish})
        buttons->addWidget(button);
    for (Tx11BitBtn *button : {m_cancel, m_prev, m_next, m_finish})
        connect(button, &QAbstractButton::clicked, this, &TConnectionWizard::Button_Click);
    return toolbar;
}

// To be called once, at the end of a derived form's constructor, when its own pages are built. The
// base constructor cannot do this, because the derived part of the object does not exist at that
// time. The order of the two parameters fixes the page indexes used by ShowStep, and Loaded comes
// last, when the controls are in place.
void TConnectionWizard::FinishBuilding(QWidget *serverDatabasePage, QWidget *fileDatabasePage)
{
    m_enginePageLayout->addStretch();
    m_pages->addWidget(serverDatabasePage);
    m_pages->addWidget(fileDatabasePage);
    m_step = 1;
    ShowStep();
    m_fx->Loaded();
}

void TConnectionWizard::Button_Click()
{
    const QObject *button = sender();
    if (button == m_cancel)
        reject();
    else if (button == m_next)
        Next();
    else if (button == m_prev)
        Prev();
    else if (button == m_finish && FinishWizard())
        accept();
}

// The engine chosen here steers the rest of the wizard: Next and ShowStep read EngineType to pick
// the second page and the last step. Server or client computer has a meaning only for the server
// engine, so that group is disabled for a file.
void TConnectionWizard::rSQLServerClick()
{
    const bool server = m_rSQLServer->isChecked();
    m_settings.EngineType = server ? etSQLServer : etAccess;
    m_gbConnectionType->setEnabled(server);
}

void TConnectionWizard::rServerClick()
{
    m_settings.ConnectionType = m_rServer->isChecked() ? dbctServer : dbctClient;
}

void TConnectionWizard::rbWinAuthClick()
{
    const bool integrated = m_rbWinAuth->isChecked();
    // This field carries the choice between the server account's own login and a user name with
    // password; FillDatabaseList passes it on together with the credentials.
    m_settings.Persist_Security_Info = integrated;
    // Choosing the account's own login wipes the edits and the stored credentials, so that a name
    // and password entered before do not travel along with the settings. The other choice copies
    // nothing here, because Next hands the edits to ValidateServerPage.
    if (integrated) {
        m_userName->clear();
        m_password->clear();
        m_settings.SQLUsr.clear();
        m_settings.SQlpasswrd.clear();
    }
}

void TConnectionWizard::SelectLogin(bool integrated)
{
    (integrated ? m_rbWinAuth : m_rbUserLogin)->setChecked(true);
    // setChecked emits toggled only when the state changes. The direct call brings the settings
    // into line even if the button was checked already; running the handler twice does no harm, as
    // it sets the same values again.
    rbWinAuthClick();
}

// Validates the page being left, raises the step, prepares the new page and then shows it. A
// forward move prepares its page afresh, so going back and then forward again replaces what was
// entered there with the defaults.
void TConnectionWizard::Next()
{
    // The last step has nothing after it: step 3 for a server, step 2 for a file.
    if (m_step == 3 || (m_step == 2 && m_settings.EngineType == etAccess))
        return;
    if (m_step == 2) {
        TWizardResult passed;
        {
            // The inner block ends the hourglass before ShowResult may open a message, so the user
            // sees a normal cursor there.
            const HourglassCursor hourglass;
            passed = ValidateServerPage(m_servers->currentText(), m_rbWinAuth->isChecked(), m_userName->text(),
                                        m_password->text(), m_settings);
        }
        if (!ShowResult(passed))
            return;
    }
    const HourglassCursor hourglass;
    ++m_step;
    // The step has been raised already, so it names the page being entered. From step 1 with a
    // file engine m_step becomes 2 and PrepareJetPage runs; with a server engine PrepareServerPage
    // runs.
    if (m_step == 3)
        PrepareDatabasePage();
    else if (m_settings.EngineType == etAccess)
        PrepareJetPage();
    else
        PrepareServerPage();
    ShowStep();
}

// Only the step goes back. The page is not prepared again and the settings are not undone, so the
// server page returns with the server and login that were entered.
void TConnectionWizard::Prev()
{
    if (m_step == 1)
        return;
    --m_step;
    ShowStep();
}

void TConnectionWizard::ShowStep()
{
    const bool jet = m_settings.EngineType == etAccess;
    // The step number is not the page index. Step 1 shows page 0, step 3 shows page 2, and step 2
    // shows page 3 for a file or page 1 for a server.
    const int page = m_step == 1 ? 0 : m_step == 3 ? 2 : jet ? 3 : 1;
    m_pages->setCurrentIndex(page);
    const bool last = m_step == 3 || (m_step == 2 && jet);
    m_prev->setEnabled(m_step > 1);
    m_next->setVisible(!last);
    m_finish->setVisible(last);
}

void TConnectionWizard::PrepareServerPage()
{
    // Has to come before LocalServers is read below, as the list belongs to the same discovery
    // object.
    m_discovery.ListLocalInstances();
    m_servers->clear();
    m_servers->setEnabled(true);
    // For a client computer no local servers are offered: the address has to be typed and the
    // login starts as user name and password.
    if (m_settings.ConnectionType == dbctClient) {
        SelectLogin(false);
        return;
    }
    m_servers->addItems(m_discovery.LocalServers);
    // With local servers found, the first is preselected together with the account's own login. If
    // none is found, the login choice stays as it was and the server has to be typed.
    if (!m_discovery.LocalServers.isEmpty()) {
        m_servers->setCurrentIndex(0);
        SelectLogin(true);
    }
}

// Returns true only for a successful result. A numbered text takes precedence over the free error
// text, and a result with neither means that the failure has already been shown, so nothing more
// is displayed.
bool TConnectionWizard::ShowResult(const TWizardResult &result)
{
    if (result.ok)
        return true;
    if (result.message == 0 && result.error.isEmpty())
        return false; // the routine showed its own message
    // A search without a name would return the first child widget it meets, so a result that names
    // no control gives a null pointer instead.
    QWidget *focus = result.focus.isEmpty() ? nullptr : findChild<QWidget *>(result.focus);
    ShowError(result.message != 0 ? m_fx->GetText(result.message) : result.error, focus);
    return false;
}

// ---------------------------------------------------------------------------------------------
// TSelectNewConnectionForm
// ---------------------------------------------------------------------------------------------

TSelectNewConnectionForm::TSelectNewConnectionForm(QWidget *parent)
    : TConnectionWizard("SelectNewConnectionForm", QStringLiteral("إتصال جديد"), QStringLiteral("New Connection"),
                        parent)
{
    // C++ does not fix which of the two pages is built first, so neither builder may depend on the
    // other. Their places in the stack come from the parameter order alone.
    FinishBuilding(BuildSqlDatabasePage(), BuildJetDatabasePage());
}

QWidget *TSelectNewConnectionForm::BuildSqlDatabasePage()
{
    Tx11Panel *page = MakePage("Page3_S", QStringLiteral("من فضلك قم بتحديد قاعدة البيانات على الخادم :"),
                               QStringLiteral("Please choose the Server Database :"));
    m_description = MakeEdit(page, "XDBDesc");
    auto *description = new QFormLayout;
    description->addRow(
        MakeLabel(page, "DBDesc_S", QStringLiteral("وصف قاعدة البيانات"), QStringLiteral("Database Description")),
        m_description);

    m_rbNewDB = NewBiControl<Tx11RadioButton>(page, "rbNewDB", QStringLiteral("قاعدة بيانات جديدة"),
                                              QStringLiteral("Create New Database"));
    auto *gbNew = NewBiControl<Tx11GroupBox>(page, "gbNewDB_S", QString(), QString());
    m_newName = MakeNameEdit(gbNew, "xNewDBName");
    (new QFormLayout(gbNew))
        ->addRow(MakeLabel(gbNew, "NewDBName_S", QStringLiteral("اسم قاعدة البيانات"), QStringLiteral("Database Name")),
                 m_newName);

    m_rbAttachDB = NewBiControl<Tx11RadioButton>(page, "rbAttachDB", QStringLiteral("استرجاع ملف نسخة احتياطية"),
                                                 QStringLiteral("Restore a Backup File (pg_dump)"));
    auto *gbAttach = NewBiControl<Tx11GroupBox>(page, "gbAttach", QString(), QString());
    m_dumpFile = MakeEdit(gbAttach, "eAttachedMDF");
    // Read-only, so the path can come only from the browse button and is the path of a file chosen
    // in the dialog.
    m_dumpFile->setReadOnly(true);
    // Browse_Click decides by the button's object name which edit gets the chosen path, so these
    // names are part of the logic and must differ between all browse buttons of both pages.
    Tx11BitBtn *btnMDF = MakeButton(gbAttach, "btnMDF", QStringLiteral("..."), QStringLiteral("..."));
    connect(btnMDF, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    m_restoreName = MakeNameEdit(gbAttach, "eAttachedDBName");
    auto *attach = new QFormLayout(gbAttach);
    attach->addRow(MakeLabel(gbAttach, "AttachedMDF", QStringLiteral("ملف النسخة"), QStringLiteral("Backup File")),
                   WithBrowse(m_dumpFile, btnMDF));
    attach->addRow(
        MakeLabel(gbAttach, "AttachedDBName", QStringLiteral("اسم قاعدة البيانات"), QStringLiteral("Database Name")),
        m_restoreName);

    m_rbExistedDB = NewBiControl<Tx11RadioButton>(page, "rbExistedDB", QStringLiteral("اختر قاعدة بيانات"),
                                                  QStringLiteral("Choose Existed Database"));
    auto *gbExisted = NewBiControl<Tx11GroupBox>(page, "gbExistedDB", QString(), QString());
    m_existing = MakeCombo(gbExisted, "ExistingSQLDbName");
    (new QVBoxLayout(gbExisted))->addWidget(m_existing);

    m_rbMigration = NewBiControl<Tx11RadioButton>(page, "rbMigrationAccess",
                                                  QStringLiteral("نقل ملف قاعدة بيانات الى قاعدة على الخادم"),
                                                  QStringLiteral("Move a Database File to a Server Database"));
    auto *gbMigration = NewBiControl<Tx11GroupBox>(page, "gbMigDB", QString(), QString());
    m_migrationFile = MakeEdit(gbMigration, "MigrationDBAccessName");
    m_migrationFile->setReadOnly(true);
    Tx11BitBtn *btnSource = MakeButton(gbMigration, "btnSelectAccessDB", QStringLiteral("..."), QStringLiteral("..."));
    connect(btnSource, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    m_migrationName = MakeNameEdit(gbMigration, "MigrationSQLDBName");
    auto *migration = new QFormLayout(gbMigration);
    migration->addRow(MakeLabel(gbMigration, "MigrationDBAccessLabel", QStringLiteral("ملف قاعدة البيانات"),
                                QStringLiteral("Database File")),
                      WithBrowse(m_migrationFile, btnSource));
    migration->addRow(MakeLabel(gbMigration, "MigrationSQLDBLabel", QStringLiteral("اسم قاعدة البيانات الجديدة"),
                                QStringLiteral("New Database Name")),
                      m_migrationName);

    m_rbNewDB->SetControl(gbNew);
    m_rbAttachDB->SetControl(gbAttach);
    m_rbExistedDB->SetControl(gbExisted);
    m_rbMigration->SetControl(gbMigration);
    for (Tx11RadioButton *choice : {m_rbNewDB, m_rbAttachDB, m_rbExistedDB, m_rbMigration})
        connect(choice, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::rbNewDBClick);

    auto *layout = qobject_cast<QBoxLayout *>(page->layout());
    layout->addLayout(description);
    for (QWidget *each : std::initializer_list<QWidget *>{m_rbNewDB, gbNew, m_rbAttachDB, gbAttach, m_rbExistedDB,
                                                          gbExisted, m_rbMigration, gbMigration})
        layout->addWidget(each);
    layout->addStretch();
    return page;
}

// The file page has the same structure as the server page, with three choices instead of four.
// Both pages exist at the same time under one dialog, so its controls carry names of their own for
// the lookups by object name.
QWidget *TSelectNewConnectionForm::BuildJetDatabasePage()
{
    Tx11Panel *page = MakePage("page2_A", QStringLiteral("من فضلك قم بتحديد ملف قاعدة البيانات:"),
                               QStringLiteral("Please choose the Database File :"));
    m_descriptionJet = MakeEdit(page, "XDBDesc_A");
    auto *description = new QFormLayout;
    description->addRow(
        MakeLabel(page, "DBDesc_A", QStringLiteral("وصف قاعدة البيانات"), QStringLiteral("Database Description")),
        m_descriptionJet);

    m_rbNewDB_A = NewBiControl<Tx11RadioButton>(page, "rbNewDB_A", QStringLiteral("قاعدة بيانات جديدة"),
                                                QStringLiteral("Create New Database"));
    auto *gbNew = NewBiControl<Tx11GroupBox>(page, "gbNewDB_A", QString(), QString());
    m_newNameJet = MakeNameEdit(gbNew, "xNewDBName_A");
    m_folderJet = MakeEdit(gbNew, "xDBPath_A");
    m_folderJet->setReadOnly(true);
    Tx11BitBtn *btnFolder = MakeButton(gbNew, "btnNewAccessDataPath", QStringLiteral("..."), QStringLiteral("..."));
    connect(btnFolder, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    auto *fields = new QFormLayout(gbNew);
    fields->addRow(
        MakeLabel(gbNew, "NewDBName_A", QStringLiteral("اسم قاعدة البيانات"), QStringLiteral("Database Name")),
        m_newNameJet);
    fields->addRow(
        MakeLabel(gbNew, "NewDBPath_A", QStringLiteral("مسار قاعدة البيانات"), QStringLiteral("Database Path")),
        WithBrowse(m_folderJet, btnFolder));

    m_rbExistedDB_A = NewBiControl<Tx11RadioButton>(page, "rbExistedDB_A", QStringLiteral("اختر قاعدة بيانات"),
                                                    QStringLiteral("Choose Existed Database"));
    auto *gbExisted = NewBiControl<Tx11GroupBox>(page, "gbExistedDB_A", QString(), QString());
    m_existingFile = MakeEdit(gbExisted, "ExistedAccessDBName");
    m_existingFile->setReadOnly(true);
    // This is the one file button that Browse_Click does not test for by name; it is served by the
    // final branch there.
    Tx11BitBtn *btnFile = MakeButton(gbExisted, "btnSelectAccessDB_A", QStringLiteral("..."), QStringLiteral("..."));
    connect(btnFile, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    (new QVBoxLayout(gbExisted))->addWidget(WithBrowse(m_existingFile, btnFile));

    m_rbUpgrade_A = NewBiControl<Tx11RadioButton>(page, "rbUpgradeAccessToAccess",
                                                  QStringLiteral("نقل ملف قاعدة بيانات قديم الى ملف جديد"),
                                                  QStringLiteral("Move an Old Database File to a New File"));
    auto *gbUpgrade = NewBiControl<Tx11GroupBox>(page, "gbMigrateAccessTOAccess", QString(), QString());
    m_upgradeFile = MakeEdit(gbUpgrade, "MigrationDBAccessName2");
    m_upgradeFile->setReadOnly(true);
    Tx11BitBtn *btnSource = MakeButton(gbUpgrade, "btnSelectAccessDB2", QStringLiteral("..."), QStringLiteral("..."));
    connect(btnSource, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    m_upgradeName = MakeNameEdit(gbUpgrade, "xNewDBName_A_2");
    m_upgradeFolder = MakeEdit(gbUpgrade, "xDBPath_A_2");
    m_upgradeFolder->setReadOnly(true);
    Tx11BitBtn *btnUpgradeFolder = MakeButton(gbUpgrade, "btnNewAccessDataPath2", QStringLiteral("..."),
                                              QStringLiteral("..."));
    connect(btnUpgradeFolder, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::Browse_Click);
    auto *upgrade = new QFormLayout(gbUpgrade);
    upgrade->addRow(MakeLabel(gbUpgrade, "MigrationDBAccessLabel2", QStringLiteral("ملف قاعدة البيانات"),
                              QStringLiteral("Database File")),
                    WithBrowse(m_upgradeFile, btnSource));
    upgrade->addRow(MakeLabel(gbUpgrade, "NewDBName_A_2", QStringLiteral("اسم قاعدة البيانات الجديدة"),
                              QStringLiteral("New Db Name")),
                    m_upgradeName);
    upgrade->addRow(
        MakeLabel(gbUpgrade, "NewDBPath_A_2", QStringLiteral("مسار قاعدة البيانات"), QStringLiteral("Database Path")),
        WithBrowse(m_upgradeFolder, btnUpgradeFolder));

    m_rbNewDB_A->SetControl(gbNew);
    m_rbExistedDB_A->SetControl(gbExisted);
    m_rbUpgrade_A->SetControl(gbUpgrade);
    for (Tx11RadioButton *choice : {m_rbNewDB_A, m_rbExistedDB_A, m_rbUpgrade_A})
        connect(choice, &QAbstractButton::clicked, this, &TSelectNewConnectionForm::rbAccessCLick);

    auto *layout = qobject_cast<QBoxLayout *>(page->layout());
    layout->addLayout(description);
    for (QWidget *each :
         std::initializer_list<QWidget *>{m_rbNewDB_A, gbNew, m_rbExistedDB_A, gbExisted, m_rbUpgrade_A, gbUpgrade})
        layout->addWidget(each);
    layout->addStretch();
    return page;
}

// Runs when Next enters step 3, after the server page has passed its check. The description is set
// here and not in rbNewDBClick, so changing the choice later keeps the description that the user
// typed.
void TSelectNewConnectionForm::PrepareDatabasePage()
{
    m_description->setText(kDefaultDatabaseName);
    m_rbNewDB->setChecked(true);
    rbNewDBClick();
}

// Shared by the four choices. Each click puts all inputs back to their starting state, so nothing
// entered for one choice is carried into another.
void TSelectNewConnectionForm::rbNewDBClick()
{
    m_newName->setText(kDefaultDatabaseName);
    for (QLineEdit *edit : {m_dumpFile, m_restoreName, m_migrationFile, m_migrationName})
        edit->clear();
    m_existing->clear();
    // The server is asked for its databases only when the list is needed, so the other choices do
    // not wait for a query.
    if (m_rbExistedDB->isChecked())
        FillDatabaseList();
}

void TSelectNewConnectionForm::FillDatabaseList()
{
    const HourglassCursor hourglass;
    m_existing->clear();
    // Uses the server and login now held in the settings. An Exception is reported and ends here,
    // which leaves the list empty and the page usable: the user can type a name, go back or choose
    // another option.
    try {
        m_existing->addItems(ServerDatabaseNames(m_settings.ServerName, m_settings.SQLUsr, m_settings.SQlpasswrd,
                                                 m_settings.Persist_Security_Info));
    } catch (const Exception &error) {
        ShowError(error.message());
    }
}

void TSelectNewConnectionForm::PrepareJetPage()
{
    m_descriptionJet->setText(kDefaultDatabaseName);
    m_rbNewDB_A->setChecked(true);
    rbAccessCLick();
}

// Resets the inputs of all three choices but not the description. Both target folders start out
// the same: with AppPath /opt/app/ each becomes /opt/app/DBs/.
void TSelectNewConnectionForm::rbAccessCLick()
{
    m_newNameJet->setText(kDefaultDatabaseName);
    m_folderJet->setText(AppPaths().AppPath + QStringLiteral("DBs/"));
    m_existingFile->clear();
    m_upgradeFile->clear();
    m_upgradeName->setText(kDefaultDatabaseName);
    m_upgradeFolder->setText(m_folderJet->text());
}

void TSelectNewConnectionForm::Browse_Click()
{
    // Called without a sender, the name is empty and the request is handled like the button for an
    // existing database file.
    const QString name = sender() ? sender()->objectName() : QString();
    const QString title = BiText(QStringLiteral("اختر مسار قاعدة البيانات"), QStringLiteral("Select database path"));
    if (name == QLatin1String("btnNewAccessDataPath") || name == QLatin1String("btnNewAccessDataPath2")) {
        const QString folder = QFileDialog::getExistingDirectory(this, title, ProgramDataFolder());
        // A cancelled dialog returns an empty string, and the folder shown before is kept. The
        // slash is appended because the dialog returns /data/shop without one, while the preset
        // folders end with it.
        if (!folder.isEmpty())
            (name == QLatin1String("btnNewAccessDataPath") ? m_folderJet : m_upgradeFolder)->setText(folder + u'/');
        return;
    }
    // Only the dump button offers PostgreSQL backup files, with a second filter for any file name;
    // the others look for *.db files.
    const bool dump = name == QLatin1String("btnMDF");
    const QString filter = dump ? QStringLiteral("PostgreSQL Backup (*.dump *.backup);;* (*)")
                                : QStringLiteral("Database File (*.db)");
    QLineEdit *target = dump                          ? m_dumpFile
        : name == QLatin1String("btnSelectAccessDB")  ? m_migrationFile
        : name == QLatin1String("btnSelectAccessDB2") ? m_upgradeFile
                                                      : m_existingFile;
    const QString file = QFileDialog::getOpenFileName(this, title, ProgramDataFolder(), filter);
    if (!file.isEmpty())
        target->setText(file);
}

// Collects the visible input into a plain structure and leaves the checks and the work to
// FinishJet or FinishSqlServer, which also get the settings and the function that runs a
// migration. The return value tells Button_Click whether the wizard may close.
bool TSelectNewConnectionForm::FinishWizard()
{
    if (m_settings.EngineType == etAccess) {
        TJetDatabasePage page;
        // Inputs of the choices that are not selected are copied as well, so page.choice is what
        // tells which fields count. An existing database is the fallback when no other button is
        // checked.
        page.choice = m_rbNewDB_A->isChecked() ? TJetDatabasePage::NewDatabase
            : m_rbUpgrade_A->isChecked()       ? TJetDatabasePage::UpgradeFile
                                               : TJetDatabasePage::ExistingDatabase;
        page.description = m_descriptionJet->text();
        page.newName = m_newNameJet->text();
        page.folder = m_folderJet->text();
        page.existingFile = m_existingFile->text();
        page.sourceFile = m_upgradeFile->text();
        page.migrationName = m_upgradeName->text();
        page.migrationFolder = m_upgradeFolder->text();
        return ShowResult(FinishJet(page, m_settings, RunMigrationShowing));
    }
    TSqlDatabasePage page;
    page.choice = m_rbNewDB->isChecked() ? TSqlDatabasePage::NewDatabase
        : m_rbAttachDB->isChecked()      ? TSqlDatabasePage::RestoreDump
        : m_rbMigration->isChecked()     ? TSqlDatabasePage::MigrateFile
                                         : TSqlDatabasePage::ExistingDatabase;
    page.description = m_description->text();
    page.newName = m_newName->text();
    page.dumpFile = m_dumpFile->text();
    page.restoreName = m_restoreName->text();
    page.existingName = m_existing->currentText();
    // The combo is editable, so its current text may be a name that the server did not list. The
    // listed names therefore go along separately; the list is empty unless the existing database
    // choice has filled it.
    for (int i = 0; i < m_existing->count(); ++i)
        page.existingList << m_existing->itemText(i);
    page.sourceFile = m_migrationFile->text();
    page.migrationName = m_migrationName->text();
    return ShowResult(FinishSqlServer(page, m_settings, RunMigrationShowing));
}

// Gives a wizard message in the current language without needing a form. An unknown number yields
// an empty string.
QString WizardText(int id)
{
    for (const TextRow &row : kTexts) {
        if (row.id == id)
            return BiText(QString::fromUtf16(row.arabic), QString::fromUtf16(row.english));
    }
    return QString();
}

std::optional<TMMConnectionSettings> SelectNewConnection()
{
    // exec runs its own event loop, in which the form could be deleted. QPointer turns null in
    // that case, so the test below does not touch a dead object, and deleting a null pointer does
    // nothing.
    QPointer<TSelectNewConnectionForm> form = new TSelectNewConnectionForm;
    const bool accepted = form->exec() == QDialog::Accepted;
    std::optional<TMMConnectionSettings> settings;
    if (form && accepted)
        settings = form->Settings();
    delete form.data();
    return settings;
}
