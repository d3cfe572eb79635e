/*
 * Runs the server's small main window with its menu, an optional tray icon, its texts in two
 * languages and the commands started from them. The constructor builds these parts in a fixed
 * order; after that a menu item's object name ties together its text, its lookup and, for items
 * handled by Button_Click, its action. Some dialogs are plugged in from outside through menu hooks
 * guarded by a mutex, and shutting down and listing the known databases go through callbacks.
 * Repair takes one of two ways, chosen by the engine last opened.
 */
#include "server/app/Server_Main_Form.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "server/Method_Admin.h"
#include "server/app/Ask_For.h"
#include "server/app/AskforLang.h"
#include "server/app/SetUp_Server_db.h"
#include "server/app/Setting_Port.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "widgets/App_About.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_SystemTray.h"
#include "widgets/Pellix11_Widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The hooks are read and replaced only through ServerMenuHooks and SetServerMenuHooks, which both
// hold the mutex while they copy.
struct MenuHookStore
{
    QMutex mutex;
    TServerMenuHooks hooks;
};

// A static inside the function is built at the first call, so the store is ready even for code
// that sets hooks before this file's own globals are initialised.
MenuHookStore &menuHookStore()
{
    static MenuHookStore store;
    return store;
}

// The form's captions; the English one keeps the Arabic product name, as the product shows it.
const QString kCaptionArabic = QStringLiteral("ادارة الاملاك العقارات  خادم ");
const QString kCaptionEnglish = QStringLiteral("ادارة الاملاك العقارات  Server ");

struct TextRow
{
    int id;
    const char16_t *arabic;
    const char16_t *english;
};

// Texts that end in a colon and a space are beginnings: the caller appends the database name, as
// in "Could not connect to the database: Shop". The closing space has to stay.
const TextRow kTexts[] = {
    {TServerMainForm::TextShutDown, u"سيتم إنهاء العمل ببرنامج ", u"Attempt to shut down "},
    {TServerMainForm::TextDatabaseName, u"اسم قاعدة البيانات", u"Database name"},
    {TServerMainForm::TextRepairQuestion, u"سيتم اصلاح قاعدة البيانات ", u"Database will be repaired"},
    {TServerMainForm::TextProcessDone, u"تم الاجراء", u"Process done"},
    {TServerMainForm::TextNewConnection, u"انشاء اتصال جديد", u"Create new connection "},
    {TServerMainForm::TextNotAvailable, u"هذا الأمر غير متاح بعد.", u"This command is not available yet."},
    {TServerMainForm::TextUnknownDatabase, u"قاعدة البيانات غير معروفة لهذا الخادم: ",
     u"This server does not know the database: "},
    {TServerMainForm::TextProductName, u"ادارة الاملاك العقارات ", u"Quendral Manager "},
    {TServerMainForm::TextNotOnServer, u"قاعدة البيانات ليست على خادم قواعد البيانات: ",
     u"The database is not on the database server: "},
    {TServerMainForm::TextNoConnection, u"تعذر الاتصال بقاعدة البيانات: ", u"Could not connect to the database: "},
};

} // namespace

// The copy is complete before the lock is released. Hooks therefore run unlocked, and one that
// calls SetServerMenuHooks does not block itself.
TServerMenuHooks ServerMenuHooks()
{
    MenuHookStore &store = menuHookStore();
    const QMutexLocker locker(&store.mutex);
    return store.hooks;
}

// Replaces the whole set. To change one hook, read the current set, alter it and pass it back;
// otherwise the others are lost.
void SetServerMenuHooks(const TServerMenuHooks &hooks)
{
    MenuHookStore &store = menuHookStore();
    const QMutexLocker locker(&store.mutex);
    store.hooks = hooks;
}

// The order matters: the menu must exist before the tray icon takes it, and m_fx before BuildTexts
// and BuildMenu, which register their texts with it. The BeforeOpen handler and the reading order
// are in place before Loaded is called.
TServerMainForm::TServerMainForm(bool withTrayIcon, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ServerMainForm"));
    setLayoutDirection(Qt::LeftToRight);
    resize(274, 103);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("Menu"));
    // Without a tray icon the menu is still built, and its actions can be reached through
    // MenuAction.
    if (withTrayIcon) {
        m_sysTray = new Tx11SystemTray(this);
        m_sysTray->setObjectName(QStringLiteral("SysTray"));
        m_sysTray->SetPopupMenu(m_menu);
    }
    m_fx = new Tx11Form(this);
    m_fx->SetOptions(FoAutoCenter);
    BuildTexts();
    BuildMenu();
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    FormCreate();
    m_fx->Loaded();
}

TServerMainForm::~TServerMainForm() = default;

