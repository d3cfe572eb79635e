/*
 * Opens, edits, saves and prints one cash-box voucher in a dialog shaped by its member row.
 * ShowCashVoucher checks the right and makes the dialog; opening it runs FormOpen and OpenVoucher,
 * which load the voucher or insert a new row that NewRecord fills. Edits go into the dataset
 * m_data, whose events call back into the dialog: CalcFields for the derived texts, BeforePost for
 * the checks, AfterPost for sending, reloading, printing and closing. m_voucherNo steers this
 * path: 0 means the server has not taken the voucher yet, and it must be updated before the
 * voucher is reloaded.
 */
#include "client/voucher/Cash_Vouchers.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "data/Fields.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Names of calculated fields, shared by AddCalculatedFields and CalcFields. UserName has no
// control in this dialog; it is filled in the dataset that is handed to PrintVoucher.
const QString kDeletedStatus = QStringLiteral("DeletedStatus");
const QString kAmountInWord = QStringLiteral("AmountInWord");
const QString kUserName = QStringLiteral("UserName");

int IntOf(const TClientDataSet &data, const char *field)
{
    return data.FieldByName(QLatin1String(field))->AsInteger();
}

Money MoneyOf(const TClientDataSet &data, const QString &field)
{
    return data.FieldByName(field)->AsCurrency();
}

// F is the field class and so decides the value type. The field is marked as calculated, which
// leaves its value to CalcFields.
template <class F>
F *CalculatedField(TClientDataSet &data, const QString &name)
{
    auto *field = new F(&data);
    field->SetFieldName(name);
    field->SetFieldKind(fkCalculated);
    return field;
}

} // namespace

// m_data and m_source are references to the pointers that KeepDataSet and KeepSource return.
// m_data must be declared before m_source in the class, because members are initialized in
// declaration order and the source is made from the dataset.
TCashVoucherDialog::TCashVoucherDialog(TCashVoucherKind kind, int voucherNo, QWidget *parent)
    : TDetailWindow(parent),
      m_member(CashVoucherMember(kind)),
      m_voucherNo(voucherNo),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(m_member.formClass);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(m_member.captionArabic);
    m_fx->SetCaption_e(m_member.captionEnglish);
    AddCalculatedFields();
    BuildControls();
    BindEvents();
    SaysSaved({m_member.screenKey});
    // Comes last, so that the controls, the calculated fields and the event handlers are in place
    // by then.
    m_fx->Loaded();
}

void TCashVoucherDialog::AddCalculatedFields()
{
    CalculatedField<TStringField>(*m_data, kDeletedStatus);
    CalculatedField<TCurrencyField>(*m_data, m_member.balanceField)->SetDisplayFormat(VoucherBalanceFormat);
    CalculatedField<TStringField>(*m_data, kAmountInWord);
    CalculatedField<TStringField>(*m_data, kUserName);
}

void TCashVoucherDialog::BuildControls()
{
    // Some captions in the member table start with spaces meant for the window title; the heading
    // inside the dialog drops them.
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", m_member.captionArabic.trimmed(),
                                           m_member.captionEnglish.trimmed());
    QWidget *fields = BuildFields();
    // Save and Cancel have no handler here, only an action code and the data source. A save
    // therefore reaches this class through the dataset's BeforePost and AfterPost. The toolbar
    // also fills m_print, so it must be built before that pointer is used below and in the event
    // handlers.
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnClose", QStringLiteral("خروج"), QStringLiteral("Close"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
            {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), {}, QKeySequence(Qt::Key_F12), atSave},
            {"btnCancel",
             QStringLiteral("الغاء"),
             QStringLiteral("Cancel"),
             {},
             QKeySequence(Qt::CTRL | Qt::Key_F12),
             atCancel},
            {"btnPrint",
             QStringLiteral("طباعة"),
             QStringLiteral("Print"),
             [this] { Print(); },
             QKeySequence(Qt::Key_F10),
             {},
             {},
             &m_print},
        },
        {.source = m_source.get()});
    // The expense draw prints only after a save.
    m_print->setVisible(!m_member.expense);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(fields, 1);
    layout->addWidget(toolBar);
    // A dialog of a fixed size.
    setFixedSize(520, m_member.expense ? 360 : 380);
}

