/*
 * Answers the accounting calls a client makes: balances and day totals of the rent and insurance
 * books, tenant and lease balances, voucher cancelling, unit status and cash transfers between
 * users. The methods are thin. Each starts a call on the private object d, directly or through the
 * method it forwards to, and most then hand d's connection to a free function of the books code
 * that does the work. The voucher figures differ only in the voucher set, the date test and the
 * user test they pass to VoucherSum. RegisterBooksMethods publishes the methods by name, each with
 * the right a caller must hold.
 */
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Voucher_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "server/Method_Admin_p.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/books/Cash_Transfers.h"
#include "server/books/Lease_Guard.h"
#include "server/books/Lease_Recompute.h"
#include "server/books/Voucher_Deletion.h"
#include "server/books/Voucher_Postings.h"
#include "server/books/Voucher_Sums.h"
#include "server/security/Server_Session.h"
#include "server/storage/Session_Connection.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>
#include <optional>

using method_admin::LogLine;

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: accounting
// ---------------------------------------------------------------------------------------------

Money TMethodAdmin::CashAmountUser(int UserID, int ADate)
{
    // Comes before the first use of d->sql(), here and in the methods below, so that the call is
    // started before its connection is used.
    d->beginCall();
    // OnOrBefore makes this a running balance that includes the vouchers of ADate itself. The user
    // test is EqualIfSet here but Equal in the cheque and card versions, so the tests are not
    // interchangeable when UserID may be unset.
    return VoucherSum(d->sql(), kRentCash, TDateTest::OnOrBefore, ADate, TUserTest::EqualIfSet, UserID).balance();
}

// Keeps the date and user tests of CashAmountUser and changes only the voucher set, so the rent
// and insurance balances for one user and day cover the same period.
Money TMethodAdmin::CashInsuranceAmountUser(int UserID, int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCash, TDateTest::OnOrBefore, ADate, TUserTest::EqualIfSet, UserID).balance();
}

// Takes the date first and the user second, the reverse of CashAmountUser. Both are plain int, so
// swapped arguments compile without a warning and give the balance of the wrong user and day.
Money TMethodAdmin::CheckAmount(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCheque, TDateTest::OnOrBefore, ADate, TUserTest::Equal, vUser_ID).balance();
}

Money TMethodAdmin::CreditCardAmount(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCard, TDateTest::OnOrBefore, ADate, TUserTest::Equal, vUser_ID).balance();
}

// The opening balance of a day: Before leaves out the day itself. For 10 March a voucher of 9
// March counts and one of 10 March does not; CurrentCashAmountCreditDebit for the same ADate
// supplies that missing day. The 0 only fills the user argument, as the test is All.
Money TMethodAdmin::PreviousCashAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCash, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

// Asks for Equal, not EqualIfSet, so a caller who wants the balance of all users calls
// PreviousCashAmount and does not pass 0 here.
Money TMethodAdmin::PreviousCashAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCash, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

Money TMethodAdmin::PreviousCheckAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCheque, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

Money TMethodAdmin::PreviousCheckAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCheque, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

Money TMethodAdmin::PreviousCreditCardAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCard, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

Money TMethodAdmin::PreviousCreditCardAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCard, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

// From here the opening balances repeat for the insurance sets. The date and user tests match
// those of the rent versions; a change to a test on one side has to be made on the other too, or
// the two books stop being comparable.
Money TMethodAdmin::PreviousCashInsuranceAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCash, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

Money TMethodAdmin::PreviousCashInsuranceAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCash, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

Money TMethodAdmin::PreviousCheckInsuranceAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCheque, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

Money TMethodAdmin::PreviousCheckInsuranceAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCheque, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

Money TMethodAdmin::PreviousCreditCardInsuranceAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCard, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

Money TMethodAdmin::PreviousCreditCardInsuranceAmountUser(int ADate, int vUser_ID)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCard, TDateTest::Before, ADate, TUserTest::Equal, vUser_ID).balance();
}

