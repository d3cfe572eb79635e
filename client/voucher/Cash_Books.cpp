/*
 * Shows one day of a cash box's vouchers with its balances, and lets the user cancel or print
 * them. Everything that differs between the rent and the insurance book comes from the
 * TCashBookMember the window is built on. The day and the user filter are the window's state, and
 * LoadDay is the one place that turns them into rows, balances and labels. Changing the day or the
 * user, cancelling a voucher and bringing the window to the front all end in LoadDay. AfterScroll
 * then keeps the buttons and the line under the grid in step with the current row.
 */
#include "client/voucher/Cash_Books.h"

#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/voucher/Day_Windows.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Voucher_Texts.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace {

// The rows and columns of the balance panel, with the value labels' names.
struct TPanelRow
{
    QString arabic;
    QString english;
    // In the order previous, credits, debits, current, which ShowBalances relies on. Each name
    // becomes its label's object name, and Print hands it to the report as a variable name, so a
    // rename here has to be made in the report too.
    const char *names[4];
};

// The row order (cash, cards, cheques, total) must stay that of the rows array in ShowBalances,
// which fills the labels by position and not by name.
const TPanelRow kPanelRows[] = {
    {QStringLiteral("نقدى"),
     QStringLiteral("Cash"),
     {"CashPrevBalance", "CashSumCredits", "CashSumDebits", "CurrCash"}},
    {QStringLiteral("كروت إئتمان"),
     QStringLiteral("Credit Card"),
     {"CardsPrevBalance", "CreditsSumCredits", "CreditsSumDebits", "CurrCredits"}},
    {QStringLiteral("شيكات"),
     QStringLiteral("Checks"),
     {"ChecksPrevBalance", "ChecksSumCredits", "ChecksSumDebits", "CurrChecks"}},
    {QStringLiteral("إجمالى"), QStringLiteral("Total"), {"PrevBalance", "SumCredits", "SumDebits", "CurrTotal"}},
};

QString TypeWithoutKeyText()
{
    return LangText(QStringLiteral("لا يمكن إلغاء هذا النوع من السندات من هذه الشاشة."),
                    QStringLiteral("This type of voucher cannot be cancelled from this form."));
}

QString NotDeletedText()
{
    return LangText(QStringLiteral("لم يتم إلغاء السند."), QStringLiteral("The voucher was not cancelled."));
}

} // namespace

// The window keeps a reference to member, so member has to outlive it; the two books passed in by
// ShowBook are static objects. m_vouchers and m_source are references too, to the pointers
// KeepDataSet and KeepSource hand out. m_vouchers is declared before m_source and so is
// initialised first, which the source needs because it is made from the data set.
TCashBook::TCashBook(const TCashBookMember &member, QWidget *parent)
    : TListWindow(parent),
      m_member(member),
      m_vouchers(KeepDataSet()),
      m_source(KeepSource(m_vouchers.get()))
{
    setObjectName(member.formName);
    m_fx = new Tx11Form(this);
    // A member without captions of its own, such as the rent book, shows its header text as the
    // window caption.
    m_fx->SetCaption_a(member.captionA.isEmpty() ? member.headerA : member.captionA);
    m_fx->SetCaption_e(member.captionE.isEmpty() ? member.headerE : member.captionE);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("Menu"));
    BuildControls();
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // Vouchers saved in another window show when the book comes back to the front.
    m_fx->OnActivate = [this](QObject *) {
        // m_day stays 0 until FormOpen sets it to today. An activation that comes earlier must not
        // query, as there is no day to read yet.
        if (m_day != 0)
            LoadDay();
    };
    // Attached only after BuildControls, because AfterScroll writes to the buttons and labels
    // created there.
    m_vouchers->AfterScroll = [this](TDataSet &) { AfterScroll(); };
    ListRows(*m_vouchers);
    m_fx->Loaded();
}