QWidget *TCashVoucherDialog::BuildFields()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFields"));
    auto *form = new QFormLayout(panel);
    // Gives back the edit with its own type, so the result can go straight into m_date or
    // m_amount.
    auto bound = [&](auto *edit, const char *name, const QString &field) {
        edit->setObjectName(QLatin1String(name));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(field);
        return edit;
    };
    auto shown = [&](const char *name, const QString &field) {
        auto *text = new Tx11dbText(panel);
        text->setObjectName(QLatin1String(name));
        text->SetDataSource(m_source.get());
        text->SetDataField_a(field);
        text->SetDataField_e(field);
        return text;
    };
    auto label = [&](const char *name, const QString &arabic, const QString &english) {
        return NewBiControl<Tx11Label>(panel, name, arabic, english);
    };

    auto *status = shown("xDeletedStatus", kDeletedStatus);
    status->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    form->addRow(status);

    auto *number = bound(new Tx11dbEdit(panel), "xVoucher_id", QStringLiteral("Voucher_id"));
    // The server gives the number, so it cannot be typed.
    number->setReadOnly(true);
    form->addRow(label("LVoucher_id", QStringLiteral("رقم السند"), QStringLiteral("Voucher No.")), number);

    m_date = bound(new Tx11dbEditButton(panel), "xVoucher_date", QStringLiteral("Voucher_date"));
    // The field holds a day number but shows a date text, so the day is changed only through the
    // calendar.
    m_date->setReadOnly(true);
    // EnsureEditing inside the picker can abort when the user lacks the right to edit. The abort
    // ends here, because an exception must not pass through Qt's event handling.
    m_date->OnButtonClick = [this](QObject *) {
        try {
            PickVoucherDate();
        } catch (const EAbort &) {}
    };
    // Ctrl+D goes through the button's own handler and so shares its catch. Adding the action to
    // the dialog, with this shortcut context, makes the key work from whichever field has the
    // focus.
    auto *pickDate = new QAction(m_date);
    pickDate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    pickDate->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(pickDate, &QAction::triggered, this, [this] { m_date->OnButtonClick(m_date); });
    addAction(pickDate);
    form->addRow(label("LVoucher_date", QStringLiteral("التاريخ"), QStringLiteral("Date")), m_date);

    // This control is not bound to the data source: ShowRecord writes the record's time into it
    // and TimeEdited writes the user's change back.
    m_time = new QTimeEdit(panel);
    m_time->setObjectName(QStringLiteral("zVoucherTime"));
    SetUpVoucherClock(m_time);
    m_time->setFixedWidth(110);
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { TimeEdited(); });
    auto *timeLine = new QHBoxLayout;
    timeLine->addWidget(m_time);
    timeLine->addStretch();
    form->addRow(label("LVoucher_time", QStringLiteral("الوقت"), QStringLiteral("Time")), timeLine);

    // Only the expense draw builds this row. For the other members m_expenseName stays null, and
    // ShowRecord tests it for that reason.
    if (m_member.expense) {
        auto *line = new QHBoxLayout;
        auto *kind = bound(new Tx11dbEditButton(panel), "xExpense_id", QStringLiteral("Expense_id"));
        kind->setReadOnly(true);
        kind->OnButtonClick = [this](QObject *) {
            try {
                PickExpenseKind();
            } catch (const EAbort &) {}
        };
        m_expenseName = new Tx11Label(panel);
        m_expenseName->setObjectName(QStringLiteral("xExpenseName"));
        m_expenseName->setMinimumWidth(200);
        line->addWidget(kind);
        line->addWidget(m_expenseName, 1);
        form->addRow(label("LExpense_id", QStringLiteral("نوع المصروف"), QStringLiteral("Expense kind")), line);
    }

    // Held in a variable so that the bytes live until the control has been named. A draw gives
    // xDebits, a deposit xCredits.
    const QByteArray amountName = "x" + m_member.amountField.toLatin1();
    m_amount = bound(new TVoucherAmountEdit(panel), amountName.constData(), m_member.amountField);
    form->addRow(label("LAmount", QStringLiteral("المبلغ"), QStringLiteral("Amount")), m_amount);

    auto *words = shown("xAmountInWord", kAmountInWord);
    words->SetWordWrap(true);
    form->addRow(words);

    if (!m_member.expense) {
        auto *remarks = bound(new Tx11dbEdit(panel), "xRemarks", QStringLiteral("Remarks"));
        remarks->setMaxLength(100);
        remarks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        form->addRow(label("LRemarks", QStringLiteral("ملاحظات"), QStringLiteral("Remarks")), remarks);
    }

    const QByteArray balanceName = "x" + m_member.balanceField.toLatin1();
    auto *balance = shown(balanceName.constData(), m_member.balanceField);
    form->addRow(label("LBalance", QStringLiteral("الرصيد :"), QStringLiteral("Cash :")), balance);
    return panel;
}

