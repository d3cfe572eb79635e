#pragma once

// The server's tray form: a window that is never shown, whose icon in the notification area
// carries the administrator's menu of the running server: shut down, the backup options,
// restoring a database, repairing the database, the ports, the server database settings, a new
// connection, and the about box.

#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QCloseEvent;
class QMenu;
class Tx11Form;
class Tx11SystemTray;

// The commands that other parts of the server provide. A command whose function is empty tells
// the user that it is not available yet.
struct TServerMenuHooks
{
    std::function<void()> showBackupOptions; // the backup options dialog
    std::function<void()> showRestoreDatabase; // the restore dialog
};

// The hooks in force, and replacing them (safe from any thread).
TServerMenuHooks ServerMenuHooks();
void SetServerMenuHooks(const TServerMenuHooks &hooks);

class TServerMainForm : public QWidget
{
    Q_OBJECT

public:
    // The numbers of the form's texts.
    enum Text {
        TextShutDown = 1, // "Attempt to shut down "
        TextDatabaseName = 2, // the caption and prompt of the repair's name question
        TextRepairQuestion = 3, // "Database will be repaired"
        TextProcessDone = 4, // "Process done"
        TextNewConnection = 5, // "Create new connection "
        TextNotAvailable = 6, // a command that is not available yet
        TextUnknownDatabase = 7, // a name the server does not know
        TextProductName = 8, // the product's name in the close question
        TextNotOnServer = 9, // the named database is not on the database server
        TextNoConnection = 10, // the named database did not open
    };

    // Builds the form, its menu and texts and (withTrayIcon) its icon; then FormCreate.
    explicit TServerMainForm(bool withTrayIcon = true, QWidget *parent = nullptr);
    ~TServerMainForm() override;

    Tx11Form *Fx() const { return m_fx; }
    QMenu *Menu() const { return m_menu; }
    // nullptr when built without the icon.
    Tx11SystemTray *SysTray() const { return m_sysTray; }
    QAction *MenuAction(const QString &name) const;

    // The databases the repair's name may name (compared ignoring letter case).
    void SetKnownDatabases(std::function<QStringList()> provider) { m_knownDatabases = std::move(provider); }
    // What "Shut down" does, and what follows a cancelled language question; by default the
    // program ends at once.
    void SetShutDownHandler(std::function<void()> handler) { m_shutDown = std::move(handler); }

    // The form's text in the application's language.
    QString Text(int id) const;

public Q_SLOTS:
    // Reads [Global] "GUI": 1 reads right-to-left (Arabic), anything else left-to-right.
    void FormCreate();
    // The captions, the icon's hints, and an empty "Temp" folder. The form is never shown, so
    // start-up calls this itself.
    void FxBeforeOpen();
    // True when the user confirms shutting down the server.
    bool FormCloseQuery();
    // Shut down, General Options, Restore Database and About, by the sending menu item.
    void Button_Click();
    void RepairDB1Click();
    void Changeport1Click();
    void ChangeMaindbSetting1Click();
    void NewDatabaseoldconnection1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildMenu();
    void BuildTexts();
    QAction *AddItem(const char *name, const QString &arabic, const QString &english,
                     void (TServerMainForm::*handler)());
    void RunMenuHook(const std::function<void()> &hook);
    void ShutDown();
    bool IsKnownDatabase(const QString &name) const;
    // Repair: the server engine's database (by name) or the default database file. False when
    // nothing was repaired (the user stopped, or the reason was shown).
    bool RepairDatabase();
    bool ShrinkSqlDatabase();
    bool CompactDefaultDatabase();

    Tx11Form *m_fx = nullptr;
    QMenu *m_menu = nullptr;
    Tx11SystemTray *m_sysTray = nullptr;
    std::function<QStringList()> m_knownDatabases;
    std::function<void()> m_shutDown;
};
