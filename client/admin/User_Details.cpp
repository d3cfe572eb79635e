/*
 * Edits one user account in a dialog: its name, password, contact data, expiry, administration
 * flags and rights on each screen. Open loads the row and the rights, which come from the group
 * for a new user and from the account itself otherwise. Changes then live in the controls, m_rows,
 * m_expires and m_expireDate until save collects them. Saving has two stages, first the secUsers
 * row through the provider and then the rights through UpdateAccountInfo, and the dialog is
 * accepted only when both succeed. Open must succeed before the dialog is run, an order
 * ShowUserDetails keeps.
 */
#include "client/admin/User_Details.h"

#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/admin/User_Details_Rules.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/Field.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kProvider = QStringLiteral("User_Details");

// A control without a caption, with its name.
template <class W>
W *Named(QWidget *parent, const char *name)
{
    // The parent owns the widget, so callers keep plain pointers and delete nothing.
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

struct TColumnTitle
{
    QString Arabic;
    QString English;
};

// The grid's columns: the screen's name, then the four rights in TScreenRightColumn order.
const TColumnTitle kColumns[] = {
    {QStringLiteral("اسم الشاشة "), QStringLiteral("Screen Name")},
    {QStringLiteral("تشغيل"), QStringLiteral("Operate")},
    {QStringLiteral("اضافة"), QStringLiteral("Add")},
    {QStringLiteral("تعديل"), QStringLiteral("Edit")},
    {QStringLiteral("حذف "), QStringLiteral("Delete")},
};

struct TAllBox
{
    const char *Name;
    QString Arabic;
    QString English;
};

// The "all" boxes, in TScreenRightColumn order.
const TAllBox kAllBoxes[] = {
    {"OperateAll", QStringLiteral("تشغيل الكل"), QStringLiteral("Operate All")},
    {"AddAll", QStringLiteral("أضافة الكل"), QStringLiteral("Add All")},
    {"EditAll", QStringLiteral("تعديل الكل"), QStringLiteral("Edit All")},
    {"DeleteAll", QStringLiteral("حذف الكل"), QStringLiteral("Delete All")},
};

// The result is dereferenced at once, so the name has to be a field of the dataset.
TField &FieldOf(TDataSet &dataSet, const char *name)
{
    return *dataSet.FieldByName(QString::fromLatin1(name));
}

// Writes only a value that differs, so that an unchanged account sends no change at all.
void WriteText(TDataSet &dataSet, const char *name, const QString &text)
{
    TField &field = FieldOf(dataSet, name);
    if (field.AsString() != text)
        field.SetAsString(text);
}

void WriteInteger(TDataSet &dataSet, const char *name, int value)
{
    TField &field = FieldOf(dataSet, name);
    // A null field counts as 0: null with the value 0 stays null, null with 5 is written, and 4
    // with 4 is left alone.
    if (field.IsNull() ? value != 0 : field.AsInteger() != value)
        field.SetAsInteger(value);
}

} // namespace

// A user id of 0 marks a new account. This is remembered in m_newUser because insertRow later
// replaces the 0 in m_userId with a real number.
TUserDetails::TUserDetails(int userId, int groupId, int features, QWidget *parent)
    : QDialog(parent),
      m_userId(userId),
      m_groupId(groupId),
      m_features(features),
      m_newUser(userId == 0)
{
    setObjectName(QStringLiteral("UserDetails"));
    buildControls();

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("بيانات مستخدم"));
    m_fx->SetCaption_e(QStringLiteral("User  details"));
    m_fx->SetOptions(FoAutoCenter);
    // The texts are stored under the same numbers that CheckUserDetails returns, so save can hand
    // its result straight to showMessage.
    TxBiStrings &texts = m_fx->BiStrings();
    texts.Add(MsgPasswordNotSame, QStringLiteral("يوجد اختلاف فى كلمة السر"), QStringLiteral("Password not the same"),
              TxAddPolicy::Replace);
    texts.Add(MsgPasswordEmpty, QStringLiteral("لا يوجد كلمة سر"), QStringLiteral("Password is empty"),
              TxAddPolicy::Replace);
    texts.Add(MsgInvalidUserName, QStringLiteral("اسم المستخدم غير صحيح"), QStringLiteral("Invalid user name"),
              TxAddPolicy::Replace);
    texts.Add(MsgUserNameExists, QStringLiteral("اسم المستخدم موجود مسبقا"), QStringLiteral("User name already exist"),
              TxAddPolicy::Replace);
    texts.Add(MsgBarInName, QStringLiteral("لا يجوز أن يحتوي اسم المستخدم على الرمز |"),
              QStringLiteral("A user name may not contain \"|\""), TxAddPolicy::Replace);
    m_fx->Loaded();
}