void TCashBook::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", m_member.headerA, m_member.headerE);
    // The last member of an entry names the pointer that receives the button. Only three buttons
    // need one: the users menu opens under m_userButton, and AfterScroll enables or disables the
    // other two.
    QList<TToolButton> buttons{
        {"btnUser",
         QStringLiteral("الموظف"),
         QStringLiteral("User"),
         [this] { PopUpUsers(); },
         QKeySequence(Qt::CTRL | Qt::Key_U),
         {},
         {},
         &m_userButton},
        {"btnDelete",
         QStringLiteral("إلغاء"),
         QStringLiteral("Delete"),
         [this] { DeleteVoucher(); },
         QKeySequence(Qt::CTRL | Qt::Key_Delete),
         {},
         {},
         &m_deleteButton},
        {"btnPrint",
         QStringLiteral("طباعة"),
         QStringLiteral("Print"),
         [this] { Print(); },
         QKeySequence(Qt::CTRL | Qt::Key_P),
         {},
         {},
         &m_printButton},
        {"btnDate", QStringLiteral("التاريخ"), QStringLiteral("Date"), [this] { PickDay(); },
         QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"btnPrior", QStringLiteral("السابق"), QStringLiteral("Prior"), [this] { SetDay(BookDayStep(m_day, -1)); },
         QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
        {"btnNext", QStringLiteral("التالي"), QStringLiteral("Next"), [this] { SetDay(BookDayStep(m_day, 1)); },
         QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
    };
    // The lambda refers to the element inside m_member.newVouchers, not to a copy, so it stays
    // valid after the loop as long as that list is not changed while the window lives.
    for (const TBookNewVoucher &entry : m_member.newVouchers)
        buttons.append({entry.button, entry.arabic, entry.english, [this, &entry] { NewVoucher(entry); }});
    buttons.append({"btnPrintVoucher", QStringLiteral("طباعة السند"), QStringLiteral("Print Voucher"),
                    [this] { PrintVoucher(); }, QKeySequence(Qt::CTRL | Qt::Key_V)});
    buttons.append({"btnClose", QStringLiteral("خروج"), QStringLiteral("Close"), [this] { CloseMasterForm(this); },
                    QKeySequence(Qt::Key_Escape)});
    QWidget *toolBar = NewToolBar(this, buttons);
    QWidget *dayLine = NewDayLine(this, m_dateName, m_selectedUser);
    // Matches the starting filter, m_userId = 0, which selects every user.
    ShowCodeName(m_selectedUser, AllUsersText());
    BuildGrid();
    auto *rowLine = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(rowLine);
    rowLayout->setContentsMargins(6, 2, 6, 2);
    // The current row's user, the one who issued the voucher (not the one logged in), named as
    // the User button names a book's user.
    auto *userLabel = NewBiControl<Tx11Label>(rowLine, "LUserName", QStringLiteral("الموظف :"),
                                              QStringLiteral("User :"));
    m_userName = new Tx11Label(rowLine);
    m_userName->setObjectName(QStringLiteral("DBUserName"));
    m_userName->setMinimumWidth(160);
    m_remarks = new Tx11Label(rowLine);
    m_remarks->setObjectName(QStringLiteral("DBRemarks"));
    m_remarks->setMinimumWidth(400);
    rowLayout->addWidget(userLabel);
    rowLayout->addWidget(m_userName);
    rowLayout->addWidget(m_remarks, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addWidget(dayLine);
    layout->addWidget(m_g, 1);
    layout->addWidget(rowLine);
    layout->addWidget(BuildBalancePanel());
    resize(1000, 640);
}

QWidget *TCashBook::BuildBalancePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PBalances"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 4, 8, 6);
    const QStringList headsA = {
        QStringLiteral("رصيد سابق"),   QStringLiteral("+"), QStringLiteral("إيراد اليوم"),   QStringLiteral("-"),
        QStringLiteral("منصرف اليوم"), QStringLiteral("="), QStringLiteral("الرصيد الحالي ")};
    const QStringList headsE = {
        QStringLiteral("Previous Balance"), QStringLiteral("+"), QStringLiteral("Current Credit"), QStringLiteral("-"),
        QStringLiteral("Current Debit"),    QStringLiteral("="), QStringLiteral("Current Balance")};
    // Column 0 is left for the row titles, so the seven heads fill columns 1 to 7: the worded
    // heads land in the odd columns and the signs +, - and = in the even ones.
    for (int column = 0; column < headsA.size(); ++column) {
        auto *head = new Tx11Label(panel);
        head->setObjectName(QStringLiteral("LHead%1").arg(column));
        head->SetCaption_a(headsA[column]);
        head->SetCaption_e(headsE[column]);
        grid->addWidget(head, 0, column + 1, Qt::AlignCenter);
    }
    int row = 1;
    for (const TPanelRow &line : kPanelRows) {
        auto *title = new Tx11Label(panel);
        title->setObjectName(QStringLiteral("LRow%1").arg(row));
        title->SetCaption_a(line.arabic);
        title->SetCaption_e(line.english);
        grid->addWidget(title, row, 0);
        for (int i = 0; i < 4; ++i) {
            auto *value = new Tx11Label(panel);
            value->setObjectName(QLatin1String(line.names[i]));
            value->setMinimumWidth(110);
            value->SetAlignment(taCenter);
            // Appended row by row, four to a row, so the figure i of the zero-based row r is
            // m_figures[4 * r + i].
            m_figures.append(value);
            // 1 + 2 * i puts the four values in columns 1, 3, 5 and 7, under the worded heads, and
            // leaves the columns of the signs empty.
            grid->addWidget(value, row, 1 + 2 * i, Qt::AlignCenter);
        }
        ++row;
    }
    // Column 8 holds nothing and takes up the spare width, which keeps the figures together when
    // the window is widened.
    grid->setColumnStretch(8, 1);
    return panel;
}

void TCashBook::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    // A column names one field for each language. Where the data has no translated pair, both
    // names are the same field. An entry that gives no width gets 90.
    struct TColumn
    {
        const char *fieldA;
        const char *fieldE;
        QString arabic;
        QString english;
        int width = 90;
    };
    const TColumn columns[] = {
        {"Voucher_date", "Voucher_date", QStringLiteral("التاريخ"), QStringLiteral("Date")},
        {"VoucherTypeNameA", "VoucherTypeNameE", QStringLiteral("نوع السند"), QStringLiteral("Type"), 170},
        {"Voucher_id", "Voucher_id", QStringLiteral("رقم السند"), QStringLiteral("No.")},
        {"Unit_id", "Unit_id", QStringLiteral("رقم الغرفة"), QStringLiteral("Unit ID")},
        {"tenantNamea", "tenantNameE", QStringLiteral("اسم المستأجر"), QStringLiteral("Tenant Name"), 200},
        {"PayNameA", "PayNameE", QStringLiteral("الدفع"), QStringLiteral("Payment")},
        {"Credits", "Credits", QStringLiteral("وارد"), QStringLiteral("Credits")},
        {"Debits", "Debits", QStringLiteral("منصرف"), QStringLiteral("Debits")},
    };
    for (const TColumn &c : columns) {
        TxGridColumn *column = m_g->AddColumn(QLatin1String(c.fieldA), c.arabic, c.english);
        column->SetFieldName_e(QLatin1String(c.fieldE));
        column->SetReadOnly(true);
        column->SetWidth(c.width);
    }
    m_g->SetDataSource(m_source.get());
}