void TCashVoucherDialog::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_data->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    m_data->OnCalcFields = [this](TDataSet &) { CalcFields(); };
    m_data->BeforeEdit = [this](TDataSet &) { BeforeEdit(); };
    m_data->BeforePost = [this](TDataSet &) { BeforePost(); };
    m_data->AfterPost = [this](TDataSet &) { AfterPost(); };
    // Printing is possible only from a row at rest; during an edit or an insert the button is off.
    m_source->OnStateChange = [this](TDataSource &) {
        m_print->setEnabled(m_data->State() == dsBrowse && !m_data->IsEmpty());
    };
    // No field means that the record as a whole changed. A change to one field is skipped, so
    // typing an amount does not look up the expense name again.
    m_source->OnDataChange = [this](TDataSource &, TField *field) {
        if (!field)
            ShowRecord();
    };
}

// The dataset's state after the opening tells whether it worked.
void TCashVoucherDialog::FormOpen()
{
    RunMasterOpening(this, {m_data.get()}, [this] { OpenVoucher(); });
    if (!m_data->Active()) {
        // The error has been shown; a voucher that cannot be opened closes its dialog.
        QTimer::singleShot(0, this, [this] { CloseMasterForm(this); });
    }
}

// Runs at the first opening and again after a save. Clearing both caches makes the second run ask
// for a balance that can include the voucher just saved.
void TCashVoucherDialog::OpenVoucher()
{
    m_balances.clear();
    m_issuers.clear();
    QString sql;
    ProviderSql(QStringLiteral("Vouchers"), VoucherWhereClause(m_member.voucherType, m_voucherNo), sql);
    OpenClientDataSet(m_data, m_member.screenKey, sql);
    if (!m_data->Active())
        return;
    ShowDateAndTimeAsText();
    SetVoucherAmountField(*m_data->FieldByName(m_member.amountField));
    // Insert calls NewRecord, which fills the row. Any other number keeps the row the query found.
    if (m_voucherNo == 0)
        m_data->Insert();
    ShowRecord();
}

// The date and the time show (and print) as a day and a time of day rather than as the numbers
// they are kept as.
void TCashVoucherDialog::ShowDateAndTimeAsText()
{
    // Set after the opening, when the query's columns can be found by name. Only the displayed
    // text changes; the fields still hold numbers, which the rest of the dialog reads and writes.
    ShowDateIntField(m_data->FindField(QStringLiteral("Voucher_date")));
    if (auto *time = m_data->FindField(QStringLiteral("Voucher_time")))
        time->OnGetText = [](TField &field, QString &text, bool) {
            text = field.IsNull() ? QString() : TimeIntToFieldText(field.AsInteger(), true);
        };
}

void TCashVoucherDialog::NewRecord()
{
    // The clock is read once for both fields. Two readings around midnight could pair the old day
    // with a time of 00:00 on the new one.
    const QDateTime now = QDateTime::currentDateTime();
    auto set = [this](const char *field, const QVariant &value) {
        m_data->FieldByName(QLatin1String(field))->SetValue(value);
    };
    // The user and the day first: the balance is worked out for them as soon as a field changes.
    set("User_id", UserInfo().User_id);
    set("Voucher_date", DateToDateInt(now));
    set("Voucher_type", m_member.voucherType);
    set("Voucher_time", TimeToTimeInt(now.time()));
    // Both sides start at 0 though the dialog edits only one, because CalcFields reads both for
    // the amount in words. A draw of 250 is then Debits 250 and Credits 0.
    m_data->FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money());
    m_data->FieldByName(QStringLiteral("Credits"))->SetAsCurrency(Money());
    set("Pay_method", m_member.payMethod);
    for (const char *flag : {"Deleted", "Is_Transfer", "Is_InsTransfer"})
        set(flag, false);
}