// The name becomes the action's object name and the key of its two texts. MenuAction searches by
// it and Button_Click compares it, so a renamed item must be changed there too. The menu is the
// action's parent and deletes it.
QAction *TServerMainForm::AddItem(const char *name, const QString &arabic, const QString &english,
                                  void (TServerMainForm::*handler)())
{
    auto *action = new QAction(english, m_menu);
    action->setObjectName(QString::fromLatin1(name));
    m_menu->addAction(action);
    connect(action, &QAction::triggered, this, handler);
    m_fx->BiMenuItems().Add(action->objectName(), arabic, english);
    return action;
}

void TServerMainForm::BuildTexts()
{
    for (const TextRow &row : kTexts)
        m_fx->BiStrings().Add(row.id, QString::fromUtf16(row.arabic), QString::fromUtf16(row.english),
                              TxAddPolicy::Replace);
}

void TServerMainForm::BuildMenu()
{
    AddItem("mShutDown", QStringLiteral("إنهاء"), QStringLiteral("Shut down"), &TServerMainForm::Button_Click);
    m_menu->addSeparator();
    AddItem("mBackupOptions", QStringLiteral("خيارات عامة "), QStringLiteral("General Options"),
            &TServerMainForm::Button_Click);
    AddItem("mRestoreDB", QStringLiteral("استعادة قاعدة البيانات "), QStringLiteral("Restore Database"),
            &TServerMainForm::Button_Click);
    AddItem("RepairDB1", QStringLiteral("Repair DB"), QStringLiteral("Repair DB"), &TServerMainForm::RepairDB1Click);
    m_menu->addSeparator();
    AddItem("Changeport1", QStringLiteral("Change port"), QStringLiteral("Change port"),
            &TServerMainForm::Changeport1Click);
    AddItem("ChangeMaindbSetting1", QStringLiteral("Change Main db Setting "),
            QStringLiteral("Change Main db Setting "), &TServerMainForm::ChangeMaindbSetting1Click);
    AddItem("NewDatabaseoldconnection1", QStringLiteral("New Database old connection"),
            QStringLiteral("New Database old connection"), &TServerMainForm::NewDatabaseoldconnection1Click);
    m_menu->addSeparator();
    AddItem("mAbout", QStringLiteral("معلومات ..."), QStringLiteral("About ..."), &TServerMainForm::Button_Click);
}

// Gives a null pointer when no action has that name.
QAction *TServerMainForm::MenuAction(const QString &name) const
{
    return m_menu->findChild<QAction *>(name);
}

QString TServerMainForm::Text(int id) const
{
    return m_fx->GetText(id);
}

void TServerMainForm::FormCreate()
{
    // A missing entry reads as 0, and only the value 1 selects the Arabic reading order.
    const int gui = StrToIntOrZero(ReadIni(QStringLiteral("Global"), QStringLiteral("GUI"), 0).toString());
    SetAppReadingOrder(gui == 1);
}

// Both languages are set each time, so the form and the tray icon have a caption ready whichever
// one is in use.
void TServerMainForm::FxBeforeOpen()
{
    m_fx->SetCaption_a(kCaptionArabic);
    m_fx->SetCaption_e(kCaptionEnglish);
    if (m_sysTray) {
        m_sysTray->SetHint_a(kCaptionArabic);
        m_sysTray->SetHint_e(kCaptionEnglish);
    }
    ClearTempFolder();
}

bool TServerMainForm::FormCloseQuery()
{
    return Sure(Text(TextShutDown) + u' ' + Text(TextProductName), false);
}

// A close event arrives already accepted, so only a refusal needs handling.
void TServerMainForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery())
        event->ignore();
}

// The callback lets the owner of the form end the program its own way; TerminateProgram is the
// fallback when none was set.
void TServerMainForm::ShutDown()
{
    if (m_shutDown)
        m_shutDown();
    else
        TerminateProgram();
}

// Calling an empty std::function throws, hence the test. The reference points into the temporary
// copy made by ServerMenuHooks, which lives until the whole call statement in Button_Click has
// ended, so it outlasts the hook's run.
void TServerMainForm::RunMenuHook(const std::function<void()> &hook)
{
    if (hook)
        hook();
    else
        ShowMsg(Text(TextNotAvailable));
}

void TServerMainForm::Button_Click()
{
    const QObject *item = sender();
    // There is a sender only while a signal is being delivered; a direct call does nothing.
    if (!item)
        return;
    const QString name = item->objectName();
    if (name == QLatin1String("mShutDown"))
        ShutDown();
    else if (name == QLatin1String("mBackupOptions"))
        RunMenuHook(ServerMenuHooks().showBackupOptions);
    else if (name == QLatin1String("mRestoreDB"))
        RunMenuHook(ServerMenuHooks().showRestoreDatabase);
    else if (name == QLatin1String("mAbout"))
        TAppAbout::ShowAbout(ServerVersionText());
}