namespace {

// Splits one day's sum into its two sides for the Current...CreditDebit methods. Both sides come
// from a single VoucherSum call, so they describe the same set of vouchers. C and D are
// overwritten, not added to, and keep their old values if the sum throws.
void DayTotals(TDbConnection &db, const TVoucherSet &set, int day, TUserTest test, int user, Money &C, Money &D)
{
    // On is fixed here, so no caller can widen the period by mistake; only the voucher set and the
    // user test vary.
    const TVoucherTotals totals = VoucherSum(db, set, TDateTest::On, day, test, user);
    C = totals.credits;
    D = totals.debits;
}

} // namespace

// Gives the movement of the day as two separate figures where the Previous... methods give one
// balance. Before and On do not overlap: a voucher dated ADate is counted here and left out of
// PreviousCashAmount, so the two can be combined without counting it twice.
void TMethodAdmin::CurrentCashAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCash, ADate, TUserTest::All, 0, C, D);
}

void TMethodAdmin::CurrentCashAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCash, ADate, TUserTest::Equal, vUser_ID, C, D);
}

void TMethodAdmin::CurrentCheckAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCheque, ADate, TUserTest::All, 0, C, D);
}

void TMethodAdmin::CurrentCheckAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCheque, ADate, TUserTest::Equal, vUser_ID, C, D);
}

void TMethodAdmin::CurrentCreditCardAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCard, ADate, TUserTest::All, 0, C, D);
}

void TMethodAdmin::CurrentCreditCardAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kRentCard, ADate, TUserTest::Equal, vUser_ID, C, D);
}

void TMethodAdmin::CurrentCashInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCash, ADate, TUserTest::All, 0, C, D);
}

void TMethodAdmin::CurrentCashInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCash, ADate, TUserTest::Equal, vUser_ID, C, D);
}

void TMethodAdmin::CurrentCheckInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCheque, ADate, TUserTest::All, 0, C, D);
}

void TMethodAdmin::CurrentCheckInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCheque, ADate, TUserTest::Equal, vUser_ID, C, D);
}

void TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCard, ADate, TUserTest::All, 0, C, D);
}

// The capital S in "USer" is also in the name this method is registered under, which is what
// clients call. Correcting the spelling there would break them.
void TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebitUSer(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCard, ADate, TUserTest::Equal, vUser_ID, C, D);
}

// Sums what the other users booked on that single day: with users 3, 5 and 7 and vUser_ID 5, the
// vouchers of 3 and 7 count. The user comes first and the date second, unlike in CheckAmount.
Money TMethodAdmin::DayCashAmountForOthers(int vUser_ID, int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCash, TDateTest::On, ADate, TUserTest::Other, vUser_ID).balance();
}

Money TMethodAdmin::DayCashInsuranceAmountForOthers(int vUser_ID, int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCash, TDateTest::On, ADate, TUserTest::Other, vUser_ID).balance();
}

// Takes the latest balance from the cash ledger instead of summing vouchers, which is why it needs
// neither a date nor a user.
Money TMethodAdmin::CashAmount()
{
    d->beginCall();
    return LatestCashLedgerBalance(d->sql());
}

Money TMethodAdmin::UntilDayCashAmount(int UserID, int ADate)
{
    // No beginCall here, because CashAmountUser makes it; adding one would start the call twice.
    // The same holds for UntilDayCashInsuranceAmount.
    return CashAmountUser(UserID, ADate);
}

Money TMethodAdmin::UntilDayCashInsuranceAmount(int UserID, int ADate)
{
    return CashInsuranceAmountUser(UserID, ADate);
}

// The tenant number arrives as Money and only its whole part is used, so 12.00 becomes tenant 12.
// Year and month have to be given together or both left at 0.
Money TMethodAdmin::TenantBalance(Money Tenant_id, qint16 Year_id, qint16 Month_id)
{
    d->beginCall();
    // True when exactly one of the two is zero. A year with month 0 compares false with true and
    // is refused; 0 with 0, or a year with a month, compares equal and goes on.
    if ((Year_id == 0) != (Month_id == 0)) {
        // The refusal is told only by the error text: the zero returned below looks the same as a
        // tenant who owes nothing, so a caller has to look at the message as well.
        d->errorMsg = TenantPeriodText();
        LogLine(d->errorMsg);
        return Money();
    }
    // The leading :: picks the free function of the books code. Without it the name would find
    // this member, which takes no connection, and the call would not compile. The other forwarding
    // methods below use it for the same reason.
    return ::TenantBalance(d->sql(), int(Tenant_id.wholePart()), Year_id, Month_id);
}

