/*
 * Describes the two cash books as data and holds the logic that needs no window. Each book is a
 * TCashBookMember with its query parts, voucher types, toolbar entries and server methods, built
 * once and then shared by reference. CashBookDaySql joins the query parts into the list's query,
 * and ReadBookBalances calls the member's server methods for the figures. Both take the same day
 * and user, with a user of 0 meaning all of them. The remaining functions find a voucher type's
 * entry, word the delete question, step the day and set how row values are displayed.
 */
#include "client/voucher/Cash_Books_Rules.h"

#include "client/MethodAdminClient.h"
#include "client/voucher/Cash_Vouchers.h"
#include "client/voucher/Lease_Vouchers.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_DateInt.h"
#include "core/Voucher_Kinds.h"
#include "data/DataSet.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"

namespace {

// The tail shared by both selects. It closes two parentheses that it does not open: each select
// opens three after FROM and closes one itself, so a change to the nesting has to be made in all
// three texts. The left joins keep a voucher in the list even when it has no matching tenant, user
// or pay method.
const QString kJoins = QStringLiteral(
    " LEFT JOIN [Tenants] ON Vouchers.[Tenant_id] = [Tenants].[Tenant_id]   ) LEFT JOIN secUsers ON Vouchers.User_id = "
    "[secUsers].User_id ) left join [PayMethods] on (Vouchers.[Pay_method] =[PayMethods].[Pay_method])");

TCashBookMember MakeRentBook()
{
    TCashBookMember m;
    m.formName = QStringLiteral("CashBook");
    m.screenKey = QStringLiteral("Cash_Book");
    m.headerA = QStringLiteral("الصندوق العادى");
    m.headerE = QStringLiteral("Cash Book");
    m.select = QStringLiteral(
                   " SELECT   Vouchers.*, VoucherTypes.Name_a AS VoucherTypeNameA,  VoucherTypes.Name_e AS "
                   "VoucherTypeNameE, [Tenants].[Name_a] as tenantNamea ,  [Tenants].[Name_e] as  tenantNameE, "
                   "[secUsers].User_name ,[PayMethods].[Name_a] as PayNameA , [PayMethods].[Name_e] as PayNameE  "
                   "FROM   ((     ( Vouchers LEFT JOIN VoucherTypes ON  Vouchers.Voucher_type = "
                   "VoucherTypes.Voucher_type  ) ")
        + kJoins;
    m.whereWord = QStringLiteral(" Where ");
    m.typesCondition = QStringLiteral("Vouchers.Voucher_type in (") + kRentBookVoucherTypes.sqlList() + u')';
    m.dayProvider = QStringLiteral("Cash_Book");
    m.usersProvider = QStringLiteral("Cash_Book2");
    m.report = QStringLiteral("CashBook");
    m.allUsersA = QStringLiteral("جميع المستخدمين ");
    m.allUsersE = QStringLiteral("All Users");
    // Maps each voucher type to the function that reprints it. The lambdas bring functions that
    // need only the number to the common form of lease, tenant, unit and number. A listed type
    // without an entry here would still show in the book, but DeleteVoucher would refuse it and
    // PrintVoucher would do nothing.
    m.types = {
        {0, PrintVoucherCollect},
        {1, PrintVoucherOutlay},
        {3, [](int, int, int, int no) { PrintCashDeposit(no); }},
        {4, [](int, int, int, int no) { PrintCashDraw(no); }},
        {9, [](int, int, int, int no) { PrintChequeDraw(no); }},
        {10, [](int, int, int, int no) { PrintCreditCardDraw(no); }},
    };
    // The toolbar shows these in this order, between Next and Print Voucher. The fourth value is
    // the key whose Add right is checked before the window opens.
    m.newVouchers = {
        {"btnDraw", QStringLiteral("سحب"), QStringLiteral("Draw"), "Cash_Draw", ShowCashDraw},
        {"btnDeposit", QStringLiteral("إيداع"), QStringLiteral("Deposit"), "Cash_Deposit", ShowCashDeposit},
        {"btnCardDraw", QStringLiteral("سحب إئتمان"), QStringLiteral("Card draw"), "CreditCard_Draw",
         ShowCreditCardDraw},
        {"btnChequeDraw", QStringLiteral("سحب شيك"), QStringLiteral("Cheque draw"), "Cheque_Draw", ShowChequeDraw},
        {"btnExpenses", QStringLiteral("مصروفات"), QStringLiteral("Expenses"), "Cash_Expence_Draw",
         ShowCashExpenseDraw},
    };
    // First the balance before the day, for all users and for one, then the day's sums, again for
    // all and for one. The matching methods of another box have the same form and would compile
    // here too, so the box in the names has to be checked by eye.
    m.cash = {&TMethodAdminClient::PreviousCashAmount, &TMethodAdminClient::PreviousCashAmountUser,
              &TMethodAdminClient::CurrentCashAmountCreditDebit, &TMethodAdminClient::CurrentCashAmountCreditDebitUser};
    m.cheques = {&TMethodAdminClient::PreviousCheckAmount, &TMethodAdminClient::PreviousCheckAmountUser,
                 &TMethodAdminClient::CurrentCheckAmountCreditDebit,
                 &TMethodAdminClient::CurrentCheckAmountCreditDebitUser};
    m.cards = {&TMethodAdminClient::PreviousCreditCardAmount, &TMethodAdminClient::PreviousCreditCardAmountUser,
               &TMethodAdminClient::CurrentCreditCardAmountCreditDebit,
               &TMethodAdminClient::CurrentCreditCardAmountCreditDebitUser};
    return m;
}

TCashBookMember MakeInsuranceBook()
{
    TCashBookMember m;
    m.formName = QStringLiteral("CashInsuranceBook");
    m.screenKey = QStringLiteral("Cash_Insurance_Book");
    m.captionA = QStringLiteral("  يومية صندوق التأمين");
    m.captionE = QStringLiteral("  Cash Insurance Book");
    m.headerA = QStringLiteral("صندوق التأمين");
    m.headerE = QStringLiteral("Cash Insurance book");
    // Unlike the rent book, this one joins VoucherTypes with an inner join, so a voucher whose
    // type has no row there is left out instead of listed without a type name.
    m.select = QStringLiteral(
                   " SELECT   Vouchers.*, VoucherTypes.Name_a AS VoucherTypeNameA,  VoucherTypes.Name_e AS "
                   "VoucherTypeNameE, [Tenants].[Name_a] as tenantNamea ,  [Tenants].[Name_e]  AS  tenantNameE, "
                   "[secUsers].User_name ,[PayMethods].[Name_a] as PayNameA , [PayMethods].[Name_e] as PayNameE  "
                   "FROM  ( (     ( Vouchers inner join VoucherTypes ON  Vouchers.Voucher_type = "
                   "VoucherTypes.Voucher_type  ) ")
        + kJoins;
    // Needs no leading blank, because the text before it ends with the closing parenthesis of
    // kJoins.
    m.whereWord = QStringLiteral("Where ");
    m.typesCondition = QStringLiteral("Vouchers.Voucher_type in (") + kInsuranceVoucherTypes.sqlList()
        + QStringLiteral(") ");
    m.dayProvider = QStringLiteral("Cash_Insurance_Book");
    m.usersProvider = QStringLiteral("Cash_Insurance_Book2");
    m.report = QStringLiteral("CashINSBook");
    // Makes DeleteVoucher call the server's DeleteInsuranceVoucher instead of DeleteVoucher.
    m.insurance = true;
    m.allUsersA = QStringLiteral("جميع المستخدمين");
    m.allUsersE = QStringLiteral("All users");
    m.types = {
        {5,
         [](int lease, int tenant, int unit, int no) {
             // The common reprint form carries no amounts, so two default Money values fill their
             // places and the voucher is identified by its number.
             PrintVoucherInsurCollect(lease, tenant, unit, Money(), Money(), no);
         }},
        {6,
         [](int lease, int tenant, int unit, int no) {
             PrintVoucherInsurOutlay(lease, tenant, unit, Money(), Money(), no);
         }},
        {7, [](int, int, int, int no) { PrintCashInsuranceDeposit(no); }},
        {8, [](int, int, int, int no) { PrintCashInsuranceDraw(no); }},
    };
    m.newVouchers = {
        {"btnDraw", QStringLiteral("سحب"), QStringLiteral("Draw"), "Cash_Insurance_Draw", ShowCashInsuranceDraw},
        {"btnDeposit", QStringLiteral("إيداع"), QStringLiteral("Deposit"), "Cash_Insurance_Deposit",
         ShowCashInsuranceDeposit},
    };
    m.cash = {&TMethodAdminClient::PreviousCashInsuranceAmount, &TMethodAdminClient::PreviousCashInsuranceAmountUser,
              &TMethodAdminClient::CurrentCashInsuranceAmountCreditDebit,
              &TMethodAdminClient::CurrentCashInsuranceAmountCreditDebitUser};
    m.cheques = {&TMethodAdminClient::PreviousCheckInsuranceAmount,
                 &TMethodAdminClient::PreviousCheckInsuranceAmountUser,
                 &TMethodAdminClient::CurrentCheckInsuranceAmountCreditDebit,
                 &TMethodAdminClient::CurrentCheckInsuranceAmountCreditDebitUser};
    m.cards = {&TMethodAdminClient::PreviousCreditCardInsuranceAmount,
               &TMethodAdminClient::PreviousCreditCardInsuranceAmountUser,
               &TMethodAdminClient::CurrentCreditCardInsuranceAmountCreditDebit,
               &TMethodAdminClient::CurrentCreditCardInsuranceAmountCreditDebitUSer};
    return m;
}

// A userId above 0 selects the pair of methods that takes a user; 0 or less selects the pair for
// everyone. The previous balance is a return value, while the day's credits and debits come back
// through the two reference arguments. An exception from the server passes through to the caller.
TBookFigures ReadBox(const TBookBoxMethods &box, TMethodAdminClient &server, int day, int userId)
{
    TBookFigures figures;
    if (userId > 0) {
        figures.previous = (server.*box.previousUser)(day, userId);
        (server.*box.daySumsUser)(day, userId, figures.credits, figures.debits);
    } else {
        figures.previous = (server.*box.previous)(day);
        (server.*box.daySums)(day, figures.credits, figures.debits);
    }
    return figures;
}

} // namespace

