#pragma once

// The server's database-server settings wizard: which database server (or which folder of
// database files) the server works with by default, and the master password a client must send
// to make a new database. It shares the engine and server pages of the new-connection wizard but
// makes or opens no database: Finish stores the choices in [Port] of the server's settings file
// (SaveServerDbSettings).

#include "server/app/Select_New_Connection.h"

class QLineEdit;

class TSetUpServerdb : public TConnectionWizard
{
    Q_OBJECT

public:
    explicit TSetUpServerdb(QWidget *parent = nullptr);

public Q_SLOTS:
    void Browse_Click();

protected:
    bool FinishWizard() override;

private:
    QWidget *BuildReadyPage();
    QWidget *BuildFolderPage();

    QLineEdit *m_masterPassword = nullptr;
    QLineEdit *m_folder = nullptr;
};

// Shows the wizard modally; true when it closed with OK. Without force, a database server
// already stored ([Port] "ServerName") makes it return true without showing anything.
bool ShowServerDbSettings(bool force);
