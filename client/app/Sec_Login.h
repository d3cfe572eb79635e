#pragma once

// The login dialog: the user name (the last one that logged in is filled in) and the password,
// checked by the server. Three wrong names or passwords close it; a refusal for another reason
// (the server's text is shown) and a server call that fails (its error is shown) do not count.
// On a login the session is loaded (Login_Session.h) and the dialog closes with Accepted.

#include "client/Login_Session.h"

#include <QDialog>

class Tx11BitBtn;
class Tx11Edit;
class Tx11Form;
class Tx11Label;
class Tx11Panel;

class TSecLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TSecLogin(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    int Trials() const { return m_attempts.Trials(); }

public Q_SLOTS:
    // Ok and Cancel.
    void Button_Click();

private:
    void FxBeforeOpen();
    void OkClick();
    // Where the form takes its look: the skin's form styling is applied here.
    void StyleForm();

    Tx11Edit *m_xUserName = nullptr;
    Tx11Edit *m_xPassword = nullptr;
    Tx11Label *m_xuser = nullptr;
    Tx11Label *m_xpass = nullptr;
    Tx11Panel *m_pfCaption = nullptr;
    Tx11BitBtn *m_btnOk = nullptr;
    Tx11BitBtn *m_btnCancel = nullptr;
    Tx11Form *m_fx = nullptr;
    TLoginAttempts m_attempts;
};

// Shows a new login dialog modally; true when the user logged in.
bool ShowLogin();