const TCashBookMember &RentCashBook()
{
    // Built on the first call and kept for the rest of the run, so open windows and their button
    // handlers can hold references into it. Waiting for the first call also means that the
    // constants it uses from other files are initialised by then.
    static const TCashBookMember member = MakeRentBook();
    return member;
}

const TCashBookMember &InsuranceCashBook()
{
    static const TCashBookMember member = MakeInsuranceBook();
    return member;
}

// The type and date conditions are added in every case, so the text after the where word is never
// empty. A userId of 3 adds Vouchers.User_id=3, while 0 adds nothing. There is no condition on
// Deleted, which is why cancelled vouchers stay visible.
QString CashBookDaySql(const TCashBookMember &member, int day, int userId)
{
    QString where;
    AddWhereCondition(member.typesCondition, where, true);
    AddWhereCondition(QStringLiteral("Vouchers.Voucher_date=") + QString::number(day), where, true);
    if (userId > 0)
        AddWhereCondition(QStringLiteral("Vouchers.User_id=") + QString::number(userId), where, true);
    return member.select + member.whereWord + where;
}

QString CashBookUsersSql()
{
    // Only the condition; BuildUsersMenu passes it through ProviderSql to get the query it runs.
    return QStringLiteral(" where [Parent_id]>0");
}