QString TMethodAdmin::LeaseBalanceStr(Money Lease_ID)
{
    d->beginCall();
    // A lease number of zero means no lease: the answer is an empty text, not the text of a zero
    // balance, and neither the tax rates nor the books are read.
    if (Lease_ID == Money())
        return QString();
    // The rates are read first because the lease balance is worked out with them; the insurance
    // balance below takes none.
    const TTaxRates rates = SessionTaxRates(d->db());
    return BalanceText(LeaseBalance(d->sql(), int(Lease_ID.wholePart()), rates));
}

QString TMethodAdmin::LeaseInsBalanceStr(Money Lease_ID)
{
    d->beginCall();
    if (Lease_ID == Money())
        return QString();
    return BalanceText(LeaseInsuranceBalance(d->sql(), int(Lease_ID.wholePart())));
}

// Fills eight figures and returns their overall total, all from one LeaseTotals result, so the
// parts and the total belong to the same reading of the lease.
Money TMethodAdmin::GetLease_TenantCtotals(int iLease_id, Money &insCredits, Money &insDebits, Money &Credits,
                                           Money &Debits, Money &TotalLease, Money &TotalDamage, Money &TotalMaint,
                                           Money &TotalServices)
{
    d->beginCall();
    const TTaxRates rates = SessionTaxRates(d->db());
    const TLeaseTotals totals = LeaseTotals(d->sql(), iLease_id, rates);
    // All eight targets have the same type, so a mixed-up pair would compile unnoticed. The
    // insurance sides come first, then the rent sides; TotalLease is the rent with its taxes
    // already included, so taxes must not be added to it again.
    insCredits = totals.insuranceCredits;
    insDebits = totals.insuranceDebits;
    Credits = totals.rentCredits;
    Debits = totals.rentDebits;
    TotalLease = totals.rentWithTaxes;
    TotalDamage = totals.damages;
    TotalMaint = totals.maintenance;
    TotalServices = totals.services;
    return totals.total();
}

// Answers from the number remembered in d and makes no query of its own, so it tells nothing about
// the newest voucher other sessions saved.
int TMethodAdmin::GetCurrentPvoucherID()
{
    d->beginCall();
    return d->currentVoucherId;
}

// Posts the given amounts directly to the tenant's ledger. The result is true whenever the posting
// returns, so a failure shows only as an exception. PostToTenantLedger takes the date before the
// tenant, the reverse of the order here, and both are int there.
bool TMethodAdmin::UpdateTenantLedger(Money Tenant_id, int Trans_date, Money Debits, Money Credits)
{
    d->beginCall();
    PostToTenantLedger(d->sql(), Trans_date, int(Tenant_id.wholePart()), Debits, Credits);
    return true;
}

// Voucher_type has to stay the first parameter: the right for this method is decided from the
// first value of the client's parameter list, before the method runs. Moving it would check the
// right against the voucher number.
bool TMethodAdmin::DeleteVoucher(int Voucher_type, int Voucher_id)
{
    d->beginCall();
    return ::DeleteVoucher(d->sql(), Voucher_type, Voucher_id);
}

// Shares its right check with DeleteVoucher, so the same rule about the first parameter applies.
bool TMethodAdmin::DeleteInsuranceVoucher(int Voucher_type, int Voucher_id)
{
    d->beginCall();
    return ::DeleteInsuranceVoucher(d->sql(), Voucher_type, Voucher_id);
}

void TMethodAdmin::UpdateLease_TenantCRedits(int iLease_id)
{
    d->beginCall();
    // The rates come from the session and are not sent by the client, so the update uses the same
    // source of rates as LeaseBalanceStr and GetLease_TenantCtotals.
    const TTaxRates rates = SessionTaxRates(d->db());
    ::UpdateLease_TenantCRedits(d->sql(), iLease_id, rates);
}