TUserDetails::~TUserDetails() = default;

// ---- Controls ---------------------------------------------------------------------------------

void TUserDetails::buildControls()
{
    auto *top = new QHBoxLayout;
    // The user fields take the spare width and the flags keep their own; below, the screens panel
    // takes the spare height.
    top->addWidget(buildUserPanel(), 1);
    top->addWidget(buildFlagsPanel());
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buildScreensPanel(), 1);
    layout->addWidget(buildToolBar());
    resize(660, 660);
}

QWidget *TUserDetails::buildUserPanel()
{
    auto *panel = Named<QWidget>(this, "PUser");
    auto *fields = new QFormLayout(panel);
    auto row = [&](const char *label, const QString &arabic, const QString &english, QWidget *field) {
        fields->addRow(NewBiControl<Tx11Label>(panel, label, arabic, english), field);
    };
    m_name = Named<Tx11Edit>(panel, "EUserName");
    m_password = Named<Tx11Edit>(panel, "EPassword");
    m_confirm = Named<Tx11Edit>(panel, "EConfirm");
    for (Tx11Edit *secret : {m_password, m_confirm})
        secret->setEchoMode(QLineEdit::Password);
    m_phone = Named<Tx11Edit>(panel, "EPhone");
    m_email = Named<Tx11Edit>(panel, "EEmail");
    m_expiresBox = NewBiControl<Tx11CheckBox>(panel, "CBExpires", QStringLiteral("له مده :"),
                                              QStringLiteral("Account Expire :"));
    m_expiresBox->setMinimumWidth(140);
    auto *dateBox = Named<QWidget>(panel, "PExpireDate");
    auto *dateLine = new QHBoxLayout(dateBox);
    dateLine->setContentsMargins(0, 0, 0, 0);
    m_expireDateEdit = Named<Tx11Edit>(dateBox, "EExpireDate");
    // The date changes only through the calendar button. The value that counts is the number in
    // m_expireDate; the edit merely shows it as text.
    m_expireDateEdit->setReadOnly(true);
    m_calendar = NewBiControl<Tx11BitBtn>(dateBox, "BtnExpireDate", QStringLiteral("..."), QStringLiteral("..."));
    m_calendar->setFixedWidth(30);
    // The date and its button stay beside their label however wide the window grows (maximized,
    // the room the edit does not take went between the label and the date).
    dateLine->addWidget(m_expireDateEdit);
    dateLine->addWidget(m_calendar);
    dateLine->addStretch(1);
    m_expiresBox->SetControl(dateBox);
    m_groupName = Named<Tx11Label>(panel, "LGroupName");
    m_groupName->setMinimumWidth(140);

    row("LUserName", QStringLiteral("اسم المستخدم :"), QStringLiteral("User name:"), m_name);
    row("LPassword", QStringLiteral("كلمة السر :"), QStringLiteral("Password :"), m_password);
    row("LConfirm", QStringLiteral("تأكيد :"), QStringLiteral("Confirm :"), m_confirm);
    row("LPhone", QStringLiteral("رقم التليفون :"), QStringLiteral("Phone :"), m_phone);
    row("LEmail", QStringLiteral("الايميل :"), QStringLiteral("Email :"), m_email);
    fields->addRow(m_expiresBox);
    row("LExpireDate", QStringLiteral("تاريخ الانتهاء :"), QStringLiteral("Expire Date:"), dateBox);
    row("LGroup", QStringLiteral("المجموعة :"), QStringLiteral("Group :"), m_groupName);

    // clicked is emitted for a user's click and not when code sets the state, so readRow can fill
    // the boxes without running these handlers.
    connect(m_expiresBox, &QAbstractButton::clicked, this, [this] { expiresClicked(); });
    connect(m_calendar, &QAbstractButton::clicked, this, [this] { pickExpireDate(); });
    return panel;
}