// Returns a pointer into member.types, valid as long as that list is unchanged, or null for a type
// the book does not handle. Callers have to test for null.
const TBookVoucherType *BookVoucherType(const TCashBookMember &member, int type)
{
    for (const TBookVoucherType &entry : member.types) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

QString BookDeleteQuestion(const QString &typeName, int voucherId)
{
    // The marker is replaced after the text has been put together, and at each place it occurs, so
    // the wording of either language is filled. A type name "Draw" with number 15 gives "Attempt
    // to delete voucher (Draw 15)."
    return BiText(QStringLiteral("سيتم إلغاء السند (@)."), QStringLiteral("Attempt to delete voucher (@)."))
        .replace(u'@', typeName + u' ' + QString::number(voucherId));
}

TBookBalances ReadBookBalances(const TCashBookMember &member, TMethodAdminClient &server, int day, int userId)
{
    TBookBalances balances;
    balances.cash = ReadBox(member.cash, server, day, userId);
    balances.cheques = ReadBox(member.cheques, server, day, userId);
    balances.cards = ReadBox(member.cards, server, day, userId);
    return balances;
}

int BookDayStep(int day, int days)
{
    // Goes through a real date so that month and year ends come out right: one day after 31
    // January is 1 February. A negative count steps back.
    return DateToDateInt(DateIntToDate(day).addDays(days));
}

void SetDayRowTexts(TDataSet &rows, const QString &dateField)
{
    ShowDateIntField(rows.FindField(dateField));
    // Rows without this field are accepted and simply get no text for it. The handler changes only
    // what is displayed, so AsBoolean still gives the stored value that AfterScroll reads. The
    // language is looked up each time the text is asked for, and a voucher that is not cancelled
    // shows an empty text.
    if (TField *deleted = rows.FindField(QStringLiteral("Deleted"))) {
        deleted->OnGetText = [](TField &field, QString &text, bool) {
            text = field.AsBoolean() ? LangText(QStringLiteral("ملغي"), QStringLiteral("Deleted")) : QString();
        };
    }
}
