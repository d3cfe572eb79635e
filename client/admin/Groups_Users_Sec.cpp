/*
 * Shows the accounts of secUsers as a tree and runs the add, delete, modify and log commands on
 * the selected one. One dataset holds the accounts; the tree reads it through a data source, and
 * the command handlers read the dataset's current row, so the tree's selection and that row have
 * to move together. A command goes from the menu to RunCommand, which asks the rules for a refusal
 * before it opens an editor or deletes. An editor that reports a change, and a confirmed deletion,
 * end in Reload, which reads the accounts again and selects the earlier node.
 */
#include "client/admin/Groups_Users_Sec.h"

#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Open_Procedures.h"
#include "client/Server_Calls.h"
#include "client/admin/Group_Details.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Window_Fit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QString kProvider = QStringLiteral("Group_Sec");
// Rows with a User_ID of 0 or below stay out of the tree, so Reload can use 0 for "nothing
// selected" without meeting a listed account.
const QString kSql = QStringLiteral("Select * from secUsers where User_ID>0");

// The menu's items in TAdminCommand order.
struct TCommandCaption
{
    TAdminCommand Command;
    const char *Name;
    const char16_t *Arabic;
    const char16_t *English;
};
// CommandAction uses int(command) as the index of an action, so a new command needs its row at the
// position of its enum value. A row out of place would make PrepareMenu show or hide the wrong
// item, although a click would still run the command stored in the row.
const TCommandCaption kCommands[] = {
    {TAdminCommand::AddGroup, "mAddGroup", u"اضافة مجموعة", u"Add group"},
    {TAdminCommand::AddUser, "mAddUser", u"اضافة مستخدم", u"Add user"},
    {TAdminCommand::Delete, "mDelete", u"حذف", u"Delete"},
    {TAdminCommand::Modify, "mModify", u"تعديل", u"Modify"},
    {TAdminCommand::Log, "mLog", u"سجل", u"Log"},
};

// An opener whose screen is not built into the program yet: says so, and nothing changed.
template <class... Args>
std::function<bool(Args...)> NotAvailable(const QString &name)
{
    // The name is captured by value because the returned function outlives the argument. The false
    // it returns makes reloadOn skip the reload.
    return [name](Args...) {
        ShowErrorText(ScreenNotAvailableText(name));
        return false;
    };
}

} // namespace

TGroupsUsersOpeners &GroupsUsersOpeners()
{
    // Built on the first call and shared from then on, so a change made through the returned
    // reference reaches the windows constructed later; a window already open keeps its own copy.
    static TGroupsUsersOpeners openers{
        ShowGroupDetails,
        NotAvailable<int, int, int>(QStringLiteral("ShowUserDetails")),
        [](int) { ShowErrorText(ScreenNotAvailableText(QStringLiteral("ShowUserLog"))); },
    };
    return openers;
}

// The data source takes a raw pointer to the dataset, so the dataset has to exist first. The
// declaration order of the members in the class decides this, not the order written here.
TGroupsUsersSec::TGroupsUsersSec(QWidget *parent)
    : QWidget(parent),
      Openers(GroupsUsersOpeners()),
      m_accounts(std::make_unique<TClientDataSet>()),
      m_source(std::make_unique<TDataSource>(m_accounts.get()))
{
    setObjectName(QStringLiteral("TGroupsUsersSec"));
    // Closing the window also deletes it, so no caller may use the pointer after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    if (IsRightToLeft())
        SetBiDiMode(this, bdRightToLeft);
    setWindowTitle(BiText(QStringLiteral("المجموعات والمستخدمين"), QStringLiteral("Groups & Users")));

    auto *layout = new QVBoxLayout(this);
    m_tree = new Tx11dbTreeView(this);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->SetNode_id(QStringLiteral("User_ID"));
    m_tree->SetParent_id(QStringLiteral("Parent_id"));
    m_tree->SetNodeText_a(QStringLiteral("User_Name"));
    m_tree->SetNodeText_e(QStringLiteral("User_Name"));
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position relative to its viewport, so the viewport maps it to the
    // screen; mapping it through the tree would shift the menu by the frame and the header.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popupMenu(m_tree->viewport()->mapToGlobal(pos)); });
    layout->addWidget(m_tree, 1);
    buildMenu();
    // Adds the bar to layout(), so the layout must already be installed; the tree was added first
    // and therefore stands above the bar.
    buildToolBar();
    // The source is attached while the dataset is still closed and the accounts open afterwards.
    // Reload keeps the same order.
    m_tree->SetDataSource(m_source.get());
    openAccounts();
    resize(360, 420);
}

TGroupsUsersSec::~TGroupsUsersSec()
{
    // The members are destroyed before QWidget deletes its child widgets, so the tree outlives
    // m_source and m_accounts for a moment. Detaching it here keeps it from holding a pointer to a
    // destroyed source.
    m_tree->SetDataSource(nullptr);
}