void TServerMainForm::Changeport1Click()
{
    // These only receive what the call hands back; the values are not used here.
    int tcpPort = 0;
    int httpPort = 0;
    EnsurePortSettings(tcpPort, httpPort, true);
}

void TServerMainForm::ChangeMaindbSetting1Click()
{
    ShowServerDbSettings(true);
}

void TServerMainForm::NewDatabaseoldconnection1Click()
{
    if (!Sure(Text(TextNewConnection), false))
        return;
    // There are three outcomes: true for Arabic, false for the other language, and nothing when no
    // choice was made. The test below is on the optional itself, so false goes on to the wizard.
    const std::optional<bool> arabic = AskForLanguageChoice();
    if (!arabic) {
        // Making no choice ends the program, unlike cancelling the wizard further down.
        ShutDown();
        return;
    }
    // The reading order applies to the whole application and SetLanguage to this form, which is
    // already built, so both are set before the wizard opens.
    SetAppReadingOrder(*arabic);
    m_fx->SetLanguage(*arabic ? bdRightToLeft : bdLeftToRight);
    WriteIni(QStringLiteral("Language"), QStringLiteral("LastLanguage"), *arabic ? 1 : 0);
    // A cancelled wizard leaves the settings in use as they are.
    if (const std::optional<TMMConnectionSettings> made = RunNewConnectionWizard())
        SetCurrentConnectionSettings(*made);
}

// ---------------------------------------------------------------------------------------------
// Repair
// ---------------------------------------------------------------------------------------------

void TServerMainForm::RepairDB1Click()
{
    if (!Sure(Text(TextRepairQuestion), false))
        return;
    // The repair functions show their own failures, so nothing is added here.
    if (!RepairDatabase())
        return;
    QMessageBox done(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), Text(TextProcessDone),
                     QMessageBox::Ok);
    done.setObjectName(QStringLiteral("ProcessDone"));
    done.exec();
}

bool TServerMainForm::RepairDatabase()
{
    // The engine last opened only picks the way. The server's way then asks for a name, which may
    // belong to another database.
    if (LastOpenedEngineType() == etSQLServer)
        return ShrinkSqlDatabase();
    // Closed first, so that none of these connections is still using the file while it is
    // compacted.
    CloseAllAdoConnections();
    return CompactDefaultDatabase();
}

bool TServerMainForm::CompactDefaultDatabase()
{
    const TCompactResult result = CompactJetDatabase();
    if (result.ok) {
        ShowMsg(result.message);
        return true;
    }
    // No message: the user chose not to go on.
    if (!result.message.isEmpty())
        ShowError(result.message);
    return false;
}

bool TServerMainForm::IsKnownDatabase(const QString &name) const
{
    // Without the callback no name counts as known, and the server's repair refuses every name.
    if (!m_knownDatabases)
        return false;
    const QStringList known = m_knownDatabases();
    // Only the listed names are trimmed here; the caller must trim its own. A listed " Shop "
    // matches "shop" but not "shop ".
    return std::any_of(known.cbegin(), known.cend(),
                       [&](const QString &each) { return each.trimmed().compare(name, Qt::CaseInsensitive) == 0; });
}

// The server engine's repair: the database's storage is rewritten compactly (VACUUM FULL), on a
// connection of its own that goes when the command ends. False, after its message, when the name
// is not one the server knows, the database cannot be reached or the statement fails.
bool TServerMainForm::ShrinkSqlDatabase()
{
    QString name;
    // Cancelling the question is the one way to end with false and no message.
    if (!AskForValue(Text(TextDatabaseName), Text(TextDatabaseName), name, false))
        return false;
    name = name.trimmed();
    // Checked before connecting, so a mistyped name gets its own message and not a connection
    // error.
    if (!IsKnownDatabase(name)) {
        ShowError(Text(TextUnknownDatabase) + name);
        return false;
    }
    Tx11AdoConnection connection;
    if (!ConnectToDatabase(name, connection)) {
        ShowError(Text(TextNoConnection) + name);
        return false;
    }
    // A known name may also belong to a database file, which this way of repairing is not meant
    // for.
    if (connection.Params().engine != DbEngine::Postgres) {
        ShowError(Text(TextNotOnServer) + name);
        return false;
    }
    try {
        // Compacting cannot run inside a transaction: it goes alone, outside any.
        TDbConnection &db = connection.connection();
        // PostgreSQL locks each table exclusively while VACUUM FULL rewrites it, so the call can
        // wait for other users of the database and hold them up in turn.
        db.dialect().shrinkStorage(db);
    } catch (const Exception &error) {
        ShowError(error.message());
        return false;
    }
    // Reached only after the statement succeeded, so the log names just the databases that were
    // really rewritten.
    WriteLogLine(QStringLiteral("Repair DB: ") + name);
    return true;
}
