// What the server accepts as a voucher row, over the real wire as an administrator (rights are
// not the question): every type with a valid amount, 0, a negative amount, the wrong side and
// both sides; the cheque and card details; the lease and tenant; the insurance held; the fixed
// number, type and user; amounts at and past what the database keeps exactly. A refused row
// names its reason and the books do not move; its valid neighbour is saved, and after every
// step the ledgers equal their recomputation.

#include "BooksWireFixture.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Provider.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcValue.h"
#include "server/security/Server_Session.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Texts the cases expect back, word for word, capitals and blanks included. An empty QString
// stands for "saved" instead, so none of these may be empty.
const QString kAmount = U("Incorrect amount of money.");
const QString kAdjustAmount = U("Please enter debits or credits correctly but not both of them.");
const QString kNoLease = U("Invoice number must be specified.");
const QString kCardNo = U("Check / Card No");
const QString kBank = U("YOu must enter Bank name ");
const QString kCheckDate = U("Please Enter Check date");
const QString kNothingHeld = U("Sorry, This customer has no insurance credits.");
const QString kKeys = U("A saved voucher keeps its number, its type and the user who issued it.");
// The tail of a longer text, without the amount that comes before it, so one constant serves
// vouchers, transfers, ledger postings and a lease's rent alike.
const QString kTooLarge = U("is larger than 99,999,999,999.9999, the largest amount the database keeps exactly.");

// inCredits is the side the amount belongs on, not the side it was sent on: a type 4 row with 100
// in Credits is expected to be refused with WrongSide(4, false), which names Debits.
QString WrongSide(int type, bool inCredits)
{
    return U("A voucher of type (%1) carries its amount in %2").arg(type).arg(inCredits ? U("Credits") : U("Debits"));
}

// Expected when a collection is changed, moved or cancelled. The lease named is the one the money
// would leave: moving a collection from lease 2 to lease 3 is refused for lease 2.
QString RefundedMore(int lease)
{
    return U("More insurance of lease number (%1) was refunded than this change would leave collected").arg(lease);
}

// The filter that Modify takes for one saved voucher. Each type has its own numbering, so the
// number alone could match vouchers of several types; both columns are needed.
QString VoucherKey(int type, int id)
{
    return U("Voucher_type = %1 AND Voucher_id = %2").arg(type).arg(id);
}

// The remote provider, with one text of the delta replaced on its way to the server: an amount
// the client's own fields would have rounded before sending.
class TPatchedDeltaProvider : public IDataProvider
{
public:
    // Keeps a reference to the connection and builds its own TRemoteProvider on it, so the
    // connection must outlive this object. The from and to texts are raw JSON bytes; giving them
    // their quotation marks ties the match to a whole value, not to part of a longer number.
    TPatchedDeltaProvider(TRpcConnection &connection, QByteArray from, QByteArray to)
        : m_connection(connection),
          m_remote(connection, U("TMethodAdmin")),
          m_from(std::move(from)),
          m_to(std::move(to))
    {}

    // Reading is passed on unchanged, so the client builds its row from the same fields as with
    // the ordinary provider and only the way back differs.
    TDataPacket GetRecords(const QString &providerName) override { return m_remote.GetRecords(providerName); }

    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override
    {
        // The compact form has no blanks or line breaks, which makes the byte search for m_from
        // independent of layout.
        QByteArray json = QJsonDocument(TRpcValue<TDelta>::toJson(delta).toObject()).toJson(QJsonDocument::Compact);
        // Guards the test itself: if the client wrote the amount in another form, the replacement
        // would do nothing and an ordinary delta would be sent in its place.
        EXPECT_TRUE(json.contains(m_from)) << json.toStdString();
        json.replace(m_from, m_to);
        // The method is called with plain JSON rather than through m_remote, whose ApplyUpdates
        // takes a typed delta and would have no place for the patched text. The first element of
        // the reply is the apply result, read back with the fields of the original delta.
        const QJsonArray result = m_connection.call(
            U("TMethodAdmin.AS_ApplyUpdates"),
            QJsonArray{providerName, QJsonDocument::fromJson(json).object(), maxErrors});
        return TApplyResult::FromJsonObject(result.at(0).toObject(), delta.Fields);
    }

private:
    TRpcConnection &m_connection;
    TRemoteProvider m_remote;
    QByteArray m_from;
    QByteArray m_to;
};

using VoucherChecksTest = BooksWireTest;