// Runs again whenever the dataset recalculates the row, so the balance and the issuer's name come
// from caches rather than from a server call each time.
void TCashVoucherDialog::CalcFields()
{
    TClientDataSet &data = *m_data;
    data.FieldByName(kDeletedStatus)
        ->SetAsString(data.FieldByName(QStringLiteral("Deleted"))->AsBoolean() ? VoucherDeletedText() : QString());
    // A row without a day shows today's balance.
    const int date = IntOf(data, "Voucher_date");
    const Money balance = BalanceAt(IntOf(data, "User_id"),
                                    date == 0 ? DateToDateInt(QDateTime::currentDateTime()) : date);
    data.FieldByName(m_member.balanceField)->SetAsCurrency(balance);
    data.FieldByName(kAmountInWord)
        ->SetAsString(VoucherAmountInWords(MoneyOf(data, QStringLiteral("Credits")),
                                           MoneyOf(data, QStringLiteral("Debits")), IsRightToLeft()));
    data.FieldByName(kUserName)->SetAsString(IssuerName(IntOf(data, "User_id")));
}

// The key holds both user and day, so picking another day asks the server once for that day and
// going back to the first costs no call. A call that raises stores nothing, and the next
// calculation asks again.
Money TCashVoucherDialog::BalanceAt(int userId, int date)
{
    const QPair<int, int> key(userId, date);
    if (const auto found = m_balances.constFind(key); found != m_balances.constEnd())
        return *found;
    Money balance;
    // The two pairs of methods take their arguments in opposite order: user then day for the cash
    // and insurance boxes, day then user for cheques and credit cards. Both are ints, so the
    // compiler does not notice a swap.
    switch (m_member.balanceMethod) {
    case cbCashAmountUser:
        balance = MethodAdminClient->CashAmountUser(userId, date);
        break;
    case cbCheckAmount:
        balance = MethodAdminClient->CheckAmount(date, userId);
        break;
    case cbCreditCardAmount:
        balance = MethodAdminClient->CreditCardAmount(date, userId);
        break;
    case cbCashInsuranceAmountUser:
        balance = MethodAdminClient->CashInsuranceAmountUser(userId, date);
        break;
    }
    m_balances.insert(key, balance);
    return balance;
}

// The logged-in user's name is already known and needs no query. Other names are looked up once
// per opening, and an empty result is remembered too.
QString TCashVoucherDialog::IssuerName(int userId)
{
    if (userId == UserInfo().User_id)
        return UserInfo().User_name;
    if (const auto found = m_issuers.constFind(userId); found != m_issuers.constEnd())
        return *found;
    const QString name = LookupText(QStringLiteral("secUsers"), QStringLiteral("User_name"),
                                    QStringLiteral("User_id=") + QString::number(userId));
    m_issuers.insert(userId, name);
    return name;
}

// The test is the number and not the dataset's state: after a refused save the new row is already
// posted, so correcting it is an edit, yet the number is still 0.
void TCashVoucherDialog::BeforeEdit()
{
    // A voucher the server has not taken yet is still the user's own new one.
    if (m_voucherNo != 0)
        CheckMasterRight(m_member.screenKey, QStringLiteral("Edit"));
}

// The abort stops the post, so a voucher with a fault never reaches AfterPost.
void TCashVoucherDialog::BeforePost()
{
    TClientDataSet &data = *m_data;
    const TCashVoucherFault fault = CheckCashVoucher(m_member, IntOf(data, "Voucher_date"),
                                                     MoneyOf(data, m_member.amountField));
    // The focus moves first because ShowErrorAbort does not return. Only the amount gets it, since
    // the date cannot be typed.
    if (fault == cfAmount)
        m_amount->setFocus();
    if (fault != cfNone)
        ShowErrorAbort(CashVoucherFaultText(fault));
    // The server numbers a new voucher as it saves it and answers the number into the row: a
    // checked one goes with none of its own (0), without asking the server for one first.
    if (data.State() == dsInsert)
        data.FieldByName(QStringLiteral("Voucher_id"))->SetAsInteger(0);
}