// The day is set before the first load, and from then on m_day is no longer 0, which also switches
// on the reload in OnActivate.
void TCashBook::FormOpen()
{
    RunMasterOpening(this, {m_vouchers.get()}, [this] {
        m_day = TodayDateInt();
        LoadDay();
    });
}

void TCashBook::SetDay(int day)
{
    m_day = day;
    LoadDay();
}

// A userId of 0 removes the filter, and the caption is then ignored in favour of the book's own
// text for all users. The choice stays in force when the day changes, since SetDay leaves m_userId
// alone.
void TCashBook::ChooseUser(int userId, const QString &caption)
{
    m_userId = userId;
    ShowCodeName(m_selectedUser, userId == 0 ? AllUsersText() : caption);
    LoadDay();
}

QString TCashBook::AllUsersText() const
{
    return LangText(m_member.allUsersA, m_member.allUsersE);
}

void TCashBook::LoadDay()
{
    // An EAbort ends the load without a message, while other standard exceptions are shown here.
    // Callers such as the toolbar and menu handlers therefore need no handling of their own.
    try {
        // Reading the day again keeps the row the user was on.
        QVariantList current;
        if (m_vouchers->Active() && !m_vouchers->IsEmpty())
            current = {m_vouchers->FieldByName(QStringLiteral("Voucher_type"))->AsInteger(),
                       m_vouchers->FieldByName(QStringLiteral("Voucher_id"))->AsInteger()};
        // Comes after the type and number have been read, because the current row is gone once the
        // data set is closed. Both are needed to find the row again: the server calls for
        // cancelling also identify a voucher by type and number together.
        m_vouchers->Close();
        OpenClientDataSet(m_vouchers, m_member.dayProvider, CashBookDaySql(m_member, m_day, m_userId));
        SetDayRowTexts(*m_vouchers, QStringLiteral("Voucher_date"));
        if (!current.isEmpty() && m_vouchers->Active())
            m_vouchers->Locate(QStringLiteral("Voucher_type;Voucher_id"), current);
        ShowBalances();
        // Called directly so that the buttons and labels fit the new result without depending on a
        // scroll event, for instance when the day has no vouchers.
        AfterScroll();
        ShowDayName(m_dateName, m_day);
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ShowError(ErrorText(error));
    }
}

