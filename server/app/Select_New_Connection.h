#pragma once

// The new-connection wizard: the database engine (a PostgreSQL server or a database file), for
// the server its host and login, then what to do: make a new database, restore one from a
// pg_dump archive, or choose one that exists; for the file engine a new file or an existing one.
// Finish makes, restores or checks the database at once (server/storage/Connection_Wizard.h) and closes
// with OK; the caller then has the database's settings.
//
// TConnectionWizard is the frame it shares with the server's database-server settings wizard:
// the engine page, the server page with the login test, the page steps and the toolbar.

#include "server/base/Common_Types_Server.h"
#include "server/storage/SQLServerModule.h"

#include <QDialog>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QWidget;
class Tx11BitBtn;
class Tx11Form;
class Tx11GroupBox;
class Tx11Panel;
class Tx11RadioButton;
struct TWizardResult;

class TConnectionWizard : public QDialog
{
    Q_OBJECT

public:
    Tx11Form *Fx() const { return m_fx; }
    // 1 the engine, 2 the server (or the file engine's page), 3 the server's database page.
    int Step() const { return m_step; }
    const TMMConnectionSettings &Settings() const { return m_settings; }

public Q_SLOTS:
    // Cancel, Next, Prev and Finish of the toolbar, by the sending button.
    void Button_Click();
    void rSQLServerClick();
    void rServerClick();
    void rbWinAuthClick();

protected:
    TConnectionWizard(const char *name, const QString &captionArabic, const QString &captionEnglish, QWidget *parent);

    // The pages the wizard adds: the engine page takes more rows, the two database pages are
    // the wizard's own. Call FinishBuilding once everything is in place.
    QBoxLayout *EnginePageLayout() const { return m_enginePageLayout; }
    void FinishBuilding(QWidget *serverDatabasePage, QWidget *fileDatabasePage);
    // A page panel with its caption, and a browse button beside an edit.
    static Tx11Panel *MakePage(const char *name, const QString &arabic, const QString &english);
    static Tx11BitBtn *MakeButton(QWidget *parent, const char *name, const QString &arabic, const QString &english);

    virtual void PrepareDatabasePage() {}
    virtual void PrepareJetPage() {}
    // The Finish step: true when the wizard may close with OK.
    virtual bool FinishWizard() = 0;
    // Shows a refusal (its message and focus); true when the result passed.
    bool ShowResult(const TWizardResult &result);

    TMMConnectionSettings m_settings;

private:
    QWidget *BuildEnginePage();
    QWidget *BuildServerPage();
    QWidget *BuildToolbar();
    void AddTexts();
    void Next();
    void Prev();
    void ShowStep();
    void PrepareServerPage();
    void SelectLogin(bool integrated);

    Tx11Form *m_fx = nullptr;
    QStackedWidget *m_pages = nullptr;
    QBoxLayout *m_enginePageLayout = nullptr;
    Tx11RadioButton *m_rSQLServer = nullptr;
    Tx11RadioButton *m_rAccess = nullptr;
    Tx11GroupBox *m_gbConnectionType = nullptr;
    Tx11RadioButton *m_rServer = nullptr;
    Tx11RadioButton *m_rClient = nullptr;
    QComboBox *m_servers = nullptr;
    Tx11RadioButton *m_rbWinAuth = nullptr;
    Tx11RadioButton *m_rbUserLogin = nullptr;
    Tx11GroupBox *m_gbUserPassword = nullptr;
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_password = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
    Tx11BitBtn *m_next = nullptr;
    Tx11BitBtn *m_prev = nullptr;
    Tx11BitBtn *m_finish = nullptr;
    TSQLServerConnectionsManager m_discovery;
    int m_step = 1;
};

class TSelectNewConnectionForm : public TConnectionWizard
{
    Q_OBJECT

public:
    explicit TSelectNewConnectionForm(QWidget *parent = nullptr);

public Q_SLOTS:
    // The choices of the server's database page and of the file engine's page.
    void rbNewDBClick();
    void rbAccessCLick();
    // The browse buttons of both database pages.
    void Browse_Click();

protected:
    void PrepareDatabasePage() override;
    void PrepareJetPage() override;
    bool FinishWizard() override;

private:
    QWidget *BuildSqlDatabasePage();
    QWidget *BuildJetDatabasePage();
    void FillDatabaseList();

    QLineEdit *m_description = nullptr;
    Tx11RadioButton *m_rbNewDB = nullptr;
    Tx11RadioButton *m_rbAttachDB = nullptr;
    Tx11RadioButton *m_rbExistedDB = nullptr;
    QLineEdit *m_newName = nullptr;
    QLineEdit *m_dumpFile = nullptr;
    QLineEdit *m_restoreName = nullptr;
    QComboBox *m_existing = nullptr;
    Tx11RadioButton *m_rbMigration = nullptr;
    QLineEdit *m_migrationFile = nullptr;
    QLineEdit *m_migrationName = nullptr;
    QLineEdit *m_descriptionJet = nullptr;
    Tx11RadioButton *m_rbNewDB_A = nullptr;
    Tx11RadioButton *m_rbExistedDB_A = nullptr;
    QLineEdit *m_newNameJet = nullptr;
    QLineEdit *m_folderJet = nullptr;
    QLineEdit *m_existingFile = nullptr;
    Tx11RadioButton *m_rbUpgrade_A = nullptr;
    QLineEdit *m_upgradeFile = nullptr;
    QLineEdit *m_upgradeName = nullptr;
    QLineEdit *m_upgradeFolder = nullptr;
};

// Shows the wizard modally; the settings of the database it made or chose, nothing when it was
// cancelled.
std::optional<TMMConnectionSettings> SelectNewConnection();

// The wizards' text of that number (TWizardText) in the reading order's language; empty for an
// unknown number.
QString WizardText(int id);