// The post has only changed the local dataset so far; ApplyMasterPost sends it to the server. New
// and edited vouchers take the same path.
void TCashVoucherDialog::AfterPost()
{
    // A refusal has been shown; the posted voucher stays in the change log, so the dialog keeps
    // what the user typed and the next save sends it again.
    if (!ApplyMasterPost(*m_data, m_member.screenKey, TAfterApply::Reopen))
        return;
    // Must be read before Close, while the row is still there, and set before OpenVoucher, which
    // would otherwise insert another new voucher instead of loading the saved one.
    m_voucherNo = IntOf(*m_data, "Voucher_id");
    m_data->Close();
    OpenVoucher();
    // The result is not used: the voucher is saved by now, so the dialog closes whether or not it
    // was printed.
    Print();
    CloseMasterForm(this);
}

void TCashVoucherDialog::ShowRecord()
{
    // An empty result has no record to show, but a row being inserted does, so only the browse
    // state is tested for emptiness.
    if (!m_data->Active() || (m_data->State() == dsBrowse && m_data->IsEmpty()))
        return;
    // Setting the time emits timeChanged, which calls TimeEdited. Without the flag, merely showing
    // a saved voucher would put it into edit and ask for the Edit right. The earlier value is
    // restored rather than false, so a nested call does not lift the guard of the outer one.
    const bool wasShowing = m_showingTime;
    m_showingTime = true;
    m_time->setTime(TimeIntToTime(IntOf(*m_data, "Voucher_time")));
    m_showingTime = wasShowing;
    if (m_expenseName) {
        const int kind = IntOf(*m_data, "Expense_id");
        // Kind 0 means none chosen yet: the name is cleared without a query. The list number must
        // match the one in ExpenseKindsSql.
        ShowCodeName(m_expenseName,
                     kind == 0 ? QString()
                               : LookupText(QStringLiteral("Lists"), ExpenseKindDisplayField(IsRightToLeft()),
                                            QStringLiteral("List_Id=11 And Item_Id=") + QString::number(kind)));
    }
    m_print->setEnabled(m_data->State() == dsBrowse);
}

// Edit runs BeforeEdit and can abort, so callers must call this before they change a field and
// must let the abort reach a catch. A row already in edit or insert is left as it is, without a
// second check of the right.
void TCashVoucherDialog::EnsureEditing()
{
    if (m_data->State() != dsEdit && m_data->State() != dsInsert)
        m_data->Edit();
}

void TCashVoucherDialog::TimeEdited()
{
    if (m_showingTime || !m_data->Active() || m_data->IsEmpty())
        return;
    try {
        EnsureEditing();
        m_data->FieldByName(QStringLiteral("Voucher_time"))->SetAsInteger(TimeToTimeInt(m_time->time()));
    } catch (const EAbort &) {
        ShowRecord(); // refused: the message was shown; the picker shows the record's time again
    }
}

void TCashVoucherDialog::PickVoucherDate()
{
    if (!m_data->Active())
        return;
    int date = m_data->FieldByName(QStringLiteral("Voucher_date"))->AsInteger(); // today when none
    // A cancelled calendar returns before EnsureEditing, so it neither starts an edit nor asks for
    // the Edit right.
    if (!PickDate(date, false) || date == 0)
        return;
    EnsureEditing();
    m_data->FieldByName(QStringLiteral("Voucher_date"))->SetAsInteger(date);
}

void TCashVoucherDialog::PickExpenseKind()
{
    QString name;
    int kind = 0;
    if (!m_data->Active()
        || !SelectFromQuery(ExpenseKindsSql(), ExpenseKindKeyField(), ExpenseKindDisplayField(IsRightToLeft()), name,
                            kind))
        return;
    EnsureEditing();
    m_data->FieldByName(QStringLiteral("Expense_id"))->SetAsInteger(kind);
    // The name is set directly because a change to one field does not run ShowRecord. Coming after
    // EnsureEditing, it leaves the old name in place when the edit is refused.
    ShowCodeName(m_expenseName, name);
}