QWidget *TUserDetails::buildFlagsPanel()
{
    auto *panel = NewBiControl<Tx11GroupBox>(this, "PAdministration", QStringLiteral("صلاحيات الادارة"),
                                             QStringLiteral("Administration Permissions"));
    auto *boxes = new QVBoxLayout(panel);
    // The boxes are kept in the order of UserFlagBoxes. readRow and writeRow match them to flag
    // states by position, so FeaturesToFlagStates and FlagStatesToFeatures have to use that same
    // order.
    for (const TUserFlagBox &flag : UserFlagBoxes()) {
        auto *box = NewBiControl<Tx11CheckBox>(panel, flag.RowField, flag.CaptionA, flag.CaptionE);
        box->setMinimumWidth(170);
        connect(box, &QAbstractButton::clicked, this, [this, box] { flagClicked(box); });
        boxes->addWidget(box);
        m_flags.append(box);
    }
    boxes->addStretch();
    return panel;
}

QWidget *TUserDetails::buildScreensPanel()
{
    auto *panel = NewBiControl<Tx11GroupBox>(this, "PScreens", QStringLiteral("صلاحيات الشاشات"),
                                             QStringLiteral("Screens Permissions"));
    auto *layout = new QVBoxLayout(panel);
    m_grid = Named<QTableWidget>(panel, "GridScreens");
    m_grid->setColumnCount(int(std::size(kColumns)));
    QStringList titles;
    for (const TColumnTitle &title : kColumns)
        titles << BiText(title.Arabic, title.English);
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the space bar before the table handles it.
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { toggleCell(row, column); });
    layout->addWidget(m_grid, 1);

    auto *allLine = new QHBoxLayout;
    // This column counts the rights from 0; in the grid each right stands one column further,
    // because grid column 0 holds the screen's name.
    for (int column = 0; column < ScreenRightColumns; ++column) {
        const TAllBox &all = kAllBoxes[column];
        auto *box = NewBiControl<Tx11CheckBox>(panel, all.Name, all.Arabic, all.English);
        box->setMinimumWidth(110);
        connect(box, &QAbstractButton::clicked, this, [this, column] { allClicked(column); });
        allLine->addWidget(box);
        m_allBoxes.append(box);
    }
    layout->addLayout(allLine);
    return panel;
}

QWidget *TUserDetails::buildToolBar()
{
    auto *bar = Named<QWidget>(this, "ToolBar");
    auto *line = new QHBoxLayout(bar);
    m_save = NewBiControl<Tx11BitBtn>(bar, "BtnSave", QStringLiteral("حفظ"), QStringLiteral("Save"));
    m_ok = NewBiControl<Tx11BitBtn>(bar, "BtnOk", QStringLiteral("موافق"), QStringLiteral("OK"));
    m_cancel = NewBiControl<Tx11BitBtn>(bar, "BtnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"));
    line->addStretch();
    for (Tx11BitBtn *button : {m_save, m_ok, m_cancel})
        line->addWidget(button);
    line->addStretch();
    // Save and OK share one handler, so both close the dialog after a successful save.
    connect(m_save, &QAbstractButton::clicked, this, &TUserDetails::SaveClick);
    connect(m_ok, &QAbstractButton::clicked, this, &TUserDetails::SaveClick);
    connect(m_cancel, &QAbstractButton::clicked, this, &TUserDetails::CancelClick);
    return bar;
}