// The voucher of the type with its amount on the given sides, of user 1, on the lease and
// tenant its dialog gives it.
QVariantMap Row(int type, const QVariant &debits, const QVariant &credits)
{
    // A cheque draw (9) must be paid by cheque (1) and a card draw (10) by card (2), so that a row
    // made here is refused only for the amount under test. The other types are in cash (0).
    const int payMethod = type == 9 ? 1 : type == 10 ? 2 : 0;
    // Types 0, 1, 2, 5 and 6 get tenant 1 and lease 1, the rest get 0 for both, which means none.
    const bool ofLease = type <= 2 || type == 5 || type == 6;
    return VoucherValues(type, kDay, payMethod, 1, debits, credits, ofLease ? 1 : 0, ofLease ? 1 : 0);
}

// Takes the base row by value, so one cheque or card row can serve many cases without a change
// leaking into the next. QVariantMap keys are case-sensitive: a key must be spelled as in the base
// row to replace its value instead of adding a second entry.
QVariantMap With(QVariantMap values, const QVariantMap &changes)
{
    // insert overwrites a key already there, and a null QVariant is stored as a value, not as a
    // removal, which is how a case sends an empty column.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// Each step gives Expect a label, a call that returns the refusal text (empty when saved) and the
// text wanted. The refusals together fix the order of the server's checks: a negative amount on
// either side is reported first, then the wrong side, then a zero amount where zero is not
// allowed.
TEST_P(VoucherChecksTest, EachTypeTakesItsAmountOnItsOwnSide)
{
    enum Side { Credits, Debits, Either };
    // Only types 3 and 7 accept 0. Type 2 is the only one that may use either side, but one at a
    // time.
    const struct
    {
        int type;
        Side side;
        bool zeroAllowed;
    } types[] = {
        {0, Credits, false}, {1, Debits, false},  {2, Either, false},  {3, Credits, true},
        {4, Debits, false},  {5, Credits, false}, {6, Debits, false},  {7, Credits, true},
        {8, Debits, false},  {9, Debits, false},  {10, Debits, false},
    };
    for (const auto &t : types) {
        // Either counts as Credits here, so the shared steps put a type 2 amount in Credits; its
        // Debits are covered by a separate step below.
        const bool credits = t.side != Debits;
        // Puts the value on the type's own side and 0 on the other: amount(100) is Credits 100 for
        // type 0 and Debits 100 for type 1.
        const auto amount = [&](int value) { return credits ? Row(t.type, 0, value) : Row(t.type, value, 0); };
        // Type 2 has one text for both kinds of mistake, so its amountError and sideError are the
        // same; for the other types they differ, and the steps can tell which check refused the
        // row.
        const QString amountError = t.side == Either ? kAdjustAmount : kAmount;
        const QString sideError = t.side == Either ? kAdjustAmount : WrongSide(t.type, credits);
        const QString type = U("type %1: ").arg(t.type);
        Expect(
            type + U("a valid amount"), [&] { return Save(amount(100)); }, QString());
        Expect(
            type + U("0"), [&] { return Save(amount(0)); }, t.zeroAllowed ? QString() : amountError);
        Expect(
            type + U("a negative amount"), [&] { return Save(amount(-100)); }, amountError);
        // The own side holds a valid 100, so only the -5 can be refused. The text wanted is the
        // amount's and not the side's, although the -5 stands on the wrong side.
        Expect(
            type + U("a negative amount on the other side"),
            [&] { return Save(credits ? Row(t.type, -5, 100) : Row(t.type, 100, -5)); }, amountError);
        if (t.side == Either) {
            Expect(
                type + U("Debits only"), [&] { return Save(Row(t.type, 100, 0)); }, QString());
            Expect(
                type + U("nothing on either side"), [&] { return Save(Row(t.type, 0, 0)); }, amountError);
        } else {
            // The own side is 0 here, which most of these types refuse as well; expecting
            // sideError shows that the side is looked at before the zero. For types 3 and 7, where
            // 0 is allowed, the side is the only mistake.
            Expect(
                type + U("the wrong side"), [&] { return Save(credits ? Row(t.type, 100, 0) : Row(t.type, 0, 100)); },
                sideError);
        }
        // A full amount on the right side does not excuse one on the other: for type 0 Debits 100
        // and Credits 50 are refused, and so are the same figures for type 1.
        Expect(
            type + U("both sides"), [&] { return Save(Row(t.type, 100, 50)); }, sideError);
    }
    // The amount is a valid one, leaving the type as the reason. Both a number past the last type
    // and one below the first are tried.
    Expect(
        U("type 77"), [&] { return Save(Row(77, 0, 100)); }, U("Voucher type (77) does not exist."));
    Expect(
        U("type -1"), [&] { return Save(Row(-1, 0, 100)); }, U("Voucher type (-1) does not exist."));
}

TEST_P(VoucherChecksTest, PayMethodsCarryTheirDetails)
{
    // Both base rows are complete and are saved as they stand. Each "without" case takes away one
    // detail, so the text that comes back can belong to that detail alone.
    const QVariantMap cheque = VoucherValues(0, kDay, 1, 1, 0, 100, 1, 1);
    const QVariantMap card = VoucherValues(0, kDay, 2, 1, 0, 100, 1, 1);
    // A detail counts as absent in several forms: two blanks, an empty string, a null and, for the
    // date, 0. The rule is tried on collections, outlays, insurance collections and insurance
    // refunds, while the draws of types 9 and 10 are tied to one pay method.
    const struct
    {
        const char *what;
        QVariantMap values;
        QString error;
    } cases[] = {
        {"a collection by cheque", cheque, QString()},
        {"without the cheque number", With(cheque, {{U("Check_id"), U("  ")}}), kCardNo},
        {"without the bank", With(cheque, {{U("Check_bank"), QVariant()}}), kBank},
        {"without the maturity date", With(cheque, {{U("Check_date"), 0}}), kCheckDate},
        {"a collection by card", card, QString()},
        {"by card without the number", With(card, {{U("Check_id"), QString()}}), kCardNo},
        {"an outlay by cheque without the bank",
         With(VoucherValues(1, kDay, 1, 1, 100, 0, 1, 1), {{U("Check_bank"), QString()}}), kBank},
        {"an insurance collection by cheque without the number",
         With(VoucherValues(5, kDay, 1, 1, 0, 100, 1, 1), {{U("Check_id"), QString()}}), kCardNo},
        {"an insurance refund by cheque without the date",
         With(VoucherValues(6, kDay, 1, 1, 100, 0, 1, 1), {{U("Check_date"), 0}}), kCheckDate},
        {"a cash deposit needs no cheque details", VoucherValues(3, kDay, 0, 1, 0, 100), QString()},
        {"a cheque draw in cash", VoucherValues(9, kDay, 0, 1, 100, 0),
         U("A cheque draw is paid by cheque (pay method 1).")},
        {"a card draw by cheque", VoucherValues(10, kDay, 1, 1, 100, 0),
         U("A credit card draw is paid by card (pay method 2).")},
        {"pay method 5", With(cheque, {{U("Pay_method"), 5}}), U("Pay method (5) does not exist.")},
    };
    for (const auto &c : cases)
        Expect(
            U(c.what), [&] { return Save(c.values); }, c.error);
}

TEST_P(VoucherChecksTest, LeaseVouchersNameALeaseAndItsTenant)
{
    // The last two arguments of VoucherValues are the tenant and then the lease, 0 or left out for
    // none. Types 0, 2, 5 and 6 are refused here without a valid lease; an outlay (1) may name
    // neither, but a tenant it does name must exist.
    const struct
    {
        const char *what;
        QVariantMap values;
        QString error;
    } cases[] = {
        {"a collection without a lease", VoucherValues(0, kDay, 0, 1, 0, 100, 1, 0), kNoLease},
        {"a collection for a lease that does not exist", VoucherValues(0, kDay, 0, 1, 0, 100, 1, 99),
         U("Lease number (99) does not exist.")},
        {"a collection for another tenant's lease", VoucherValues(0, kDay, 0, 1, 0, 100, 2, 1),
         U("The voucher's tenant is not the tenant of lease number (1).")},
        {"a collection for the tenant's own lease", VoucherValues(0, kDay, 0, 1, 0, 100, 2, 2), QString()},
        {"an insurance collection for a lease that does not exist", VoucherValues(5, kDay, 0, 1, 0, 100, 9, 99),
         U("Lease number (99) does not exist.")},
        {"an adjustment without a lease", VoucherValues(2, kDay, 0, 1, 0, 100, 1, 0), kNoLease},
        {"an insurance refund without a lease", VoucherValues(6, kDay, 0, 1, 100, 0, 1, 0), kNoLease},
        {"an outlay without lease or tenant", VoucherValues(1, kDay, 0, 1, 100, 0), QString()},
        {"an outlay for a tenant that does not exist", VoucherValues(1, kDay, 0, 1, 100, 0, 99, 0),
         U("Tenant number (99) does not exist.")},
        {"a deposit for a tenant that does not exist", VoucherValues(3, kDay, 0, 1, 0, 100, 99, 0),
         U("Tenant number (99) does not exist.")},
    };
    for (const auto &c : cases)
        Expect(
            U(c.what), [&] { return Save(c.values); }, c.error);
    // The refused rows for tenant 99 must not leave a ledger row behind either, since such a row
    // would belong to no tenant.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Tenant_ledger WHERE Tenant_id = 99")).toInt(), 0);
}

// What a lease holds is its collections less its refunds. A refund may not take more; a
// collection may not be lowered, cancelled or moved below what was refunded: the refund is
// cancelled or lowered first.
TEST_P(VoucherChecksTest, RefundsStayWithinTheInsuranceHeld)
{
    // Lease 2 of tenant 2 is used because it starts with nothing held, which the first step relies
    // on; the amounts below then depend only on the vouchers saved here.
    const auto refund = [](int amount) { return VoucherValues(6, kDay, 0, 1, amount, 0, 2, 2); };
    // Brings the three outcomes of a cancellation to the form Expect compares: empty when it was
    // done, a fixed text when the method returned false, and the server's message when it threw.
    const auto cancel = [&](int type, int id) {
        try {
            return m_wire->connection().invoke<bool>("TMethodAdmin.DeleteInsuranceVoucher", type, id)
                ? QString()
                : U("not cancelled");
        } catch (const Exception &refusal) {
            return refusal.message();
        }
    };
    // Filled from the saved rows, because the server gives the numbers and the later steps need
    // them to find these two vouchers again.
    QVariantMap collection, refunded;
    Expect(
        U("a refund with nothing held"), [&] { return Save(refund(10)); }, kNothingHeld);
    Expect(
        U("a collection"), [&] { return Save(VoucherValues(5, kDay, 0, 1, 0, 500, 2, 2), &collection); }, QString());
    const int collectionId = collection.value(U("voucher_id")).toInt();
    Expect(
        U("a refund above the held insurance"), [&] { return Save(refund(501)); },
        U("The refund is more than the insurance held for lease number (2): 500"));
    // From here 500 is collected and 300 refunded, leaving 200 held.
    Expect(
        U("a refund within it"), [&] { return Save(refund(300), &refunded); }, QString());
    const int refundId = refunded.value(U("voucher_id")).toInt();
    const QString refundKey = VoucherKey(6, refundId);
    const QString collectionKey = VoucherKey(5, collectionId);
    // A changed refund is measured without its own old amount: 500 collected less no other refund
    // gives 500, which is the figure the message names, not the 200 left beside the saved 300. So
    // 501 is refused and 500 fits.
    Expect(
        U("the refund raised above the held insurance"),
        [&] {
            return m_wire->Modify(U("Vouchers"), refundKey, {{U("Debits"), 501}});
        },
        U("The refund is more than the insurance held for lease number (2): 500"));
    Expect(
        U("the refund raised to all of it (its own amount left out)"),
        [&] {
            return m_wire->Modify(U("Vouchers"), refundKey, {{U("Debits"), 500}});
        },
        QString());
    // With 500 of 500 refunded the lease holds exactly 0, and the text is the one for nothing held
    // rather than the one that names a remaining sum.
    Expect(
        U("a second refund of what is left: nothing"), [&] { return Save(refund(1)); }, kNothingHeld);
    // Back to 300, so that the collection can next be tried both below the refund and exactly at
    // it.
    Expect(
        U("the refund lowered"),
        [&] {
            return m_wire->Modify(U("Vouchers"), refundKey, {{U("Debits"), 300}});
        },
        QString());
    // 200 collected against 300 refunded would leave the lease at -100.
    Expect(
        U("the collection lowered below the refund"),
        [&] {
            return m_wire->Modify(U("Vouchers"), collectionKey, {{U("Credits"), 200}});
        },
        RefundedMore(2));
    Expect(
        U("the collection moved to another lease"),
        [&] {
            // Tenant and lease change together, so the row is not refused for a tenant who does
            // not match the lease. Lease 2 would be left with 0 collected and 300 refunded.
            return m_wire->Modify(U("Vouchers"), collectionKey, {{U("Lease_ID"), 3}, {U("Tenant_id"), 1}});
        },
        RefundedMore(2));
    Expect(
        U("the collection cancelled"), [&] { return cancel(5, collectionId); }, RefundedMore(2));
    // Equality is allowed: 300 collected and 300 refunded leave 0, not less.
    Expect(
        U("the collection lowered to the refund"),
        [&] {
            return m_wire->Modify(U("Vouchers"), collectionKey, {{U("Credits"), 300}});
        },
        QString());
    // The order matters: the collection's cancellation was refused above while the refund stood,
    // and passes once the refund is gone.
    Expect(
        U("the refund cancelled"), [&] { return cancel(6, refundId); }, QString());
    Expect(
        U("then the collection"), [&] { return cancel(5, collectionId); }, QString());
    // The lease's own running sums must be back at zero too, not only the vouchers cancelled.
    EXPECT_EQ(MoneyOf(U("SELECT InsuranceCredits - InsuranceDebits FROM Lease WHERE Lease_ID = 2")), Money());
}

// A saved voucher keeps its number, type and user; a new one takes the next number of its type
// whatever number it is sent with, so the numbering has no gaps.
TEST_P(VoucherChecksTest, NumbersStayTheServers)
{
    // Rows handed back are read with lower-case names, while changes are sent with the column's
    // own spelling. A wrong key would not fail here: value() would give a null and toInt() 0.
    QVariantMap saved;
    ASSERT_EQ(Save(Row(4, 100, 0), &saved), QString());
    const int id = saved.value(U("voucher_id")).toInt();
    // The change of type also moves the 100 to Credits, where type 3 carries it. The row would be
    // valid as a new voucher, so only the rule on fixed columns can refuse it.
    const struct
    {
        const char *what;
        QVariantMap change;
    } changes[] = {
        {"renumbered", {{U("Voucher_id"), 500000}}},
        {"another type", {{U("Voucher_type"), 3}, {U("Credits"), 100}, {U("Debits"), 0}}},
        {"another user", {{U("User_id"), 2}}},
    };
    for (const auto &c : changes)
        Expect(
            U(c.what), [&] { return m_wire->Modify(U("Vouchers"), VoucherKey(4, id), c.change); }, kKeys);
    // Shows that the refusals above were about the fixed columns and that the voucher itself can
    // still be changed.
    Expect(
        U("its amount"),
        [&] {
            return m_wire->Modify(U("Vouchers"), VoucherKey(4, id), {{U("Debits"), 150}});
        },
        QString());
    QVariantMap proposed;
    Expect(
        U("a new voucher sent with number 500000"),
        [&] {
            return Save(With(Row(4, 10, 0), {{U("Voucher_id"), 500000}}), &proposed);
        },
        QString());
    // The number sent is ignored without a refusal, and the number given is the very next one: the
    // refused changes before it used up none.
    EXPECT_EQ(proposed.value(U("voucher_id")).toInt(), id + 1);
    EXPECT_EQ(Scalar(U("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 4")).toInt(), id + 1);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Vouchers WHERE Voucher_id = 500000")).toInt(), 0);
}

// The largest amount the database keeps exactly is saved and reads back to the last digit on both
// engines; a larger one, or one with a fifth decimal, is refused, never rounded: in a provider's
// apply, in a transfer and in a ledger posting of the client's.
TEST_P(VoucherChecksTest, AmountsPastWhatTheDatabaseKeepsExactlyAreRefused)
{
    // Amounts are kept as text so that no double in the test rounds them first. The limit has 15
    // significant digits, which a double still tells apart; 12345678901234.5678 has 18, more than
    // a double can hold. 99999999999.9999 + 0.0001 is the 100000000000 of the second row.
    const struct
    {
        const char *what;
        const char *amount;
        QString error;
    } deposits[] = {
        {"the largest amount", "99999999999.9999", QString()},
        {"one ten-thousandth more", "100000000000", kTooLarge},
        {"a figure SQLite would round", "12345678901234.5678", kTooLarge},
        {"four decimals", "1.2345", QString()},
    };
    // User 2's box starts empty; the server records a new voucher as its session user's.
    m_wire->connection().invoke("TTestLogin.AsUser", 2);
    for (const auto &d : deposits) {
        QVariantMap row;
        Expect(
            U(d.what), [&] { return Save(VoucherValues(3, kDay, 0, 2, 0, U(d.amount)), &row); }, d.error);
        // Only a saved row has a number to look up. The stored value is compared as Money with the
        // text that was sent, so a loss in the last decimal would show.
        if (d.error.isEmpty()) {
            EXPECT_EQ(MoneyOf(U("SELECT Credits FROM Vouchers WHERE Voucher_type = 3 AND Voucher_id = %1")
                                  .arg(row.value(U("voucher_id")).toInt())),
                      Money::fromString(U(d.amount)));
        }
    }
    // The client's own fields would round a fifth decimal: the delta is changed on its way.
    TPatchedDeltaProvider fifthDecimal(m_wire->connection(), "\"1.2345\"", "\"1.23456\"");
    // Had this deposit been rounded and saved, user 2's box would hold more than the 1.2345
    // checked after the draw below.
    Expect(
        U("a fifth decimal"),
        [&] {
            // A refusal may come back as Insert's return value or be thrown on the way; both end
            // as text for Expect.
            try {
                return m_wire->Insert(U("Vouchers"), VoucherValues(3, kDay, 0, 2, 0, U("1.2345")), nullptr,
                                      &fifthDecimal);
            } catch (const Exception &refusal) {
                return refusal.message();
            }
        },
        U("The amount 1.23456 of Credits has more than four decimals."));
    // The box now holds the largest amount and a little: all of it is drawn and put back.
    Expect(
        U("the largest draw"), [&] { return Save(VoucherValues(4, kDay, 0, 2, U("99999999999.9999"), 0)); }, QString());
    // 99999999999.9999 + 1.2345 were paid in and 99999999999.9999 drawn, which leaves 1.2345 to
    // the last digit.
    EXPECT_EQ(m_wire->connection().invoke<Money>("TMethodAdmin.CashAmountUser", 2, kDay).toString(), U("1.2345"));

    // The numbers of the two vouchers come back through draw and deposit, which the call needs but
    // this test does not use; the outcome is told by whether it throws.
    const auto transfer = [&](const char *amount) {
        int draw = 0, deposit = 0;
        try {
            m_wire->connection().invoke<int>("TMethodAdmin.SaveCashTransfer", 1, 2, Money::fromString(U(amount)), kDay,
                                             900, 1, QString(), rpcOut(draw), rpcOut(deposit));
            return QString();
        } catch (const Exception &refusal) {
            return refusal.message();
        }
    };
    // The refused transfer comes first and 1000.0001 after it, so the same call is shown to accept
    // four decimals within the limit.
    Expect(
        U("a transfer past the limit"), [&] { return transfer("100000000000"); }, kTooLarge);
    Expect(
        U("a transfer"), [&] { return transfer("1000.0001"); }, QString());
    // A refusal is expected as an exception here, so the returned bool is left aside and a normal
    // return counts as accepted.
    const auto post = [&](const char *debits) {
        try {
            m_wire->connection().invoke<bool>("TMethodAdmin.UpdateTenantLedger", Money(1), kDay,
                                              Money::fromString(U(debits)), Money());
            return QString();
        } catch (const Exception &refusal) {
            return refusal.message();
        }
    };
    Expect(
        U("a tenant posting past the limit"), [&] { return post("100000000000"); }, kTooLarge);
    // Every money column a client writes, not only a voucher's.
    Expect(
        U("a lease's rent past the limit"),
        [&] {
            return m_wire->Modify(U("Lease"), U("Lease_ID = 3"), {{U("Rental_Val"), U("100000000000")}});
        },
        kTooLarge);
    // The limit itself is still allowed, as for a voucher: 99999999999.9999 passes where
    // 100000000000 did not.
    Expect(
        U("a lease's rent at the limit"),
        [&] {
            return m_wire->Modify(U("Lease"), U("Lease_ID = 3"), {{U("Rental_Val"), U("99999999999.9999")}});
        },
        QString());
    // A method's amount with a fifth decimal never reaches the method.
    const QString fifth = [&] {
        try {
            m_wire->connection().call(U("TMethodAdmin.TenantBalance"), QJsonArray{U("1.00001"), 0, 0});
            return QString();
        } catch (const Exception &refusal) {
            return refusal.message();
        }
    }();
    // Only a part is looked for, because the message may have more text around the sentence.
    EXPECT_TRUE(fifth.contains(U("The amount 1.00001 has more than four decimals."))) << fifth.toStdString();
}

// The refusals are in the session's language, in the dialogs' own Arabic where they have one.
TEST_P(VoucherChecksTest, RefusalsAreInTheSessionsLanguage)
{
    // Must come before the first insert, since the language is taken from the session when the
    // refusal is made.
    Run([] { SessionState().RightToLeft = true; });
    // Types 0 and 4 have different Arabic texts for a wrong amount, though both give kAmount in
    // English, so both are listed. The blanks at the end of the bank's text are part of what is
    // searched for.
    const struct
    {
        QVariantMap values;
        const char *error;
    } cases[] = {
        {Row(0, 0, 0), "المبلغ المسدد غير صحيح."},
        {Row(4, 0, 0), "المبلغ غير صحيح."},
        {Row(2, 10, 10), "من فضلك أدخل المبلغ المدين أو الدائن بصورة صحيحة وليس الإثنين معاً."},
        {With(VoucherValues(0, kDay, 1, 1, 0, 100, 1, 1), {{U("Check_bank"), QString()}}),
         "اسم البنك غير صحيح من فضلك ادخل اسم البنك   "},
        {VoucherValues(0, kDay, 0, 1, 0, 100, 1, 0), "يجب تحديد رقم عقد الإيجار."},
        {VoucherValues(6, kDay, 0, 1, 10, 0, 2, 2), "عفوا - لا يوجد رصيد تأمينى لهذا النزيل"},
        {Row(77, 0, 1), "نوع السند (77) غير موجود."},
        {VoucherValues(3, kDay, 0, 1, 0, U("100000000000")), "أكبر من 99,999,999,999.9999"},
    };
    for (const auto &c : cases) {
        const QString error = Insert(U("Vouchers"), c.values);
        EXPECT_TRUE(error.contains(U(c.error))) << error.toStdString();
    }
}

// The text with every run of digits as "#", every run of blanks as one space and small letters:
// the document's examples and the server's refusals then compare whatever numbers they name (and
// a column named as the engine spells it).
QString Shape(QString text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.replace(digits, QStringLiteral("#")).replace(blanks, QStringLiteral(" ")).trimmed().toLower();
}

// docs/wire.md's section "Saving a voucher", as one line.
QString SavingAVoucherSection()
{
    QFile file(QStringLiteral(VH_SOURCE_DIR "/docs/wire.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The whole line must equal the heading; a trailing blank or another heading level would not
    // be found, and indexOf would give -1.
    const qsizetype start = lines.indexOf(QStringLiteral("### Saving a voucher"));
    QStringList section;
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].startsWith(u'#'); ++i)
        section.append(lines[i]);
    // Joined by blanks, a quotation that is wrapped over two lines can still be matched once Shape
    // has reduced the runs of blanks.
    return section.join(u' ');
}

// For calls that report a refusal only by throwing. An empty result means the call went through;
// exceptions of other kinds are not caught and fail the test.
QString Refusal(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &refusal) {
        return refusal.message();
    }
    return QString();
}