// Fills the sixteen labels by counting i through rows and figures in the order BuildBalancePanel
// appended them. The debits of the cards row, for example, are row 1, figure 2, and go to
// m_figures[6]. The balances are asked for with the same day and user as the list, so both
// describe the same selection.
void TCashBook::ShowBalances()
{
    const TBookBalances balances = ReadBookBalances(m_member, *MethodAdminClient, m_day, m_userId);
    const TBookFigures rows[] = {balances.cash, balances.cards, balances.cheques, balances.total()};
    int i = 0;
    for (const TBookFigures &row : rows) {
        for (const Money &value : {row.previous, row.credits, row.debits, row.current()})
            ShowCodeName(m_figures[i++], VoucherBalanceText(value));
    }
}

void TCashBook::AfterScroll()
{
    // Tested first in each expression below, so no field is read from a closed or empty data set.
    // Without a row both buttons are disabled and both labels are emptied. A row already cancelled
    // can still be printed, but its Delete button is off.
    const bool hasRow = m_vouchers->Active() && !m_vouchers->IsEmpty();
    m_deleteButton->setEnabled(hasRow && !m_vouchers->FieldByName(QStringLiteral("Deleted"))->AsBoolean());
    m_printButton->setEnabled(hasRow);
    ShowCodeName(m_userName, hasRow ? m_vouchers->FieldByName(QStringLiteral("User_name"))->AsString() : QString());
    ShowCodeName(m_remarks, hasRow ? m_vouchers->FieldByName(QStringLiteral("Remarks"))->AsString() : QString());
}

void TCashBook::NewVoucher(const TBookNewVoucher &entry)
{
    // The voucher window opens only if this check returns normally. The right is the one of the
    // window to be opened, not that of the cash book.
    CheckMasterRight(QLatin1String(entry.addKey), QStringLiteral("Add"));
    entry.open(0);
}

void TCashBook::PickDay()
{
    // The picker starts from today, not from the day on display. If it returns false the book
    // keeps its day and nothing is read.
    int day = TodayDateInt();
    if (PickDate(day, false))
        SetDay(day);
}

void TCashBook::BuildUsersMenu()
{
    // Clearing also deletes the actions the menu owns, and their connections go with them, so
    // repeated rebuilding does not add up handlers.
    m_menu->clear();
    QAction *all = m_menu->addAction(AllUsersText());
    // Every item carries its user number as data, and 0 here is the value ChooseUser and the
    // queries take as no filter.
    all->setData(0);
    m_menu->addSeparator();
    QString sql;
    ProviderSql(QStringLiteral("SecUser"), CashBookUsersSql(), sql);
    std::unique_ptr<TClientDataSet> users;
    OpenClientDataSet(users, m_member.usersProvider, sql);
    // If the users cannot be opened, the menu still offers the item for all users. The data set is
    // local and is released on return, since the menu holds its own names and numbers.
    if (users && users->Active()) {
        for (users->First(); !users->Eof(); users->Next()) {
            QAction *item = m_menu->addAction(users->FieldByName(QStringLiteral("User_name"))->AsString());
            item->setData(users->FieldByName(QStringLiteral("User_id"))->AsInteger());
        }
    }
    for (QAction *action : m_menu->actions()) {
        if (action->isSeparator())
            continue;
        // The lambda may keep the bare action pointer, because the action is the sender and the
        // connection ends when it is deleted.
        connect(action, &QAction::triggered, this,
                [this, action] { ChooseUser(action->data().toInt(), action->text()); });
    }
}