void TGroupsUsersSec::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("CommandMenu"));
    for (const TCommandCaption &item : kCommands) {
        QAction *action = m_menu->addAction(BiText(QString::fromUtf16(item.Arabic), QString::fromUtf16(item.English)));
        action->setObjectName(QLatin1String(item.Name));
        const TAdminCommand command = item.Command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions.append(action);
    }
}

void TGroupsUsersSec::buildToolBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *barLayout = new QHBoxLayout(bar);
    auto *task = new QPushButton(BiText(QStringLiteral("مهام"), QStringLiteral("Task")), bar);
    task->setObjectName(QStringLiteral("btnTask"));
    task->setToolTip(QStringLiteral("[Enter]"));
    auto *close = new QPushButton(BiText(QStringLiteral("إغلاق"), QStringLiteral("Close")), bar);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setToolTip(QStringLiteral("[Esc]"));
    // Places the menu at the button's lower edge: for a button 28 pixels high, the point (0, 28)
    // is mapped to the screen. The click and both Enter keys share this function.
    const auto openTaskMenu = [this, task] { popupMenu(task->mapToGlobal(QPoint(0, task->height()))); };
    connect(task, &QPushButton::clicked, this, openTaskMenu);
    connect(close, &QPushButton::clicked, this, &TGroupsUsersSec::closeWindow);
    // Within this window only: other child windows of the main window have the same keys.
    const auto shortcut = [this](int key) {
        auto *keys = new QShortcut(QKeySequence(key), this);
        keys->setContext(Qt::WidgetWithChildrenShortcut);
        return keys;
    };
    // Qt reports the main Return key and the keypad's Enter as two different keys, so each gets
    // its own shortcut.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)})
        connect(shortcut(key), &QShortcut::activated, this, openTaskMenu);
    connect(shortcut(Qt::Key_Escape), &QShortcut::activated, this, &TGroupsUsersSec::closeWindow);
    barLayout->addWidget(task);
    barLayout->addStretch(1);
    barLayout->addWidget(close);
    layout()->addWidget(bar);
}

void TGroupsUsersSec::openAccounts()
{
    OpenClientDataSet(m_accounts, kProvider, kSql);
}

QAction *TGroupsUsersSec::CommandAction(TAdminCommand command) const
{
    // QList::value gives a null pointer for an index outside the list, so a command without a row
    // in kCommands yields null instead of a read past the end.
    return m_actions.value(int(command));
}

TAdminNode TGroupsUsersSec::selectedNode() const
{
    // Parent_id is read only with a current node and an open dataset that has rows. Otherwise 0
    // goes to AdminNodeOf together with a false selection, and no field of a closed or empty
    // dataset is touched.
    const bool selected = m_tree->currentItem() && m_accounts->Active() && !m_accounts->IsEmpty();
    return AdminNodeOf(selected, selected ? selectedInt("Parent_id") : 0);
}

// Reads the dataset's current row and not the tree's node, so callers first make sure through
// selectedNode that something is selected.
int TGroupsUsersSec::selectedInt(const char *field) const
{
    return m_accounts->FieldByName(QLatin1String(field))->AsInteger();
}

bool TGroupsUsersSec::selectedHasChildren() const
{
    return m_tree->currentItem() && m_tree->currentItem()->childCount() > 0;
}

bool TGroupsUsersSec::PrepareMenu()
{
    const TAdminNode node = selectedNode();
    if (node == TAdminNode::None) {
        ShowErrorText(GroupsUsersMessage(5));
        return false;
    }
    // Hiding an item is presentation only: RunCommand can be called without this step and asks
    // AdminCommandRefusal itself.
    const TAdminMenuItems items = AdminMenuItems(node, UserInfo().secUser);
    CommandAction(TAdminCommand::AddGroup)->setVisible(items.AddGroup);
    CommandAction(TAdminCommand::AddUser)->setVisible(items.AddUser);
    CommandAction(TAdminCommand::Delete)->setVisible(items.Delete);
    CommandAction(TAdminCommand::Modify)->setVisible(items.Modify);
    CommandAction(TAdminCommand::Log)->setVisible(items.Log);
    return true;
}

void TGroupsUsersSec::popupMenu(const QPoint &globalPos)
{
    // popup returns at once; the choice arrives later through the action's triggered signal, which
    // calls RunCommand.
    if (PrepareMenu())
        m_menu->popup(globalPos);
}

