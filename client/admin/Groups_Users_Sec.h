#pragma once

// The users-and-groups window (screen "Group_Sec"), a child window of the main form: every
// account of secUsers as a tree, groups at the top and their users below, with the command menu
// "Add group", "Add user", "Delete", "Modify" and "Log" (the "Task" button, Enter, or the right
// mouse button) and "Close" (Esc). Each command checks the logged-in user's management flag
// first (Groups_Users_Rules.h); an editor that closes with OK, or a deletion, reloads the tree.

#include "client/admin/Groups_Users_Rules.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QMdiArea;
class QAction;
class TClientDataSet;
class TDataSource;
class Tx11dbTreeView;

// The editors and viewers the window opens, given to it so that each can be replaced (tests,
// and the program before a screen is built). Each default shows the screen's "not available"
// text and answers false.
struct TGroupsUsersOpeners
{
    std::function<bool(int groupId)> ShowGroupDetails;
    // The user editor: user id (0 = new user), group id, the features a new user starts with.
    std::function<bool(int userId, int groupId, int features)> ShowUserDetails;
    std::function<void(int userId)> ShowUserLog;
};
// The openers every new window takes; RegisterAdminScreens sets them.
TGroupsUsersOpeners &GroupsUsersOpeners();

class TGroupsUsersSec : public QWidget
{
    Q_OBJECT

public:
    // Opens "Select * from secUsers where User_ID>0" under the provider "Group_Sec". Laid out
    // right-to-left with the Arabic captions when the application reads right-to-left.
    explicit TGroupsUsersSec(QWidget *parent = nullptr);
    ~TGroupsUsersSec() override;

    // Copied from GroupsUsersOpeners() when the window is made.
    TGroupsUsersOpeners Openers;

    // The command menu for the selected node: false, after message 5, when none is selected;
    // otherwise its items are shown or hidden for the node and the logged-in user's flags.
    bool PrepareMenu();
    void RunCommand(TAdminCommand command);
    // Applies pending changes, reopens the accounts and rebuilds the tree, keeping the selection.
    void Reload();

    Tx11dbTreeView *Tree() const { return m_tree; }
    QMenu *CommandMenu() const { return m_menu; }
    QAction *CommandAction(TAdminCommand command) const;
    TClientDataSet *Accounts() const { return m_accounts.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolBar();
    void buildMenu();
    void openAccounts();
    void popupMenu(const QPoint &globalPos);
    TAdminNode selectedNode() const;
    int selectedInt(const char *field) const;
    bool selectedHasChildren() const;
    void addUser();
    void deleteSelected();
    void modifySelected();
    void reloadOn(bool changed);
    void closeWindow();

    std::unique_ptr<TClientDataSet> m_accounts;
    std::unique_ptr<TDataSource> m_source;
    Tx11dbTreeView *m_tree = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_actions; // in TAdminCommand order
};

// "Open" right on "Group_Sec" (else the refusal is shown), then the window as a child of the
// main form's area (a window of its own when there is none), shown.
void ShowGroupsUsers();