// ---- Opening ----------------------------------------------------------------------------------

bool TUserDetails::Open()
{
    ApplyFormStyle(this, false);
    // For a new user the id is still 0 here; the query then serves to give insertRow an open
    // dataset to add the row to.
    OpenClientDataSet(m_user, kProvider,
                      QStringLiteral("select * from [secUsers]  Where User_ID=") + QString::number(m_userId));
    // With the dataset not open there is no row to edit, and false keeps ShowUserDetails from
    // running the dialog.
    if (!m_user->Active())
        return false;
    QString groupText;
    QString screensText;
    // The group is read in both cases: its name goes into the label, and its rights are the
    // starting point for a new user.
    UserSecurityClient->GetUserInfo(m_groupId, groupText, screensText);
    const TAccountRights group = DecodeAccountRights(groupText, screensText);
    m_groupName->SetCaption_a(group.Name);
    m_groupName->SetCaption_e(group.Name);
    m_rights = group.Rights;
    if (m_newUser) {
        insertRow();
    } else {
        // The two texts are reused for the account itself, whose own rights replace those taken
        // from the group.
        UserSecurityClient->GetUserInfo(m_userId, groupText, screensText);
        m_rights = DecodeAccountRights(groupText, screensText).Rights;
        readRow();
    }
    fillGrid();
    m_name->setFocus();
    return true;
}

void TUserDetails::insertRow()
{
    QVariant nextId;
    ServerNextId(QStringLiteral("secUsers"), QStringLiteral("User_ID"), QString(), nextId);
    // The number from the server replaces the 0, so the name check, the row and the rights all
    // refer to the same id. m_newUser stays true until the row has been applied.
    m_userId = nextId.toInt();
    m_user->Insert();
    FieldOf(*m_user, "User_id").SetAsInteger(m_userId);
    FieldOf(*m_user, "Parent_id").SetAsInteger(m_groupId);
    FieldOf(*m_user, "Features").SetAsInteger(m_features);
    // The inserted row is read back the same way as an existing one, so the flag boxes show the
    // features handed over for the new user.
    readRow();
}

// The row into the controls; the password edits stay empty (the row holds no password).
void TUserDetails::readRow()
{
    m_name->setText(FieldOf(*m_user, "User_name").AsString());
    m_phone->setText(FieldOf(*m_user, "Phone").AsString());
    m_email->setText(FieldOf(*m_user, "Email").AsString());
    // The number itself is kept beside the check mark, because ToggledExpires derives the next
    // value from it; the box shows only whether it differs from 0.
    m_expires = FieldOf(*m_user, "Expires").AsInteger();
    m_expiresBox->SetChecked(m_expires != 0);
    m_expireDate = FieldOf(*m_user, "Expire_date").AsInteger();
    m_expireDateEdit->setText(DateIntToShownText(m_expireDate));
    const QList<bool> states = FeaturesToFlagStates(FieldOf(*m_user, "Features").AsInteger());
    // States are matched to boxes by index, so there has to be a state for each box.
    for (int i = 0; i < m_flags.size(); ++i)
        m_flags[i]->SetChecked(states[i]);
}