void TCashBook::PopUpUsers()
{
    // Rebuilt on every click, so the menu reflects the users the server has at that moment. popup
    // returns at once, and the choice arrives later through the triggered connections.
    BuildUsersMenu();
    m_menu->popup(m_userButton->mapToGlobal(QPoint(0, m_userButton->height())));
}

void TCashBook::DeleteVoucher()
{
    if (!m_vouchers->Active() || m_vouchers->IsEmpty())
        return;
    // Transfer vouchers of either kind are turned away here, before any right is checked or
    // question asked.
    if (m_vouchers->FieldByName(QStringLiteral("Is_Transfer"))->AsBoolean()
        || m_vouchers->FieldByName(QStringLiteral("Is_insTransfer"))->AsBoolean()) {
        ShowError(TransferVoucherText());
        return;
    }
    const int type = m_vouchers->FieldByName(QStringLiteral("Voucher_type"))->AsInteger();
    const int id = m_vouchers->FieldByName(QStringLiteral("Voucher_id"))->AsInteger();
    // The entry is needed because its type decides which screen's Delete right applies. A type the
    // book has no entry for stops here with a message.
    const TBookVoucherType *entry = BookVoucherType(m_member, type);
    if (!entry) {
        ShowError(TypeWithoutKeyText());
        return;
    }
    CheckMasterRight(VoucherCancelScreenKey(entry->type), QStringLiteral("Delete"));
    const QString typeName =
        m_vouchers->FieldByName(LangText(QStringLiteral("VoucherTypeNameA"), QStringLiteral("VoucherTypeNameE")))
            ->AsString();
    if (!Sure(BookDeleteQuestion(typeName, id), false))
        return;
    // The server can refuse in two ways. An exception brings its own text, which is shown in the
    // user's language, while a plain false brings none and gets the general message. Either way
    // the method returns without reloading.
    bool deleted = false;
    try {
        deleted = m_member.insurance ? MethodAdminClient->DeleteInsuranceVoucher(type, id)
                                     : MethodAdminClient->DeleteVoucher(type, id);
    } catch (const std::exception &refusal) {
        ShowError(LangErrorText(ErrorText(refusal)));
        return;
    }
    if (!deleted) {
        ShowError(NotDeletedText());
        return;
    }
    // The day's query does not leave out cancelled vouchers, so the row stays in the list, now
    // marked as deleted, and the balances are read again with it.
    LoadDay();
}

void TCashBook::PrintVoucher()
{
    if (!m_vouchers->Active() || m_vouchers->IsEmpty())
        return;
    const TBookVoucherType *entry = BookVoucherType(
        m_member, m_vouchers->FieldByName(QStringLiteral("Voucher_type"))->AsInteger());
    if (!entry)
        return;
    auto value = [this](const char *name) { return m_vouchers->FieldByName(QLatin1String(name))->AsInteger(); };
    // Every reprint function takes lease, tenant, unit and voucher number in this order. All four
    // are ints, so the compiler would not notice two of them swapped.
    entry->reprint(value("Lease_ID"), value("Tenant_id"), value("Unit_id"), value("Voucher_id"));
}

void TCashBook::Print()
{
    if (!m_vouchers->Active())
        return;
    TReportVariables variables = {{QStringLiteral("SelectedUser"), m_selectedUser->Caption()},
                                  {QStringLiteral("DateName"), m_dateName->Caption().trimmed()}};
    // Passes the figures as the labels show them, so the printed balances are those on the screen
    // and are not asked for again.
    for (const Tx11Label *figure : std::as_const(m_figures))
        variables.append({figure->objectName(), figure->Caption()});
    PrintMasterList(*m_vouchers, m_member.report, variables, this);
}

namespace {

void ShowBook(const TCashBookMember &member)
{
    // Relies on the constructor giving the window formName as its object name. The return comes
    // before ShowMasterForm, so a second request for an open book creates nothing.
    if (IsFormOpen(member.formName))
        return;
    ShowMasterForm(member.screenKey, [&member] { return new TCashBook(member); });
}

} // namespace

void ShowCashBook()
{
    ShowBook(RentCashBook());
}

void ShowCashInsuranceBook()
{
    ShowBook(InsuranceCashBook());
}