void TGroupsUsersSec::RunCommand(TAdminCommand command)
{
    // Exceptions must not leave a Qt slot, so they end here: EAbort stops the command silently,
    // any other std::exception is shown as text.
    try {
        const TAdminRefusal refusal = AdminCommandRefusal(command, selectedNode(), UserInfo().secUser);
        if (refusal != TAdminRefusal::None) {
            ShowErrorText(AdminRefusalText(refusal));
            return;
        }
        switch (command) {
        case TAdminCommand::AddGroup:
            // 0 asks the editor for a new group; modifySelected passes an existing group's id to
            // the same editor.
            reloadOn(Openers.ShowGroupDetails(0));
            break;
        case TAdminCommand::AddUser:
            addUser();
            break;
        case TAdminCommand::Delete:
            deleteSelected();
            break;
        case TAdminCommand::Modify:
            modifySelected();
            break;
        case TAdminCommand::Log:
            if (selectedNode() != TAdminNode::None)
                Openers.ShowUserLog(selectedInt("User_id"));
            break;
        }
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ShowErrorText(ErrorText(error));
    }
}

// A new user of the selected group, starting with the group's flags.
void TGroupsUsersSec::addUser()
{
    // The selected node becomes the new user's parent, so it has to be a group. For a group with
    // User_id 7 and Features 5, the editor receives user 0, group 7 and features 5.
    if (selectedNode() != TAdminNode::Group)
        return;
    reloadOn(Openers.ShowUserDetails(0, selectedInt("User_id"), selectedInt("Features")));
}

// Group and user nodes have different editors. For a user the group is its Parent_id, and the
// features passed are 0 because they are meant for a new user only.
void TGroupsUsersSec::modifySelected()
{
    const TAdminNode node = selectedNode();
    if (node == TAdminNode::Group)
        reloadOn(Openers.ShowGroupDetails(selectedInt("User_id")));
    else if (node == TAdminNode::User)
        reloadOn(Openers.ShowUserDetails(selectedInt("User_id"), selectedInt("Parent_id"), 0));
}

void TGroupsUsersSec::deleteSelected()
{
    const TAdminNode node = selectedNode();
    if (node == TAdminNode::None)
        return;
    const int id = selectedInt("User_id");
    // The server's check is passed as a function, which leaves it to DecideDelete whether the
    // server is asked at all.
    const TDeleteDecision decision = DecideDelete(
        selectedHasChildren(), [&] { return UserSecurityClient->CanDeleteUser(id, node == TAdminNode::Group); });
    switch (decision) {
    case TDeleteDecision::HasChildren:
        ShowErrorText(GroupsUsersMessage(1));
        break;
    case TDeleteDecision::NotDeletable:
        ShowErrorText(GroupsUsersMessage(4));
        break;
    case TDeleteDecision::Ask:
        if (!Sure(
                DeleteQuestion(GroupsUsersMessage(2), m_accounts->FieldByName(QStringLiteral("User_name"))->AsString()),
                false))
            break;
        // The row is deleted locally first and the change is then sent. After a refusal
        // CancelUpdates has to come before Reload, which would otherwise find the deletion still
        // pending and send it again.
        m_accounts->Delete();
        if (!ApplyProviderUpdates(*m_accounts, kProvider, true))
            m_accounts->CancelUpdates();
        Reload();
        break;
    }
}

void TGroupsUsersSec::reloadOn(bool changed)
{
    if (changed)
        Reload();
}

void TGroupsUsersSec::Reload()
{
    // The key is taken from the current item before the tree is rebuilt, since the item itself
    // does not survive that.
    const int selected = m_tree->currentItem() ? m_tree->currentItem()->data(0, Qt::UserRole).toInt() : 0;
    if (m_accounts->Active() && m_accounts->UpdatesPending())
        ApplyProviderUpdates(*m_accounts, kProvider, true);
    m_accounts->Close();
    m_tree->SetDataSource(nullptr);
    m_tree->SetDataSource(m_source.get());
    openAccounts();
    if (selected != 0)
        m_tree->SelectNodeByData(selected);
}

// The child window of the main window closes with the window it holds.
void TGroupsUsersSec::closeWindow()
{
    if (auto *child = qobject_cast<QMdiSubWindow *>(parentWidget()))
        child->close();
    else
        close();
}

void TGroupsUsersSec::showEvent(QShowEvent *event)
{
    ApplyFormStyle(this, false);
    QWidget::showEvent(event);
    m_tree->setFocus();
}

void TGroupsUsersSec::closeEvent(QCloseEvent *event)
{
    m_accounts->Close();
    QWidget::closeEvent(event);
}

void ShowGroupsUsers()
{
    // The right is checked before the window exists, because the constructor already queries the
    // accounts.
    if (!CheckScreenRight(QStringLiteral("Group_Sec"), QStringLiteral("Open"))) {
        ShowErrorText(ScreenRightRefusalText());
        return;
    }
    auto *window = new TGroupsUsersSec;
    if (QMdiArea *area = MainMdiArea()) {
        // The size set by the constructor, 360 by 420, is noted before embedding can change it,
        // and the frame is then sized to suit it.
        const QSize built = window->size();
        QMdiSubWindow *child = area->addSubWindow(window);
        // Closing the frame frees it together with the window it holds.
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setObjectName(window->objectName());
        SizeSubWindowToForm(child, built);
        window->show();
        FitWindowIntoArea(child);
        return;
    }
    window->show();
}