bool TMethodAdmin::CheckUnitStatus(int D_in, int D_out, const QString &UnitID, int TransLeaseID)
{
    d->beginCall();
    return ::CheckUnitStatus(d->sql(), D_in, D_out, UnitID, TransLeaseID);
}

bool TMethodAdmin::ChangeUnitStatus(const QString &UnitID, qint16 UnitStatus)
{
    d->beginCall();
    return ::ChangeUnitStatus(d->sql(), UnitID, UnitStatus);
}

bool TMethodAdmin::EndUnitLease(const QString &UnitID, int TransLeaseID)
{
    d->beginCall();
    return ::EndUnitLease(d->sql(), UnitID, TransLeaseID);
}

namespace {

// The transfer is recorded as the session user's, whoever the client names; its two vouchers
// are the giver's and the receiver's.
int SaveTransfer(TDbConnection &db, bool insurance, int from, int to, Money amount, int date, int time, int userId,
                 const QString &remarks, int &drawId, int &depositId)
{
    // Filled by position, with giver and receiver, then date and time, as neighbouring ints: a
    // changed order in the structure would swap them silently. The client's userId is only the
    // fallback of SessionUserOr. The remarks arrive encoded and are decoded here, so they must not
    // be decoded again further on.
    const TCashTransferRequest request{
        insurance, from, to, amount, date, time, SessionUserOr(userId), DecodeFreeText(remarks)};
    // The voucher numbers are handed out only after the save has returned; if it throws, drawId
    // and depositId keep what the caller had in them.
    const TCashTransferNumbers numbers = SaveCashTransfer(db, request);
    // For 50 moved from user 3 to user 7, the draw voucher is the one of user 3 and the deposit
    // voucher the one of user 7. They reach the client as Voucher_ID_From and Voucher_ID_To.
    drawId = numbers.drawVoucherId;
    depositId = numbers.depositVoucherId;
    // This is the number of the transfer, not of a voucher, and the one the delete methods below
    // expect.
    return numbers.transferId;
}

} // namespace

int TMethodAdmin::SaveCashTransfer(int User_ID_From, int User_ID_To, Money Amount, int Transfer_date, int Transfer_time,
                                   int User_id, const QString &Remarks, int &Voucher_ID_From, int &Voucher_ID_To)
{
    d->beginCall();
    // The false selects the rent cash; the insurance version passes true and is otherwise the
    // same. Going through SaveTransfer keeps the user rule and the decoding of remarks in one
    // place for both.
    return SaveTransfer(d->sql(), false, User_ID_From, User_ID_To, Amount, Transfer_date, Transfer_time, User_id,
                        Remarks, Voucher_ID_From, Voucher_ID_To);
}

int TMethodAdmin::SaveCashInsuranceTransfer(int User_ID_From, int User_ID_To, Money Amount, int Transfer_date,
                                            int Transfer_time, int User_id, const QString &Remarks,
                                            int &Voucher_ID_From, int &Voucher_ID_To)
{
    d->beginCall();
    return SaveTransfer(d->sql(), true, User_ID_From, User_ID_To, Amount, Transfer_date, Transfer_time, User_id,
                        Remarks, Voucher_ID_From, Voucher_ID_To);
}

// The flag passed on must match the one the transfer was saved with: false here, as in
// SaveCashTransfer, and true in the insurance version. The transfer number alone does not say
// which kind is meant.
bool TMethodAdmin::DeleteCashTransfer(int Transfer_id)
{
    d->beginCall();
    ::DeleteCashTransfer(d->sql(), false, Transfer_id);
    // Reached only when the deletion did not throw, so the client never gets false from this
    // method; a failure comes to it as an error.
    return true;
}

