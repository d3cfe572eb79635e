/*
 * Builds the dialog that sends a cash transfer between two users and the list that shows, cancels
 * and prints one day's transfers. Both windows serve the rent and the insurance boxes: a
 * TCashTransferMember, held by reference, supplies captions, rights keys, table and report, and
 * its insurance flag picks the server method. In the dialog the picked users and the typed amount
 * pass through Input and CheckTransfer before Save calls the server. In the list a new day, a new
 * transfer and a cancellation all lead to LoadDay, which queries again and lets AfterScroll set
 * the Delete button. Controls must exist before a date or day is set.
 */
#include "client/voucher/Cash_Transfer.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/voucher/Cash_Books_Rules.h"
#include "client/voucher/Day_Windows.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

namespace {

// A button command: a refused right has been shown and ends it there.
void RunCommand(const std::function<void()> &action)
{
    // Only EAbort ends here; other exceptions go on to the caller, which is why Save, ShowBalance
    // and DeleteTransfer catch the server's errors themselves.
    try {
        action();
    } catch (const EAbort &) {}
}

Tx11Label *NewLabel(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    auto *label = new Tx11Label(parent);
    label->setObjectName(QLatin1String(name));
    label->SetCaption_a(arabic);
    label->SetCaption_e(english);
    return label;
}

} // namespace

// One side of the transfer: the user's number, name and balance.
struct TNewCashTransfer::TSide
{
    // 0 means that no user is picked: CheckTransfer refuses it, and TransferUserBalance answers it
    // with zero without asking the server.
    int user = 0;
    Tx11EditButton *edit = nullptr;
    Tx11Label *name = nullptr;
    Tx11Label *balance = nullptr;
};

// The member is kept by reference and must outlive the dialog; ShowNewTransfer is given
// function-local statics, which do. Both sides are created here so that BuildControls can fill in
// their controls.
TNewCashTransfer::TNewCashTransfer(const TCashTransferMember &member, QWidget *parent)
    : QDialog(parent),
      m_member(member),
      m_from(std::make_unique<TSide>()),
      m_to(std::make_unique<TSide>())
{
    setObjectName(member.insurance ? QStringLiteral("NewCashInsuranceTransfer") : QStringLiteral("NewCashTransfer"));
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(member.dialogCaptionA);
    m_fx->SetCaption_e(member.dialogCaptionE);
    BuildControls();
    // Date and time are set on opening and not during construction, so m_date stays 0 until then.
    // SetDate writes to the date field and both balance labels, hence BuildControls has to come
    // first.
    m_fx->BeforeOpen = [this](QObject *, bool &) {
        RunMasterOpening(this, {}, [this] {
            SetDate(TodayDateInt());
            m_time->setTime(QTime::currentTime());
        });
    };
    m_fx->Loaded();
}

// Defined here because the header only declares TSide, and unique_ptr needs the complete type to
// delete it.
TNewCashTransfer::~TNewCashTransfer() = default;

