#pragma once

// The user editor (screen key "User_Details"): one account's name, password, telephone, e-mail
// and expiry, its six management flags and its rights per screen, modal. The account row is
// read and written through the provider "User_Details"; the flags and screen rights then go to
// TUserSecurity.UpdateAccountInfo. The rules it follows are in User_Details_Rules.h.
//
// A stored password is never shown: for an existing account both password edits start empty and
// stay empty to keep it. Every refusal of the server is shown and the dialog stays open with
// what was typed.

#include "core/Common_Types.h"
#include "data/ClientDataSet.h"

#include <QDialog>
#include <QList>

#include <memory>

class QTableWidget;
class Tx11BitBtn;
class Tx11CheckBox;
class Tx11Edit;
class Tx11Form;
class Tx11Label;
class Tx11SpeedButton;

class TUserDetails : public QDialog
{
    Q_OBJECT

public:
    // userId 0 makes a new user in the group, starting with the given features.
    TUserDetails(int userId, int groupId, int features, QWidget *parent = nullptr);
    ~TUserDetails() override;

    // Opens the account row and reads the group's and the account's rights from the server.
    // False when the row could not be opened (the failure was shown); a refusal of the server
    // passes to the caller.
    bool Open();

    // Save and OK: needs the user's CanEditPerm, checks what was typed, writes the row and then
    // the rights; closes with OK when the server took both. Otherwise the reason is shown and the dialog stays open.
    void SaveClick();
    void CancelClick();

    // The grid's rows, as the rights they stand for.
    const QList<TzSecUsersFormPreviliges> &Rows() const { return m_rows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QWidget *buildUserPanel();
    QWidget *buildFlagsPanel();
    QWidget *buildScreensPanel();
    QWidget *buildToolBar();
    void readRow();
    void insertRow();
    void fillGrid();
    void showRow(int row);
    bool mayEditPermissions();
    void flagClicked(Tx11CheckBox *box);
    void allClicked(int column);
    void toggleCell(int row, int column);
    void expiresClicked();
    void pickExpireDate();
    bool save();
    bool writeRow();
    bool sendRights();
    void showMessage(int item, QWidget *focus);

    int m_userId;
    int m_groupId;
    int m_features;
    bool m_newUser;
    int m_expires = 0;
    int m_expireDate = 0;
    std::unique_ptr<TClientDataSet> m_user;
    QList<TzSecUsersFormPreviliges> m_rights;
    QList<TzSecUsersFormPreviliges> m_rows;

    Tx11Form *m_fx = nullptr;
    Tx11Edit *m_name = nullptr;
    Tx11Edit *m_password = nullptr;
    Tx11Edit *m_confirm = nullptr;
    Tx11Edit *m_phone = nullptr;
    Tx11Edit *m_email = nullptr;
    Tx11CheckBox *m_expiresBox = nullptr;
    Tx11Edit *m_expireDateEdit = nullptr;
    Tx11BitBtn *m_calendar = nullptr;
    Tx11Label *m_groupName = nullptr;
    QList<Tx11CheckBox *> m_flags;
    QList<Tx11CheckBox *> m_allBoxes;
    QTableWidget *m_grid = nullptr;
    Tx11BitBtn *m_save = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
};

// "Open" right on User_Details (else the refusal is shown and the answer is false), then the
// editor, modal; true when it closed with OK.
bool ShowUserDetails(int userId, int groupId, int features);