bool TMethodAdmin::DeleteCashInsuranceTransfer(int Transfer_id)
{
    d->beginCall();
    ::DeleteCashTransfer(d->sql(), true, Transfer_id);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The published methods
// ---------------------------------------------------------------------------------------------

namespace {

// Cancelling a voucher asks "Delete" on the key of its type (the cash books' check); a type the
// books do not cancel needs an administrator (CanEditPerm).
TMethodRight VoucherCancelMethodRight()
{
    // The right cannot be a fixed one, as it depends on the voucher type in each call. Decided
    // therefore takes a function that is run with the call's parameters, plus a text that
    // describes the rule.
    return TMethodRight::Decided(
        LogDetail(QStringLiteral("Delete on the voucher type's key (CanEditPerm for a type without one)")),
        [](const QJsonArray &params, const TServerSessionState &) {
            // The parameters are still raw JSON here. A list starting with 4 asks for the right of
            // type 4; an empty list, or a first value that is a text such as "4", gives -1 instead
            // of the usual default 0, so a missing type is not mistaken for type 0.
            return VoucherCancelRight(params.at(0).toInt(-1));
        });
}

} // namespace

// Publishes the methods to clients. The quoted names are what clients send, so a method can be
// renamed in the class, but not its quoted name without changing the clients too.
void method_admin::RegisterBooksMethods(TRpcClassBinder<TMethodAdmin> &methods)
{
    using namespace published;
    // Each registration returns the binder, which lets the whole list be one chain. The methods
    // that only report figures ask for a login; voucher cancelling, ledger posting, unit changes
    // and transfers name further rights. A method added to the class cannot be called by clients
    // through this list until it has an entry here.
    methods.registerMethod(QStringLiteral("CashAmountUser"), &TMethodAdmin::CashAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("CashInsuranceAmountUser"), &TMethodAdmin::CashInsuranceAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("CheckAmount"), &TMethodAdmin::CheckAmount, LoggedIn())
        .registerMethod(QStringLiteral("CreditCardAmount"), &TMethodAdmin::CreditCardAmount, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCashAmount"), &TMethodAdmin::PreviousCashAmount, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCashAmountUser"), &TMethodAdmin::PreviousCashAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCheckAmount"), &TMethodAdmin::PreviousCheckAmount, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCheckAmountUser"), &TMethodAdmin::PreviousCheckAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCreditCardAmount"), &TMethodAdmin::PreviousCreditCardAmount, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCreditCardAmountUser"), &TMethodAdmin::PreviousCreditCardAmountUser,
                        LoggedIn())
        .registerMethod(QStringLiteral("PreviousCashInsuranceAmount"), &TMethodAdmin::PreviousCashInsuranceAmount,
                        LoggedIn())
        .registerMethod(QStringLiteral("PreviousCashInsuranceAmountUser"),
                        &TMethodAdmin::PreviousCashInsuranceAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCheckInsuranceAmount"), &TMethodAdmin::PreviousCheckInsuranceAmount,
                        LoggedIn())
        .registerMethod(QStringLiteral("PreviousCheckInsuranceAmountUser"),
                        &TMethodAdmin::PreviousCheckInsuranceAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCreditCardInsuranceAmount"),
                        &TMethodAdmin::PreviousCreditCardInsuranceAmount, LoggedIn())
        .registerMethod(QStringLiteral("PreviousCreditCardInsuranceAmountUser"),
                        &TMethodAdmin::PreviousCreditCardInsuranceAmountUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCashAmountCreditDebit"), &TMethodAdmin::CurrentCashAmountCreditDebit,
                        LoggedIn())
        .registerMethod(QStringLiteral("CurrentCashAmountCreditDebitUser"),
                        &TMethodAdmin::CurrentCashAmountCreditDebitUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCheckAmountCreditDebit"), &TMethodAdmin::CurrentCheckAmountCreditDebit,
                        LoggedIn())
        .registerMethod(QStringLiteral("CurrentCheckAmountCreditDebitUser"),
                        &TMethodAdmin::CurrentCheckAmountCreditDebitUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCreditCardAmountCreditDebit"),
                        &TMethodAdmin::CurrentCreditCardAmountCreditDebit, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCreditCardAmountCreditDebitUser"),
                        &TMethodAdmin::CurrentCreditCardAmountCreditDebitUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCashInsuranceAmountCreditDebit"),
                        &TMethodAdmin::CurrentCashInsuranceAmountCreditDebit, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCashInsuranceAmountCreditDebitUser"),
                        &TMethodAdmin::CurrentCashInsuranceAmountCreditDebitUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCheckInsuranceAmountCreditDebit"),
                        &TMethodAdmin::CurrentCheckInsuranceAmountCreditDebit, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCheckInsuranceAmountCreditDebitUser"),
                        &TMethodAdmin::CurrentCheckInsuranceAmountCreditDebitUser, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCreditCardInsuranceAmountCreditDebit"),
                        &TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebit, LoggedIn())
        .registerMethod(QStringLiteral("CurrentCreditCardInsuranceAmountCreditDebitUSer"),
                        &TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebitUSer, LoggedIn())
        .registerMethod(QStringLiteral("DayCashAmountForOthers"), &TMethodAdmin::DayCashAmountForOthers, LoggedIn())
        .registerMethod(QStringLiteral("DayCashInsuranceAmountForOthers"),
                        &TMethodAdmin::DayCashInsuranceAmountForOthers, LoggedIn())
        .registerMethod(QStringLiteral("CashAmount"), &TMethodAdmin::CashAmount, LoggedIn())
        .registerMethod(QStringLiteral("UntilDayCashAmount"), &TMethodAdmin::UntilDayCashAmount, LoggedIn())
        .registerMethod(QStringLiteral("UntilDayCashInsuranceAmount"), &TMethodAdmin::UntilDayCashInsuranceAmount,
                        LoggedIn())
        .registerMethod(QStringLiteral("TenantBalance"), &TMethodAdmin::TenantBalance, LoggedIn())
        .registerMethod(QStringLiteral("LeaseBalanceStr"), &TMethodAdmin::LeaseBalanceStr, LoggedIn())
        .registerMethod(QStringLiteral("LeaseInsBalanceStr"), &TMethodAdmin::LeaseInsBalanceStr, LoggedIn())
        .registerMethod(QStringLiteral("GetLease_TenantCtotals"), &TMethodAdmin::GetLease_TenantCtotals, LoggedIn())
        .registerMethod(QStringLiteral("GetCurrentPvoucherID"), &TMethodAdmin::GetCurrentPvoucherID, LoggedIn())
        .registerMethod(QStringLiteral("UpdateTenantLedger"), &TMethodAdmin::UpdateTenantLedger,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DeleteVoucher"), &TMethodAdmin::DeleteVoucher,
                        Needs(VoucherCancelMethodRight()))
        .registerMethod(QStringLiteral("DeleteInsuranceVoucher"), &TMethodAdmin::DeleteInsuranceVoucher,
                        Needs(VoucherCancelMethodRight()))
        .registerMethod(QStringLiteral("UpdateLease_TenantCRedits"), &TMethodAdmin::UpdateLease_TenantCRedits,
                        LoggedIn())
        .registerMethod(QStringLiteral("CheckUnitStatus"), &TMethodAdmin::CheckUnitStatus, LoggedIn())
        .registerMethod(QStringLiteral("ChangeUnitStatus"), &TMethodAdmin::ChangeUnitStatus,
                        Needs(Screen("Lease_Details", "Add") | Screen("Lease_Details", "Edit")))
        .registerMethod(QStringLiteral("EndUnitLease"), &TMethodAdmin::EndUnitLease,
                        Needs(Screen("Leases_List", "Edit") | Screen("Lease_Details", "Edit")))
        .registerMethod(QStringLiteral("SaveCashTransfer"), &TMethodAdmin::SaveCashTransfer,
                        Needs(Screen("New_Cash_Transfer", "Add") & Screen("New_Cash_Transfer", "Open")))
        .registerMethod(
            QStringLiteral("SaveCashInsuranceTransfer"), &TMethodAdmin::SaveCashInsuranceTransfer,
            Needs(Screen("Cash_Insurance_Transfer", "Delete") & Screen("New_Cash_Insurance_Transfer", "Open")))
        .registerMethod(QStringLiteral("DeleteCashTransfer"), &TMethodAdmin::DeleteCashTransfer,
                        Needs(Screen("Cash_Transfer", "Delete")))
        .registerMethod(QStringLiteral("DeleteCashInsuranceTransfer"), &TMethodAdmin::DeleteCashInsuranceTransfer,
                        Needs(Screen("Cash_Insurance_Transfer", "Delete")));
}