void TNewCashTransfer::BuildControls()
{
    auto *fields = new QGridLayout;
    fields->addWidget(NewLabel(this, "LTransfer_id", QStringLiteral("رقم السند"), QStringLiteral("No.")), 0, 0);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("xTransfer_id"));
    // Read-only and out of the tab order: the number comes from the server, and Save writes it
    // after a successful call.
    m_number->setReadOnly(true);
    m_number->setFocusPolicy(Qt::NoFocus);
    fields->addWidget(m_number, 0, 1);
    fields->addWidget(NewLabel(this, "LTransfer_date", QStringLiteral("التاريخ"), QStringLiteral("Date")), 1, 0);
    m_dateEdit = new Tx11EditButton(this);
    m_dateEdit->setObjectName(QStringLiteral("xTransfer_date"));
    // The text cannot be typed over, so SetDate is the one place that changes it and it stays in
    // step with m_date, the value that is sent.
    m_dateEdit->setReadOnly(true);
    m_dateEdit->SetHotKey(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_dateEdit->OnButtonClick = [this](QObject *) { PickDay(); };
    fields->addWidget(m_dateEdit, 1, 1);
    fields->addWidget(NewLabel(this, "LTime", QStringLiteral("الوقت"), QStringLiteral("Time")), 1, 2);
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("TransferTime"));
    SetUpVoucherClock(m_time);
    fields->addWidget(m_time, 1, 3);
    fields->addWidget(NewLabel(this, "LAmount", QStringLiteral("المبلغ"), QStringLiteral("Amount")), 2, 0);
    m_amount = new TVoucherAmountEdit(this);
    m_amount->setObjectName(QStringLiteral("xAmount"));
    fields->addWidget(m_amount, 2, 1);
    fields->addWidget(NewLabel(this, "LRemarks", QStringLiteral("ملاحظات"), QStringLiteral("Remarks")), 3, 0);
    m_remarks = new Tx11Edit(this);
    m_remarks->setObjectName(QStringLiteral("xRemarks"));
    m_remarks->setMaxLength(100);
    fields->addWidget(m_remarks, 3, 1, 1, 3);

    auto *sides = new QHBoxLayout;
    sides->addWidget(BuildSide(*m_from, "GFrom", QStringLiteral("تحويل من  :"), QStringLiteral("From  :"),
                               "xUser_ID_From", "x11Label1", "xCurCashAmountFrom"));
    sides->addWidget(BuildSide(*m_to, "GTo", QStringLiteral("تحويل إلى  :"), QStringLiteral("To  :"), "xUser_ID_To",
                               "x11Label2", "xCurCashAmountTo"));

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &arabic, const QString &english, const QKeySequence &key,
                      const std::function<void()> &action) {
        auto *made = NewBiControl<Tx11BitBtn>(this, name, arabic, english);
        made->SetHotKey(key);
        // Without this, Qt would let Enter in a field press one of the dialog's buttons, and a
        // half-filled transfer could be sent.
        made->setAutoDefault(false);
        // The action is captured by copy: the parameter refers to a temporary that is gone long
        // before the button is clicked.
        connect(made, &QAbstractButton::clicked, this, [action] { RunCommand(action); });
        buttons->addWidget(made);
    };
    buttons->addStretch();
    button("btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), QKeySequence(Qt::Key_F12), [this] { Save(); });
    button("btnCancel", QStringLiteral("إلغاء"), QStringLiteral("Cancel"), QKeySequence(Qt::CTRL | Qt::Key_F12),
           [this] { reject(); });
    // Does the same as Cancel under another key; both leave with Rejected and send nothing.
    button("btnClose", QStringLiteral("خروج"), QStringLiteral("Close"), QKeySequence(Qt::Key_Escape),
           [this] { reject(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NewBiControl<Tx11Panel>(this, "PFCaption", m_member.dialogCaptionA, m_member.dialogCaptionE));
    layout->addLayout(fields);
    layout->addLayout(sides);
    layout->addLayout(buttons);
    setFixedSize(640, 330);
}

// Creates one side's box and stores its edit, name and balance controls in the given TSide.
// PickUser, SetUser and ShowBalance then work on either side without knowing which one it is.
QWidget *TNewCashTransfer::BuildSide(TSide &side, const char *box, const QString &arabic, const QString &english,
                                     const char *edit, const char *label, const char *balance)
{
    auto *group = new QWidget(this);
    group->setObjectName(QLatin1String(box));
    auto *grid = new QGridLayout(group);
    grid->addWidget(NewLabel(group, "LSide", arabic, english), 0, 0);
    side.edit = new Tx11EditButton(group);
    side.edit->setObjectName(QLatin1String(edit));
    side.edit->setReadOnly(true);
    // The side is captured by reference. That holds because the dialog owns it through a
    // unique_ptr, so its address stays the same as long as the button exists.
    side.edit->OnButtonClick = [this, &side](QObject *) { RunCommand([this, &side] { PickUser(side); }); };
    grid->addWidget(side.edit, 0, 1);
    side.name = new Tx11Label(group);
    side.name->setObjectName(QLatin1String(label));
    side.name->setMinimumWidth(180);
    grid->addWidget(side.name, 1, 0, 1, 2);
    grid->addWidget(NewLabel(group, "LBalance", QStringLiteral("الرصيد :"), QStringLiteral("Cash :")), 2, 0);
    side.balance = new Tx11Label(group);
    side.balance->setObjectName(QLatin1String(balance));
    side.balance->setMinimumWidth(120);
    grid->addWidget(side.balance, 2, 1);
    return group;
}

// A balance belongs to a day, so a new date reads both sides again. m_date is stored first because
// ShowBalance takes the day from it.
void TNewCashTransfer::SetDate(int day)
{
    m_date = day;
    m_dateEdit->setText(DateIntToShownText(day));
    ShowBalance(*m_from);
    ShowBalance(*m_to);
}

void TNewCashTransfer::PickDay()
{
    int day = TodayDateInt();
    // A false answer leaves the date and both balances as they were.
    if (PickDate(day, false))
        SetDate(day);
}

void TNewCashTransfer::PickUser(TSide &side)
{
    QString name;
    int user = 0;
    // The two field names must match the columns that TransferUsersSql selects. If nothing is
    // picked, the side keeps its earlier user.
    if (SelectFromQuery(TransferUsersSql(), QStringLiteral("User_id"), QStringLiteral("User_name"), name, user))
        SetUser(side, user, name);
}

void TNewCashTransfer::SetUserFrom(int user, const QString &name)
{
    SetUser(*m_from, user, name);
}

void TNewCashTransfer::SetUserTo(int user, const QString &name)
{
    SetUser(*m_to, user, name);
}

void TNewCashTransfer::SetUser(TSide &side, int user, const QString &name)
{
    // Stored before ShowBalance runs, since that reads the user from the side.
    side.user = user;
    side.edit->setText(QString::number(user));
    ShowCodeName(side.name, name);
    ShowBalance(side);
}

// The balance is shown only: a transfer above it is the server's to judge.
void TNewCashTransfer::ShowBalance(TSide &side)
{
    // The label is null until BuildSide has run for this side.
    if (!side.balance)
        return;
    try {
        // A user may be set before the opening has given a date; today then stands in for the 0.
        const int day = m_date != 0 ? m_date : TodayDateInt();
        ShowCodeName(side.balance,
                     VoucherBalanceText(TransferUserBalance(m_member, *MethodAdminClient, side.user, day)));
    } catch (const std::exception &error) {
        // Clears the label so that the figure of an earlier user or day does not stay beside the
        // new one.
        ShowCodeName(side.balance, QString());
        ShowError(ErrorText(error));
    }
}

TTransferInput TNewCashTransfer::Input() const
{
    // A text that is no amount counts as none, which the check refuses.
    const TVoucherAmountText typed = ParseVoucherAmount(m_amount->text(), QLocale());
    return {m_from->user, m_to->user, typed.Error == TVoucherAmountError::None ? typed.Value : Money()};
}

// Checks the input locally, sends it, and closes the dialog only on success. Both failure paths
// return false before any member changes, so the typed values stay and the user can try again.
bool TNewCashTransfer::Save()
{
    const TTransferInput input = Input();
    const TTransferFault fault = CheckTransfer(input);
    if (fault != TTransferFault::None) {
        // The amount field is passed along only when the amount is at fault; the user faults may
        // concern either side and name no control.
        ShowError(TransferFaultText(fault), fault == TTransferFault::Amount ? m_amount : nullptr);
        return false;
    }
    const int time = TimeToTimeInt(m_time->time());
    int drawId = 0;
    int depositId = 0;
    int transferId = 0;
    try {
        const QString remarks = EncodeFreeText(m_remarks->text());
        // Both calls take the same arguments: giver, receiver, amount, day, time, the signed-in
        // user and the remark. They return the transfer's number and hand back those of the draw
        // and deposit vouchers in the last two.
        transferId = m_member.insurance
            ? MethodAdminClient->SaveCashInsuranceTransfer(input.userFrom, input.userTo, input.amount, m_date, time,
                                                           UserInfo().User_id, remarks, drawId, depositId)
            : MethodAdminClient->SaveCashTransfer(input.userFrom, input.userTo, input.amount, m_date, time,
                                                  UserInfo().User_id, remarks, drawId, depositId);
    } catch (const std::exception &refusal) {
        ShowError(LangErrorText(ErrorText(refusal)));
        return false;
    }
    // The numbers go from locals to members only after the call has succeeded, so a refused save
    // leaves the members unchanged.
    m_transferId = transferId;
    m_drawId = drawId;
    m_depositId = depositId;
    m_number->setText(QString::number(transferId));
    accept();
    return true;
}

// ---- The list -----------------------------------------------------------------------------------

TCashTransferList::TCashTransferList(const TCashTransferMember &member, QWidget *parent)
    : TListWindow(parent),
      m_member(member),
      m_transfers(KeepDataSet()),
      m_source(KeepSource(m_transfers.get()))
{
    // ShowTransferList looks for this same name before it opens a list, so the two must agree.
    setObjectName(member.listFormName);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(member.listCaptionA);
    m_fx->SetCaption_e(member.listCaptionE);
    BuildControls();
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // Transfers saved in another window show when the list comes back to the front.
    m_fx->OnActivate = [this](QObject *) {
        // m_day is 0 until FormOpen sets the first day; an activation before that has nothing to
        // read again.
        if (m_day != 0)
            LoadDay();
    };
    m_transfers->AfterScroll = [this](TDataSet &) { AfterScroll(); };
    ListRows(*m_transfers);
    m_fx->Loaded();
}

// Must run before the first load: AfterScroll uses m_deleteButton, and LoadDay uses m_dateName,
// without testing either for null.
void TCashTransferList::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", m_member.listCaptionA, m_member.listCaptionE);
    QWidget *toolBar = NewToolBar(this,
                                  {
                                      {"btnDelete",
                                       QStringLiteral("إلغاء"),
                                       QStringLiteral("Delete"),
                                       [this] { DeleteTransfer(); },
                                       QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                       {},
                                       {},
                                       &m_deleteButton},
                                      {"btnNew", QStringLiteral("جديد"), QStringLiteral("New"),
                                       [this] { NewTransfer(); }, QKeySequence(Qt::CTRL | Qt::Key_N)},
                                      {"btnDate", QStringLiteral("التاريخ"), QStringLiteral("Date"),
                                       [this] { PickDay(); }, QKeySequence(Qt::CTRL | Qt::Key_D)},
                                      {"btnNext", QStringLiteral("التالي"), QStringLiteral("Next"),
                                       [this] { SetDay(BookDayStep(m_day, 1)); }, QKeySequence(Qt::Key_Plus)},
                                      {"btnPrior", QStringLiteral("السابق"), QStringLiteral("Prior"),
                                       [this] { SetDay(BookDayStep(m_day, -1)); }, QKeySequence(Qt::Key_Minus)},
                                      {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"),
                                       [this] { Print(); }, QKeySequence(Qt::CTRL | Qt::Key_P)},
                                      {"btnClose", QStringLiteral("خروج"), QStringLiteral("Close"),
                                       [this] { CloseMasterForm(this); }, QKeySequence(Qt::Key_Escape)},
                                  });
    QWidget *dayLine = NewDayLine(this, m_dateName, m_selectedUser);
    // The caption is fixed because TransferListSql filters by day and not by user. Print passes
    // the same text to the report.
    m_selectedUser->SetCaption_a(QStringLiteral("كل المستخدمين"));
    m_selectedUser->SetCaption_e(QStringLiteral("All Users"));
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    struct TColumn
    {
        const char *field;
        QString arabic;
        QString english;
    };
    // UserNameFrom and UserNameTo are aliases made in TransferListSql, not table columns, so
    // renaming one there means renaming it here.
    const TColumn columns[] = {
        {"Transfer_id", QStringLiteral("رقم السند"), QStringLiteral("No.")},
        {"Transfer_date", QStringLiteral("التاريخ"), QStringLiteral("Date")},
        {"UserNameFrom", QStringLiteral("من المستحدم "), QStringLiteral("From User ")},
        {"Voucher_ID_From", QStringLiteral("رقم سند السحب"), QStringLiteral("Draw ID")},
        {"UserNameTo", QStringLiteral("إلى المستخدم "), QStringLiteral("To User")},
        {"Voucher_ID_To", QStringLiteral("رقم سند الإيداع"), QStringLiteral("Deposit ID")},
        {"Amount", QStringLiteral("القيمة"), QStringLiteral("Amount")},
    };
    for (const TColumn &c : columns)
        m_g->AddColumn(QLatin1String(c.field), c.arabic, c.english)->SetReadOnly(true);
    m_g->SetDataSource(m_source.get());
    StackWindowParts(this, {header, toolBar, dayLine, m_g}, m_g);
    resize(900, 520);
}

void TCashTransferList::FormOpen()
{
    RunMasterOpening(this, {m_transfers.get()}, [this] { SetDay(TodayDateInt()); });
}

void TCashTransferList::SetDay(int day)
{
    m_day = day;
    LoadDay();
}

// Closes and queries m_day again, then puts back the row and refreshes the button and day name. It
// serves both a change of day and a reload of the same day.
void TCashTransferList::LoadDay()
{
    // Reading the day again keeps the row the user was on.
    const int current = m_transfers->Active() && !m_transfers->IsEmpty()
        ? m_transfers->FieldByName(QStringLiteral("Transfer_id"))->AsInteger()
        : 0;
    m_transfers->Close();
    OpenClientDataSet(m_transfers, m_member.listKey, TransferListSql(m_member, m_day));
    SetDayRowTexts(*m_transfers, QStringLiteral("Transfer_date"));
    if (current != 0 && m_transfers->Active())
        m_transfers->Locate(QStringLiteral("Transfer_id"), current);
    // Called directly as well, so that the Delete button is right even if the reload moved to no
    // row, as on an empty day.
    AfterScroll();
    ShowDayName(m_dateName, m_day);
}

void TCashTransferList::AfterScroll()
{
    const bool hasRow = m_transfers->Active() && !m_transfers->IsEmpty();
    // hasRow is tested first, so the Deleted field is read only when there is a current row.
    m_deleteButton->setEnabled(hasRow && !m_transfers->FieldByName(QStringLiteral("Deleted"))->AsBoolean());
}

void TCashTransferList::PickDay()
{
    int day = TodayDateInt();
    if (PickDate(day, false))
        SetDay(day);
}

// Two rights apply in turn: the list's own one here, then "Open" on the dialog's key in
// ShowNewTransfer.
void TCashTransferList::NewTransfer()
{
    CheckMasterRight(m_member.newKey, m_member.newOperation);
    m_member.insurance ? ShowNewCashInsuranceTransfer() : ShowNewCashTransfer();
    // Runs after a cancelled dialog too, since the opener does not report whether anything was
    // saved.
    LoadDay();
}

void TCashTransferList::DeleteTransfer()
{
    // Repeats the button's condition because the method is public and can be called without the
    // button.
    if (!m_transfers->Active() || m_transfers->IsEmpty()
        || m_transfers->FieldByName(QStringLiteral("Deleted"))->AsBoolean())
        return;
    CheckMasterRight(m_member.listKey, QStringLiteral("Delete"));
    const int id = m_transfers->FieldByName(QStringLiteral("Transfer_id"))->AsInteger();
    // For transfer 57 the English text reads "Attempt to delete voucher (57)."
    const QString question = LangText(QStringLiteral("سيتم إلغاء السند (@)."),
                                      QStringLiteral("Attempt to delete voucher (@)."))
                                 .replace(u'@', QString::number(id));
    if (!Sure(question, false))
        return;
    try {
        if (m_member.insurance)
            MethodAdminClient->DeleteCashInsuranceTransfer(id);
        else
            MethodAdminClient->DeleteCashTransfer(id);
    } catch (const std::exception &refusal) {
        ShowError(LangErrorText(ErrorText(refusal)));
        return;
    }
    // The query does not filter on Deleted, so the cancelled transfer is still listed, and the
    // reload picks up its new flag for the Delete button.
    LoadDay();
}

void TCashTransferList::Print()
{
    // Only a closed data set stops the printing; an open day without transfers is still passed on.
    if (!m_transfers->Active())
        return;
    PrintMasterList(*m_transfers, m_member.report,
                    {{QStringLiteral("SelectedUser"), m_selectedUser->Caption()},
                     {QStringLiteral("DateName"), m_dateName->Caption().trimmed()}},
                    this);
}

namespace {

void ShowNewTransfer(const TCashTransferMember &member)
{
    if (!CheckScreenRight(member.dialogKey, QStringLiteral("Open")))
        return;
    // The dialog lives on the stack, and exec returns only once it is closed. The numbers of the
    // saved transfer go with it, so callers read the list again.
    TNewCashTransfer dialog(member, QApplication::activeWindow());
    dialog.exec();
}

void ShowTransferList(const TCashTransferMember &member)
{
    // One list per member: while a window with this name is open, no second one is created.
    if (IsFormOpen(member.listFormName))
        return;
    // The lambda keeps a reference to the member, as the window does; this relies on the static
    // objects behind RentCashTransfer and InsuranceCashTransfer.
    ShowMasterForm(member.listKey, [&member] { return new TCashTransferList(member); });
}

} // namespace

void ShowNewCashTransfer()
{
    ShowNewTransfer(RentCashTransfer());
}

void ShowNewCashInsuranceTransfer()
{
    ShowNewTransfer(InsuranceCashTransfer());
}

void ShowCashTransfer()
{
    ShowTransferList(RentCashTransfer());
}

void ShowCashInsuranceTransfer()
{
    ShowTransferList(InsuranceCashTransfer());
}
