/*
 * Moves money between two users' boxes as a pair of vouchers, a debit and a credit of the same
 * amount, tied together by a transfer row holding their numbers. Saving checks the request, locks
 * the numbering and the transfer table, builds both vouchers, locks what they move and writes them
 * before the row. Cancelling takes the same first locks, then finds the vouchers through the row.
 * Both paths commit last, so an exception before that leaves nothing half done.
 */
#include "server/books/Cash_Transfers.h"

#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "server/books/Calendar_Dates.h"
#include "core/Voucher_Texts.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "server/books/Voucher_Checks.h"
#include "server/books/Voucher_Deletion.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

struct TransferKind
{
    const char *table;
    int drawType;
    int depositType;
};

TransferKind KindOf(bool insurance)
{
    return insurance ? TransferKind{"CashInsuranceTransfer", 8, 7} : TransferKind{"CashTransfer", 4, 3};
}

// Saving and cancelling both take these keys, so they wait for each other on the same table; the
// last key's id keeps rent and insurance tables apart.
QList<TAccountKey> TransferKeys(bool insurance)
{
    const TransferKind kind = KindOf(insurance);
    return VoucherNumberKeys({kind.drawType, kind.depositType}) + QList<TAccountKey>{{akTransfer, insurance ? 1 : 0}};
}

QString InvalidUserText()
{
    return SvrText(TSvrText::InValidFromUserOrToUser);
}

void Validate(const TCashTransferRequest &request)
{
    if (request.userFrom <= 0 || request.userTo <= 0)
        throw Exception(InvalidUserText());
    if (request.userFrom == request.userTo)
        throw Exception(SvrText(TSvrText::CanntTransferCashToTheSame));
    if (request.amount <= Money())
        throw Exception(CashVoucherAmountText());
}

// A user of the transfer pickers: a row of secUsers under a group (Parent_id above 0); a group,
// a missing user and the numbers 0 and below, which the boxes read as all users, are not.
void RequireUsers(TDbConnection &db, const TCashTransferRequest &request)
{
    for (const int user : {request.userFrom, request.userTo}) {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id = ? AND Parent_id > 0"), {user})
                .toInt()
            == 0)
            throw Exception(InvalidUserText());
    }
}

QString UserName(TDbConnection &db, int userId)
{
    return db.scalar(QStringLiteral("SELECT User_name FROM secUsers WHERE User_id = ?"), {userId}).toString();
}

// Leaves the amount to the caller, which puts it in debits or credits. For 500 from user 3 to user
// 7 in the rent boxes, the draw is type 4, user 3, debits 500, and the deposit is type 3, user 7,
// credits 500.
TVoucherFacts TransferVoucher(const TCashTransferRequest &request, int type, int user)
{
    TVoucherFacts voucher;
    voucher.type = type;
    voucher.date = request.date;
    voucher.time = request.time;
    voucher.userId = user;
    voucher.isTransfer = true;
    return voucher;
}

// Writes the voucher with its postings, after its box was checked.
void WriteTransferVoucher(TDbConnection &db, TVoucherFacts &voucher, const QString &remarks)
{
    voucher.id = NextVoucherNumber(db, voucher.type);
    CheckVoucherRow(db, voucher);
    CheckFutureCashBalance(db, std::nullopt, voucher);
    InsertVoucher(db, voucher, remarks);
    PostVoucher(db, voucher, 1);
}

QString TransferNotFoundText(int transferId)
{
    return SvrText(TSvrText::TransferNumberNotFound).replace(u'@', QString::number(transferId));
}

QString TransferCancelledText(int transferId)
{
    return SvrText(TSvrText::TransferNumberIsCancelledAlready).replace(u'@', QString::number(transferId));
}

} // namespace