void TUserDetails::fillGrid()
{
    // m_rows is the working copy: the grid displays it, edits change it, and sendRights sends it.
    // m_rights stays as it was loaded.
    m_rows = ScreenRightsRows(m_rights);
    m_grid->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    m_grid->resizeColumnsToContents();
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Puts new items into the row each time. setItem takes ownership and deletes the item it replaces,
// so the same method serves the first filling and every later refresh.
void TUserDetails::showRow(int row)
{
    const TzSecUsersFormPreviliges &rights = m_rows[row];
    const QString name = IsRightToLeft() ? rights.ScreenNameA : rights.ScreenNameE;
    // A screen this program does not register has no name: its key stands in.
    auto *nameItem = new QTableWidgetItem(name.trimmed().isEmpty() ? rights.ScreenKey : name);
    nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_grid->setItem(row, 0, nameItem);
    for (int column = 0; column < ScreenRightColumns; ++column) {
        auto *item = new QTableWidgetItem;
        // Without the user-checkable flag a click does not flip the mark by itself, so changes go
        // through toggleCell or allClicked, which ask for the permission first.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool granted = ScreenRight(rights, TScreenRightColumn(column));
        item->setData(Qt::CheckStateRole, granted ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(row, column + 1, item);
    }
}

// ---- Editing ----------------------------------------------------------------------------------

// Flags and screen rights change only for a user who may edit permissions.
bool TUserDetails::mayEditPermissions()
{
    if (UserInfo().secUser.CanEditPerm)
        return true;
    ShowError(LangErrorText(QStringLiteral("You have no premission to do this task")));
    return false;
}

void TUserDetails::flagClicked(Tx11CheckBox *box)
{
    // The click has already changed the box, so a refusal turns it back: a box clicked from off to
    // on reads as on here and is set to off.
    if (!mayEditPermissions())
        box->SetChecked(!box->Checked());
}

void TUserDetails::allClicked(int column)
{
    Tx11CheckBox *box = m_allBoxes[column];
    if (!mayEditPermissions()) {
        box->SetChecked(!box->Checked());
        return;
    }
    // Checked() is the state after the click, so the whole column takes on what the box now shows.
    // Only m_rows changes here; the loop below brings the grid into line.
    SetRightsColumn(m_rows, TScreenRightColumn(column), box->Checked());
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
}

void TUserDetails::toggleCell(int row, int column)
{
    // Also covers the space bar with no current cell, when the grid gives -1 for row and column,
    // and the name column 0, which holds no right.
    if (row < 0 || row >= m_rows.size() || column < 1 || column > ScreenRightColumns)
        return;
    if (!mayEditPermissions())
        return;
    // Grid column 3, for example, is the right with number 2.
    const auto right = TScreenRightColumn(column - 1);
    SetScreenRight(m_rows[row], right, !ScreenRight(m_rows[row], right));
    showRow(row);
    // Keeps the toggled cell current after its item was replaced, so that another press of the
    // space bar acts on the same right.
    m_grid->setCurrentCell(row, column);
}

bool TUserDetails::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggleCell(m_grid->currentRow(), m_grid->currentColumn());
        // Returning true ends the event here, so the table does not act on the space bar as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TUserDetails::expiresClicked()
{
    // The box is set again from the new number instead of being left as the click put it, so that
    // the mark and m_expires agree.
    m_expires = ToggledExpires(m_expires);
    m_expiresBox->SetChecked(m_expires != 0);
}

void TUserDetails::pickExpireDate()
{
    // The calendar works on a copy; when no date is picked, the stored date and its text stay as
    // they were.
    int picked = m_expireDate;
    if (!PickDate(picked, false))
        return;
    m_expireDate = picked;
    m_expireDateEdit->setText(DateIntToShownText(picked));
}

// ---- Saving -----------------------------------------------------------------------------------

void TUserDetails::SaveClick()
{
    // Stays false when save refuses or raises, so the dialog is accepted only after a complete
    // save and otherwise keeps what was typed.
    bool saved = false;
    RunGuarded([this, &saved] { saved = save(); });
    if (saved)
        accept();
}

void TUserDetails::CancelClick()
{
    // A row still being inserted or edited is dropped before the dialog closes.
    if (m_user && m_user->Active())
        m_user->Cancel();
    reject();
}

void TUserDetails::showMessage(int item, QWidget *focus)
{
    ShowError(m_fx->GetText(item), focus);
}

bool TUserDetails::save()
{
    // An account, a new one too, is saved with its flags: only by a user who may edit them.
    if (!mayEditPermissions())
        return false;
    const QString name = m_name->text();
    const TUserDetailsInput input{m_newUser, name, m_password->text(), m_confirm->text()};
    // The server's name check is passed as a function, so CheckUserDetails decides whether and
    // when the server is asked.
    const TUserDetailsMessage failed = CheckUserDetails(
        input, [&] { return UserSecurityClient->IsUserNameValid(m_userId, name); });
    if (failed != MsgNone) {
        // Three of the messages concern the name; with any other the focus goes to the password.
        const bool aboutName = failed == MsgInvalidUserName || failed == MsgBarInName || failed == MsgUserNameExists;
        showMessage(failed, aboutName ? m_name : m_password);
        return false;
    }
    // The row goes first, so that a new account is stored before its rights are sent. When the
    // rights fail, save returns false although the row is already saved, and the dialog stays open
    // for another try.
    return writeRow() && sendRights();
}

// The row with what was typed, applied through the provider. A refused apply was shown and
// keeps the change, so that the next save sends it again.
bool TUserDetails::writeRow()
{
    TClientDataSet &user = *m_user;
    // An inserted row is already open for writing, so Edit is needed only in the browsing state:
    // for an existing account, or for a row that an earlier save has posted.
    if (user.State() == dsBrowse)
        user.Edit();
    WriteText(user, "User_name", m_name->text());
    WriteText(user, "Phone", m_phone->text());
    WriteText(user, "Email", m_email->text());
    WriteInteger(user, "Expires", m_expires);
    WriteInteger(user, "Expire_date", m_expireDate);
    QList<bool> states;
    // Collected in the order of m_flags, the same order in which readRow set the boxes.
    for (const Tx11CheckBox *box : std::as_const(m_flags))
        states.append(box->Checked());
    WriteInteger(user, "Features", FlagStatesToFeatures(states));
    // User_pass is written only when PasswordToSend returns a value; otherwise the row carries no
    // password change.
    if (const std::optional<QString> password = PasswordToSend(m_password->text()))
        WriteText(user, "User_pass", *password);
    user.Post();
    if (!ApplyProviderUpdates(user, kProvider, true))
        return false;
    // The account exists from here on, so a further save, for instance after sendRights failed, is
    // checked as a change to an existing user.
    m_newUser = false;
    return true;
}

// The flags and screen rights; only a user who may edit permissions can have changed them, and
// the server takes them from no one else.
bool TUserDetails::sendRights()
{
    if (!UserInfo().secUser.CanEditPerm)
        return true;
    // Features is read from the row that writeRow has just saved, so the texts carry the same
    // flags as the row.
    const TUserRightsTexts texts = AccountInfoTexts(m_userId, m_name->text(), FieldOf(*m_user, "Features").AsInteger(),
                                                    m_rows);
    if (UserSecurityClient->UpdateAccountInfo(m_userId, texts.UserGrPerm, texts.UserScrPerm))
        return true;
    ShowError(UserSecurityClient->ErrorMessage());
    return false;
}

bool ShowUserDetails(int userId, int groupId, int features)
{
    if (!CheckScreenRight(QStringLiteral("User_Details"), QStringLiteral("Open"))) {
        ShowError(LangErrorText(QStringLiteral("You do not have permission to do this task")));
        return false;
    }
    // The dialog lives on the stack, and exec returns only when it is closed. If Open fails or
    // raises, opened stays false and exec is not reached; true therefore tells the caller that the
    // account was saved.
    TUserDetails editor(userId, groupId, features);
    bool opened = false;
    RunGuarded([&] { opened = editor.Open(); });
    return opened && editor.exec() == QDialog::Accepted;
}