// Each refusal of a voucher's save (a provider's apply, a cancellation, a transfer) is quoted in
// docs/wire.md's "Saving a voucher", and each text quoted there is one the server gives.
TEST_P(VoucherChecksTest, EachRefusalIsQuotedInTheWireDocument)
{
    // The section is cut out before Shape is applied: afterwards the line breaks are gone and a
    // line that began with a number would begin with "#", like a heading.
    const QString section = Shape(SavingAVoucherSection());
    ASSERT_FALSE(section.isEmpty()) << "docs/wire.md has no section \"Saving a voucher\"";
    TRpcConnection &wire = m_wire->connection();
    // Lets a refusal escape as an exception, so the cases below wrap it in Refusal, while the
    // setup uses the number of the draw it returns.
    const auto transfer = [&](int from, int to, int amount) {
        int draw = 0, deposit = 0;
        wire.invoke<int>("TMethodAdmin.SaveCashTransfer", from, to, Money(amount), kDay, 900, 1, QString(),
                         rpcOut(draw), rpcOut(deposit));
        return draw;
    };
    // Two collections are needed: the first stays valid for the cases that change a live voucher,
    // the second is cancelled so that a change to a cancelled one can be refused.
    QVariantMap saved;
    ASSERT_EQ(Save(VoucherValues(0, kDay, 0, 1, 0, 100, 1, 1), &saved), QString());
    const QString receipt = VoucherKey(0, saved.value(U("voucher_id")).toInt());
    ASSERT_EQ(Save(VoucherValues(0, kDay, 0, 1, 0, 100, 1, 1), &saved), QString());
    const int cancelled = saved.value(U("voucher_id")).toInt();
    ASSERT_TRUE(wire.invoke<bool>("TMethodAdmin.DeleteVoucher", 0, cancelled));
    // Takes 600 of lease 1's insurance for two later cases: a refund of 401 more is above what is
    // left, and collection 1 lowered to 500 falls below what was refunded.
    ASSERT_EQ(Save(VoucherValues(6, kDay, 0, 1, 600, 0, 1, 1)), QString());
    // One transfer that succeeds supplies a type 4 voucher belonging to a pair, which a later case
    // tries to cancel alone.
    const int transferDraw = transfer(1, 2, 10);
    const QVariantMap cheque = VoucherValues(0, kDay, 1, 1, 0, 100, 1, 1);
    // The calls are stored and run later in the order listed, after all of the setup. They refer
    // to the local variables above, which must stay in scope until the loop is done.
    const struct
    {
        const char *what;
        std::function<QString()> refuse;
    } cases[] = {
        {"no amount", [&] { return Save(Row(0, 0, 0)); }},
        {"an adjustment on both sides", [&] { return Save(Row(2, 10, 10)); }},
        {"the wrong side", [&] { return Save(Row(0, 100, 0)); }},
        {"type 77", [&] { return Save(Row(77, 0, 100)); }},
        {"pay method 5",
         [&] {
             return Save(With(cheque, {{U("Pay_method"), 5}}));
         }},
        {"a cheque draw in cash", [&] { return Save(VoucherValues(9, kDay, 0, 1, 100, 0)); }},
        {"a card draw by cheque", [&] { return Save(VoucherValues(10, kDay, 1, 1, 100, 0)); }},
        {"no cheque number",
         [&] {
             return Save(With(cheque, {{U("Check_id"), QString()}}));
         }},
        {"no bank",
         [&] {
             return Save(With(cheque, {{U("Check_bank"), QString()}}));
         }},
        {"no cheque date",
         [&] {
             return Save(With(cheque, {{U("Check_date"), 0}}));
         }},
        {"no lease", [&] { return Save(VoucherValues(0, kDay, 0, 1, 0, 100, 1, 0)); }},
        {"a lease that does not exist", [&] { return Save(VoucherValues(0, kDay, 0, 1, 0, 100, 1, 99)); }},
        {"another tenant's lease", [&] { return Save(VoucherValues(0, kDay, 0, 1, 0, 100, 2, 1)); }},
        {"a tenant that does not exist", [&] { return Save(VoucherValues(1, kDay, 0, 1, 100, 0, 99, 0)); }},
        {"a refund with nothing held", [&] { return Save(VoucherValues(6, kDay, 0, 1, 10, 0, 2, 2)); }},
        {"a refund above what is held", [&] { return Save(VoucherValues(6, kDay, 0, 1, 401, 0, 1, 1)); }},
        {"a collection lowered below its refund",
         [&] {
             return m_wire->Modify(U("Vouchers"), VoucherKey(5, 1), {{U("Credits"), 500}});
         }},
        {"a date in month 13", [&] { return Save(VoucherValues(0, 20251340, 0, 1, 0, 100, 1, 1)); }},
        {"cancelled and changed at once",
         [&] {
             return m_wire->Modify(U("Vouchers"), receipt, {{U("Deleted"), 1}, {U("Credits"), 90}});
         }},
        {"a cancelled voucher changed",
         [&] {
             return m_wire->Modify(U("Vouchers"), VoucherKey(0, cancelled), {{U("Credits"), 90}});
         }},
        {"a voucher renumbered",
         [&] {
             return m_wire->Modify(U("Vouchers"), receipt, {{U("Voucher_id"), 500000}});
         }},
        {"a voucher by client text",
         [&] {
             // Exec reports a refusal by returning false, not by throwing, and the text is fetched
             // with a second call on the same connection. That call must follow directly, before
             // another call can replace the message.
             const QString insert = U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Credits) VALUES (90, 0, 100)");
             return wire.invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(insert))
                 ? QString()
                 : wire.invoke<QString>("TMethodAdmin.ErrorMessage");
         }},
        {"a transfer from a group", [&] { return Refusal([&] { transfer(0, 2, 10); }); }},
        {"a transfer to oneself", [&] { return Refusal([&] { transfer(1, 1, 10); }); }},
        {"a transfer's voucher cancelled alone",
         [&] { return Refusal([&] { wire.invoke<bool>("TMethodAdmin.DeleteVoucher", 4, transferDraw); }); }},
        {"an amount past the largest", [&] { return Save(VoucherValues(3, kDay, 0, 1, 0, U("100000000000"))); }},
        {"a draw past the box", [&] { return Save(VoucherValues(4, kDay, 0, 1, 1000000, 0)); }},
        {"a draw past a later day's box",
         [&] {
             // The first draw, dated five days later, is really saved; the 1500 on the earlier day
             // is then refused because that later day's box could no longer cover it. It stands
             // last, since the 99000 stays drawn. Adding 5 to the number gives a valid date only
             // while the day stays within its month.
             const int later = kDay + 5;
             const QString added = Save(VoucherValues(4, later, 0, 1, 99000, 0));
             return added.isEmpty() ? Save(VoucherValues(4, kDay, 0, 1, 1500, 0)) : added;
         }},
    };
    QStringList refusals;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString refusal = c.refuse();
        // Needed beside the next check: contains() is true for an empty text, so a row that was
        // saved by mistake would pass as quoted.
        EXPECT_FALSE(refusal.isEmpty()) << "saved";
        EXPECT_TRUE(section.contains(Shape(refusal)))
            << "not quoted in \"Saving a voucher\": " << refusal.toStdString();
        refusals.append(Shape(refusal));
    }
    // Works on the shaped section, in which the quotations have already lost their numbers and
    // capitals. Marks are paired from left to right, so an unpaired one in the section would shift
    // each quotation after it.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (auto match = quoted.globalMatch(section); match.hasNext();) {
        const QString quote = match.next().captured(1).trimmed();
        // The reverse direction is looser: a quotation may be just a part of a refusal, whereas
        // above the whole refusal had to appear in the section. A new quotation in the document
        // needs a case above that provokes it.
        EXPECT_TRUE(
            std::any_of(refusals.cbegin(), refusals.cend(), [&](const QString &r) { return r.contains(quote); }))
            << "quoted but given by no refusal above: " << quote.toStdString();
    }
}

// Runs each test above once per engine with the same rows and the same expected texts, so a
// difference between the two databases shows as a failure of one of them.
INSTANTIATE_TEST_SUITE_P(Engines, VoucherChecksTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