TCashTransferNumbers SaveCashTransfer(TDbConnection &db, const TCashTransferRequest &given)
{
    Validate(given);
    const TransferKind kind = KindOf(given.insurance);
    RequireTextsFit(db, QLatin1String(kind.table), {{QStringLiteral("Remarks"), given.remarks}});
    // A copy, since a zero date or time is filled in once here and then shared by both vouchers
    // and the row.
    TCashTransferRequest request = given;
    if (request.date == 0)
        request.date = DateToDateInt(QDateTime::currentDateTime());
    RequireCalendarDate("Transfer_date", request.date);
    if (request.time == 0)
        request.time = TimeToTimeInt(QTime::currentTime());
    TDbTransaction transaction(db);
    LockAccounts(db, TransferKeys(request.insurance));
    RequireUsers(db, request);
    TCashTransferNumbers numbers;
    // MAX is NULL on an empty table and reads as 0, so the first transfer is 1. Cancelled rows
    // stay in the table and keep their numbers taken. The lock above keeps another save from
    // computing the same number.
    numbers.transferId = db.scalar(QStringLiteral("SELECT MAX(Transfer_id) FROM ") + QLatin1String(kind.table)).toInt()
        + 1;
    TVoucherFacts draw = TransferVoucher(request, kind.drawType, request.userFrom);
    draw.debits = request.amount;
    TVoucherFacts deposit = TransferVoucher(request, kind.depositType, request.userTo);
    deposit.credits = request.amount;
    // Both vouchers' keys go in one call because LockAccounts sorts only within a call; locking
    // voucher by voucher could make two opposite transfers wait for each other.
    LockAccounts(db, VoucherAccountKeys(std::nullopt, draw) + VoucherAccountKeys(std::nullopt, deposit));
    WriteTransferVoucher(db, draw, QStringLiteral("تحويل إلى المستخدم ") + UserName(db, request.userTo));
    WriteTransferVoucher(db, deposit, QStringLiteral("تحويل من المستخدم ") + UserName(db, request.userFrom));
    numbers.drawVoucherId = draw.id;
    numbers.depositVoucherId = deposit.id;
    // Written last because it stores both voucher numbers. User_id is the recorder, while the
    // vouchers carry the box owners.
    db.exec(QStringLiteral("INSERT INTO ") + QLatin1String(kind.table)
                + QStringLiteral(" (Transfer_id, Transfer_date, Transfer_time, User_id, User_ID_From, User_ID_To, "
                                 "Amount, Voucher_ID_From, Voucher_ID_To, Remarks, Deleted) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            {numbers.transferId, request.date, request.time, request.userId, request.userFrom, request.userTo,
             db.dialect().moneyParam(request.amount), draw.id, deposit.id, request.remarks});
    transaction.commit();
    return numbers;
}

void DeleteCashTransfer(TDbConnection &db, bool insurance, int transferId)
{
    const TransferKind kind = KindOf(insurance);
    TDbTransaction transaction(db);
    LockAccounts(db, TransferKeys(insurance));
    QSqlQuery row = db.exec(QStringLiteral("SELECT Voucher_ID_From, Voucher_ID_To, Deleted FROM ")
                                + QLatin1String(kind.table) + QStringLiteral(" WHERE Transfer_id = ?"),
                            {transferId});
    if (!row.next())
        throw Exception(TransferNotFoundText(transferId));
    if (row.value(2).toInt() != 0)
        throw Exception(TransferCancelledText(transferId));
    // Column 1 is the receiver's voucher, so the deposit is handled first, the reverse of the
    // order used in saving.
    const QList<QPair<int, int>> vouchers = {{kind.depositType, row.value(1).toInt()},
                                             {kind.drawType, row.value(0).toInt()}};
    // Both vouchers are read before either is cancelled: their stored values give the keys to
    // lock, and a missing one stops the cancellation before anything changes.
    QList<TVoucherFacts> found;
    QList<TAccountKey> keys;
    for (const auto &[type, id] : vouchers) {
        const std::optional<TVoucherFacts> voucher = ReadVoucher(db, type, id);
        if (!voucher)
            throw Exception(VoucherNotFoundText(id));
        found.append(*voucher);
        keys += VoucherAccountKeys(voucher, std::nullopt);
    }
    LockAccounts(db, keys);
    for (const TVoucherFacts &voucher : std::as_const(found))
        CancelVoucher(db, voucher);
    // Flagging keeps the row, and a repeated cancellation then stops at the Deleted test above.
    db.exec(QStringLiteral("UPDATE ") + QLatin1String(kind.table)
                + QStringLiteral(" SET Deleted = 1 WHERE Transfer_id = ?"),
            {transferId});
    transaction.commit();
}