// Errors end here, so AfterPost can go on to close the dialog. An abort is passed over silently;
// another error is written to the log with the report's name.
bool TCashVoucherDialog::Print()
{
    if (!m_data->Active() || m_data->IsEmpty())
        return false;
    try {
        return PrintVoucher(*m_data, m_member.report, this);
    } catch (const EAbort &) {
        return false;
    } catch (const Exception &error) {
        WriteLogLine(QStringLiteral("Print ") + m_member.report + QStringLiteral(": ") + error.message());
        return false;
    }
}

// The right is checked before the dialog exists, so a refusal creates nothing. The caller does not
// own the returned dialog: it is deleted when its window closes.
TCashVoucherDialog *ShowCashVoucher(TCashVoucherKind kind, int voucherNo)
{
    const TCashVoucherMember &member = CashVoucherMember(kind);
    if (!CheckScreenRight(member.screenKey, QStringLiteral("Open")))
        return nullptr;
    auto *dialog = new TCashVoucherDialog(kind, voucherNo);
    // Without a main MDI area, a child-window member opens as an ordinary window as well.
    QMdiArea *area = member.childWindow ? MainMdiArea() : nullptr;
    if (area) {
        QMdiSubWindow *frame = area->addSubWindow(dialog, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint);
        // The MDI frame holds the dialog, so deleting the frame on close deletes the dialog with
        // it.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
    } else {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Set before show, because Qt hides a visible widget when its window flags change.
        dialog->setWindowFlag(Qt::Dialog);
        dialog->show();
    }
    return dialog;
}

// Goes through ShowCashVoucher, so a reprint needs the Open right too and the dialog is shown for
// the time it takes.
bool PrintCashVoucher(TCashVoucherKind kind, int voucherNo)
{
    TCashVoucherDialog *dialog = ShowCashVoucher(kind, voucherNo);
    if (!dialog)
        return false;
    // The result is kept in a variable because the dialog may be gone once it has been closed.
    const bool printed = dialog->Print();
    CloseMasterForm(dialog);
    return printed;
}

// These openers drop the returned pointer, so their callers cannot tell a refused right from an
// opened dialog.
void ShowCashDraw(int voucherNo)
{
    ShowCashVoucher(cvCashDraw, voucherNo);
}
void ShowCashDeposit(int voucherNo)
{
    ShowCashVoucher(cvCashDeposit, voucherNo);
}
void ShowChequeDraw(int voucherNo)
{
    ShowCashVoucher(cvChequeDraw, voucherNo);
}
void ShowCreditCardDraw(int voucherNo)
{
    ShowCashVoucher(cvCreditCardDraw, voucherNo);
}
// Saves type 4 like the cash draw; the member's expense flag adds the expense kind and takes away
// the remarks and the Print button.
void ShowCashExpenseDraw(int voucherNo)
{
    ShowCashVoucher(cvExpenseDraw, voucherNo);
}
void ShowCashInsuranceDeposit(int voucherNo)
{
    ShowCashVoucher(cvInsuranceDeposit, voucherNo);
}
void ShowCashInsuranceDraw(int voucherNo)
{
    ShowCashVoucher(cvInsuranceDraw, voucherNo);
}

// These drop the result as well, so a voucher that was not printed goes unreported to the caller.
void PrintCashDraw(int voucherNo)
{
    PrintCashVoucher(cvCashDraw, voucherNo);
}
void PrintCashDeposit(int voucherNo)
{
    PrintCashVoucher(cvCashDeposit, voucherNo);
}
void PrintChequeDraw(int voucherNo)
{
    PrintCashVoucher(cvChequeDraw, voucherNo);
}
void PrintCreditCardDraw(int voucherNo)
{
    PrintCashVoucher(cvCreditCardDraw, voucherNo);
}
void PrintCashInsuranceDeposit(int voucherNo)
{
    PrintCashVoucher(cvInsuranceDeposit, voucherNo);
}
void PrintCashInsuranceDraw(int voucherNo)
{
    PrintCashVoucher(cvInsuranceDraw, voucherNo);
}
