#include "server/books/Voucher_Postings.h"

#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Voucher_Kinds.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "server/base/Server_Schema.h"
#include "server/books/Calendar_Dates.h"
#include "server/books/Voucher_Checks.h"
#include "server/books/Voucher_Deletion.h"
#include "server/books/Voucher_Sums.h"

#include <QDateTime>
#include <QMap>
#include <QSqlQuery>

#include <algorithm>

namespace {

// A row's values, in the order of the columns it was read or made with (null where it has none).
class RowValues
{
public:
    explicit RowValues(const QStringList &columns) : m_columns(columns), m_values(columns.size()) {}

    QVariant &operator[](qsizetype column) { return m_values[column]; }
    const QVariant &operator[](qsizetype column) const { return m_values[column]; }
    // By the column's name as the list spells it; null for a name that is not there.
    QVariant value(QLatin1StringView column) const
    {
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i] == column)
                return m_values[i];
        }
        return QVariant();
    }
    QVariant value(const char *column) const { return value(QLatin1StringView(column)); }

private:
    QStringList m_columns;
    QVariantList m_values;
};

const QStringList kVoucherColumns = {"Voucher_id", "Voucher_type", "Voucher_date", "Voucher_time", "Lease_ID",
                                     "Tenant_id",  "Pay_method",   "User_id",      "Debits",       "Credits",
                                     "Deleted",    "Is_Transfer",  "Check_id",     "Check_bank",   "Check_date"};
// The places of kVoucherColumns.
enum VoucherColumn {
    vcId,
    vcType,
    vcDate,
    vcTime,
    vcLease,
    vcTenant,
    vcPayMethod,
    vcUser,
    vcDebits,
    vcCredits,
    vcDeleted,
    vcIsTransfer,
    vcCheckId,
    vcCheckBank,
    vcCheckDate
};
const QStringList kLeaseColumns = {"Lease_ID", "Tenant_id", "Trans_Date", "Rental_Total_A_Tax"};

bool Flag(const QVariant &value)
{
    return value.toInt() != 0 || value.toBool();
}

TVoucherFacts VoucherFrom(const RowValues &row)
{
    TVoucherFacts voucher;
    voucher.id = row[vcId].toInt();
    voucher.type = row[vcType].toInt();
    voucher.date = row[vcDate].toInt();
    voucher.time = row[vcTime].toInt();
    voucher.leaseId = row[vcLease].toInt();
    voucher.tenantId = row[vcTenant].toInt();
    voucher.payMethod = row[vcPayMethod].toInt();
    voucher.userId = row[vcUser].toInt();
    voucher.debits = MoneyFromDbValue(row[vcDebits]);
    voucher.credits = MoneyFromDbValue(row[vcCredits]);
    voucher.deleted = Flag(row[vcDeleted]);
    voucher.isTransfer = Flag(row[vcIsTransfer]);
    voucher.checkId = row[vcCheckId].toString();
    voucher.checkBank = row[vcCheckBank].toString();
    voucher.checkDate = row[vcCheckDate].toInt();
    return voucher;
}

// The row of the table with those key values, by the listed columns; nothing when there is none.
std::optional<RowValues> ReadRow(TDbConnection &db, const QString &table, const QStringList &columns,
                                 const QStringList &keys, const QVariantList &keyValues)
{
    QStringList tests;
    for (const QString &key : keys)
        tests.append(key + QStringLiteral(" = ?"));
    std::optional<RowValues> row;
    db.forEachRow(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table
                      + QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" AND ")),
                  keyValues, [&](const QSqlQuery &query) {
                      if (row)
                          return;
                      row.emplace(columns);
                      for (int i = 0; i < columns.size(); ++i)
                          (*row)[i] = query.value(i);
                  });
    return row;
}

bool InPacket(const TApplyRow &row, const QString &field)
{
    return row.Fields().IndexOf(field) >= 0;
}

// The column's field in the packet, -1 when it has none. The packet's names come from the
// catalogue, spelled as these columns are: the same spelling is looked for before any other.
int FieldOfColumn(const TFieldDefs &fields, const QString &column)
{
    for (int i = 0; i < fields.Count(); ++i) {
        if (fields[i].Name == column)
            return i;
    }
    return fields.IndexOf(column);
}

// A delta row before and after its statement: the stored row found by the key values it was
// fetched with (nothing for an insert), and the row as it will be (nothing for a delete): the
// stored values with the new values sent, or for an insert the values sent (0 for columns the
// provider does not carry).
struct RowChange
{
    std::optional<RowValues> before;
    std::optional<RowValues> after;
};

RowChange ReadChange(TApplyRow &row, const QStringList &columns, const QStringList &keys)
{
    RowChange change;
    if (row.UpdateKind() != ukInsert) {
        QVariantList keyValues;
        for (const QString &key : keys)
            keyValues.append(row.OldValue(key));
        change.before = ReadRow(row.Connection(), row.Table(), columns, keys, keyValues);
        if (!change.before)
            return change; // the row's own statement reports the missing row
    }
    if (row.UpdateKind() == ukDelete)
        return change;
    RowValues after = change.before.value_or(RowValues(columns));
    const TDeltaRow &delta = row.Row();
    const bool inserted = row.UpdateKind() == ukInsert;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Found once by its place among the packet's fields (row.Value() would look it up again).
        const int field = FieldOfColumn(row.Fields(), columns[i]);
        const QVariant *sent = field >= 0 ? delta.NewValue(field) : nullptr;
        if (sent)
            after[i] = *sent;
        else if (field >= 0 && inserted)
            after[i] = QVariant(); // an insert that did not send it: nothing
        // else the stored value stays, or nothing for a row that is not stored
    }
    change.after = after;
    return change;
}

std::optional<TVoucherFacts> VoucherOf(const std::optional<RowValues> &row)
{
    if (!row)
        return std::nullopt;
    return VoucherFrom(*row);
}

// ---- Boxes -----------------------------------------------------------------------------------

struct CheckedBox
{
    const TVoucherSet *set;
    bool insurance;
    int user;
    bool operator==(const CheckedBox &other) const { return set == other.set && user == other.user; }
};

std::optional<CheckedBox> CheckedBoxOf(const TVoucherFacts &voucher)
{
    if (voucher.deleted)
        return std::nullopt;
    if (IsCashRentVoucher(voucher.type, voucher.payMethod))
        return CheckedBox{&kRentCash, false, voucher.userId};
    if (voucher.payMethod == 0 && IsInsuranceVoucher(voucher.type))
        return CheckedBox{&kInsuranceCash, true, voucher.userId};
    if (voucher.type == vtChequeDraw && voucher.payMethod == 1)
        return CheckedBox{&kRentCheque, false, voucher.userId};
    if (voucher.type == vtCardDraw && voucher.payMethod == 2)
        return CheckedBox{&kRentCard, false, voucher.userId};
    return std::nullopt;
}

// The box's change: amounts by day.
using DayDeltas = QMap<int, Money>;

// The box's Credits - Debits of every day after the first, in day order (its running balance's
// days: as many as there are days after the first, however long the history).
DayDeltas LaterDays(TDbConnection &db, const CheckedBox &box, int firstDay)
{
    QString sql = QStringLiteral(
        "SELECT Voucher_date, SUM(Net) FROM Cash_box_days WHERE Box_id = ? AND Voucher_date > ?");
    QVariantList values{box.set->box, firstDay};
    if (box.user > 0) {
        sql += QStringLiteral(" AND User_id = ?");
        values.append(box.user);
    }
    DayDeltas days;
    db.forEachRow(
        sql + QStringLiteral(" GROUP BY Voucher_date ORDER BY Voucher_date"), values,
        [&](const QSqlQuery &query) { days.insert(query.value(0).toInt(), MoneyFromDbValue(query.value(1))); });
    return days;
}

// The box's Credits - Debits over all its days: its user's total, or every user's.
Money BoxTotal(TDbConnection &db, const CheckedBox &box)
{
    if (box.user > 0)
        return MoneyFromDbValue(
            db.scalar(QStringLiteral("SELECT Net FROM Cash_box_totals WHERE Box_id = ? AND User_id = ?"),
                      {box.set->box, box.user}));
    return MoneyFromDbValue(
        db.scalar(QStringLiteral("SELECT SUM(Net) FROM Cash_box_totals WHERE Box_id = ?"), {box.set->box}));
}

// Adds the voucher's Credits - Debits times the sign to the running balance of the box it counts
// in, if any: its user's day and its user's total.
void PostToBox(TDbConnection &db, const TVoucherFacts &voucher, int sign)
{
    const Money net = (voucher.credits - voucher.debits) * sign;
    if (net == Money())
        return;
    const TSqlDialect &dialect = db.dialect();
    for (const TVoucherSet *set : kBoxSets) {
        if (!CountsInSet(*set, voucher.type, voucher.payMethod))
            continue;
        db.exec(QStringLiteral("INSERT INTO Cash_box_days (Box_id, User_id, Voucher_date, Net) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (Box_id, User_id, Voucher_date) DO UPDATE SET Net = ")
                    + dialect.roundedMoneySql(QStringLiteral("Cash_box_days.Net + excluded.Net")),
                {set->box, voucher.userId, voucher.date, dialect.moneyParam(net)});
        db.exec(QStringLiteral("INSERT INTO Cash_box_totals (Box_id, User_id, Net) VALUES (?, ?, ?) "
                               "ON CONFLICT (Box_id, User_id) DO UPDATE SET Net = ")
                    + dialect.roundedMoneySql(QStringLiteral("Cash_box_totals.Net + excluded.Net")),
                {set->box, voucher.userId, dialect.moneyParam(net)});
    }
}

void CheckBox(TDbConnection &db, const CheckedBox &box, const DayDeltas &deltas)
{
    // A change whose running sum never drops below zero cannot make any day worse.
    Money change;
    bool lowers = false;
    for (const Money &delta : deltas) {
        change += delta;
        lowers = lowers || change < Money();
    }
    if (!lowers)
        return;
    const int firstDay = deltas.firstKey();
    DayDeltas days = LaterDays(db, box, firstDay);
    // The balance on the first day: the total less every later day.
    Money balance = BoxTotal(db, box);
    for (const Money &later : std::as_const(days))
        balance -= later;
    for (auto it = deltas.begin(); it != deltas.end(); ++it)
        days.insert(it.key(), days.value(it.key())); // a day of the change with no vouchers of its own
    days.remove(firstDay);
    change = deltas.first();
    if (change < Money() && balance + change < Money())
        throw Exception(BelowZeroText(false));
    for (auto it = days.begin(); it != days.end(); ++it) {
        balance += it.value();
        change += deltas.value(it.key());
        if (change < Money() && balance + change < Money())
            throw Exception(BelowZeroText(true));
        if (it.key() >= deltas.lastKey() && change >= Money())
            return;
    }
}

// ---- Leases and lines ------------------------------------------------------------------------

// A posting of what a lease or a line costs the tenant; nothing for nothing.
void PostTenantDebit(TDbConnection &db, int date, int tenantId, Money debit)
{
    if (tenantId > 0 && debit != Money())
        UpdateTenantLedger(db, date, tenantId, debit, Money());
}

int LeaseTenant(TDbConnection &db, int leaseId)
{
    if (leaseId <= 0)
        return 0;
    return db.scalar(QStringLiteral("SELECT Tenant_id FROM Lease WHERE Lease_ID = ?"), {leaseId}).toInt();
}

// Posts the lines of the lease, times the sign, to the tenant.
void PostLeaseLines(TDbConnection &db, int leaseId, int tenantId, int sign)
{
    if (leaseId <= 0 || tenantId <= 0)
        return;
    for (const TLineTable &table : kLineTables) {
        for (const TLeaseLine &line : LeaseLines(db, table, leaseId))
            PostTenantDebit(db, line.date, tenantId, line.total() * sign);
    }
}

void PostLeaseRent(TDbConnection &db, const RowValues &lease, int sign)
{
    PostTenantDebit(db, lease.value("Trans_Date").toInt(), lease.value("Tenant_id").toInt(),
                    MoneyFromDbValue(lease.value("Rental_Total_A_Tax")) * sign);
}

QList<int> LeaseIds(const RowChange &change)
{
    QList<int> ids;
    for (const std::optional<RowValues> &row : {change.before, change.after}) {
        if (row && row->value("Lease_ID").toInt() > 0)
            ids.append(row->value("Lease_ID").toInt());
    }
    return ids;
}

QList<TAccountKey> LeaseKeys(const QList<int> &leaseIds)
{
    QList<TAccountKey> keys;
    for (int id : leaseIds)
        keys.append(TAccountKey{akLease, id});
    return keys;
}

// The tenants of the leases, as they stand before and after the change.
QList<TAccountKey> LeaseTenantKeys(const RowChange &change)
{
    QList<TAccountKey> tenants;
    for (const std::optional<RowValues> &lease : {change.before, change.after}) {
        if (lease && lease->value("Tenant_id").toInt() > 0)
            tenants.append(TAccountKey{akTenant, lease->value("Tenant_id").toInt()});
    }
    return tenants;
}

RowChange ReadLeaseChange(TApplyRow &row)
{
    return ReadChange(row, kLeaseColumns, {"Lease_ID"});
}

void ApplyLeaseRow(TApplyRow &row)
{
    TDbConnection &db = row.Connection();
    RowChange change = ReadLeaseChange(row);
    LockAccounts(db, LeaseKeys(LeaseIds(change)));
    change = ReadLeaseChange(row);
    LockAccounts(db, LeaseTenantKeys(change));
    const auto owner = [](const std::optional<RowValues> &lease) {
        return lease ? qMakePair(lease->value("Lease_ID").toInt(), lease->value("Tenant_id").toInt()) : qMakePair(0, 0);
    };
    if (change.after)
        RequireCalendarDate("Trans_Date", change.after->value("Trans_Date").toInt(), true);
    if (change.before)
        PostLeaseRent(db, *change.before, -1);
    if (change.after)
        PostLeaseRent(db, *change.after, 1);
    // The lines follow their lease to its new tenant (or out of the ledger with a deleted lease).
    if (owner(change.before) != owner(change.after)) {
        PostLeaseLines(db, owner(change.before).first, owner(change.before).second, -1);
        PostLeaseLines(db, owner(change.after).first, owner(change.after).second, 1);
    }
}

void PostLine(TDbConnection &db, const TLineTable &table, const RowValues &line, int sign)
{
    TLeaseLine facts;
    facts.qty = MoneyFromDbValue(line.value("Qty"));
    facts.cost = MoneyFromDbValue(line.value("Cost"));
    facts.taxAmount = MoneyFromDbValue(line.value("Added_Tax_amount"));
    PostTenantDebit(db, line.value(QLatin1String(table.dateColumn)).toInt(),
                    LeaseTenant(db, line.value("Lease_ID").toInt()), facts.total() * sign);
}

RowChange ReadLineChange(TApplyRow &row, const TLineTable &table)
{
    return ReadChange(row, {"Lease_ID", QLatin1String(table.dateColumn), "Qty", "Cost", "Added_Tax_amount"},
                      {"Unit_ID", QLatin1String(table.rowKey)});
}

// The tenants of the line's leases, read while the leases' keys are held.
QList<TAccountKey> LineTenantKeys(TDbConnection &db, const QList<int> &leases)
{
    QList<TAccountKey> tenants;
    for (int leaseId : leases) {
        if (const int tenantId = LeaseTenant(db, leaseId); tenantId > 0)
            tenants.append(TAccountKey{akTenant, tenantId});
    }
    return tenants;
}

void ApplyLineRow(TApplyRow &row, const TLineTable &table)
{
    TDbConnection &db = row.Connection();
    RowChange change = ReadLineChange(row, table);
    const QList<int> leases = LeaseIds(change);
    LockAccounts(db, LeaseKeys(leases));
    change = ReadLineChange(row, table);
    LockAccounts(db, LineTenantKeys(db, leases));
    if (change.after)
        RequireCalendarDate(table.dateColumn, change.after->value(QLatin1String(table.dateColumn)).toInt(), true);
    if (change.before)
        PostLine(db, table, *change.before, -1);
    if (change.after)
        PostLine(db, table, *change.after, 1);
}

// ---- Vouchers --------------------------------------------------------------------------------

// The voucher as stored but flagged Deleted: a cancellation changes nothing else.
bool SameButCancelled(const TVoucherFacts &stored, const TVoucherFacts &cancelled)
{
    return stored.id == cancelled.id && stored.type == cancelled.type && stored.date == cancelled.date
        && stored.time == cancelled.time && stored.leaseId == cancelled.leaseId && stored.tenantId == cancelled.tenantId
        && stored.payMethod == cancelled.payMethod && stored.userId == cancelled.userId
        && stored.debits == cancelled.debits && stored.credits == cancelled.credits
        && stored.isTransfer == cancelled.isTransfer && stored.checkId == cancelled.checkId
        && stored.checkBank == cancelled.checkBank && stored.checkDate == cancelled.checkDate && cancelled.deleted;
}

// One value as a column of the type holds it: amounts as amounts, numbers and flags as numbers
// (nothing as 0), texts as texts (nothing as the empty text).
bool SameColumnValue(TDbType type, const QVariant &one, const QVariant &other)
{
    switch (type) {
    case TDbType::Money:
        return MoneyFromDbValue(one) == MoneyFromDbValue(other);
    case TDbType::Integer:
    case TDbType::SmallInt:
    case TDbType::TinyInt:
    case TDbType::Bit:
        return one.toLongLong() == other.toLongLong();
    default:
        return one.toString() == other.toString();
    }
}

// Whether the row sends any column of the voucher but Deleted (its remark among them) with a value
// other than the stored one.
bool ChangesMoreThanDeleted(TApplyRow &row)
{
    QStringList sent;
    QList<TDbType> types;
    QVariantList values;
    for (const TDbColumn &column : DatabaseSchema().table(QStringLiteral("Vouchers"))->columns) {
        const int field = FieldOfColumn(row.Fields(), column.name);
        const QVariant *value = field >= 0 ? row.Row().NewValue(field) : nullptr;
        if (value && column.name.compare(QStringLiteral("Deleted"), Qt::CaseInsensitive) != 0) {
            sent.append(column.name);
            types.append(column.type);
            values.append(*value);
        }
    }
    if (sent.isEmpty())
        return false;
    const std::optional<RowValues> stored = ReadRow(
        row.Connection(), QStringLiteral("Vouchers"), sent, {"Voucher_id", "Voucher_type"},
        {row.OldValue(QStringLiteral("Voucher_id")), row.OldValue(QStringLiteral("Voucher_type"))});
    for (qsizetype i = 0; stored && i < sent.size(); ++i) {
        if (!SameColumnValue(types[i], (*stored)[i], values[i]))
            return true;
    }
    return false;
}

QString CancelAsItStandsText()
{
    return SvrText(TSvrText::AVoucherIsCancelledAsIt);
}

QString NoVoucherDeleteText()
{
    return SvrText(TSvrText::AVoucherIsNotDeletedIt);
}

void SetIfCarried(TApplyRow &row, const QString &field, const QVariant &value)
{
    if (InPacket(row, field))
        row.SetNewValue(field, value);
}

// Gives a new voucher the next number of its type (the number it was sent with is only a
// proposal: a gap or a taken number never reaches the table) and fills a zero date or time.
void CompleteNewVoucher(TApplyRow &row, TVoucherFacts &voucher)
{
    TDbConnection &db = row.Connection();
    voucher.id = NextVoucherNumber(db, voucher.type);
    row.SetNewValue(QStringLiteral("Voucher_id"), voucher.id);
    if (voucher.date == 0) {
        voucher.date = DateToDateInt(QDateTime::currentDateTime());
        SetIfCarried(row, QStringLiteral("Voucher_date"), voucher.date);
    }
    if (voucher.time == 0) {
        voucher.time = TimeToTimeInt(QTime::currentTime());
        SetIfCarried(row, QStringLiteral("Voucher_time"), voucher.time);
    }
}

RowChange ReadVoucherChange(TApplyRow &row)
{
    return ReadChange(row, kVoucherColumns, {"Voucher_id", "Voucher_type"});
}

// The keys a voucher row takes first: its type's numbers, and for a new row the accounts it posts
// to as well. A new row has no stored row to read again: the accounts it posts to are known from
// its own values (its number, date and time do not choose them), so its number's lock and theirs
// are taken at once, before its number is chosen.
QList<TAccountKey> VoucherFirstKeys(TApplyRow &row, const RowChange &change)
{
    QList<int> types;
    for (const std::optional<RowValues> &voucher : {change.before, change.after}) {
        if (voucher)
            types.append((*voucher)[vcType].toInt());
    }
    if (row.UpdateKind() == ukInsert)
        return VoucherNumberKeys(types) + VoucherAccountKeys(std::nullopt, VoucherOf(change.after));
    return VoucherNumberKeys(types);
}

void ApplyVoucherRow(TApplyRow &row, const std::function<void(int)> &numbered)
{
    if (row.UpdateKind() == ukDelete)
        throw Exception(NoVoucherDeleteText());
    TDbConnection &db = row.Connection();
    RowChange change = ReadVoucherChange(row);
    const bool inserted = row.UpdateKind() == ukInsert;
    LockAccounts(db, VoucherFirstKeys(row, change));
    // A stored row is read again now that its number's lock is held.
    if (!inserted)
        change = ReadVoucherChange(row);
    std::optional<TVoucherFacts> after = VoucherOf(change.after);
    const std::optional<TVoucherFacts> before = VoucherOf(change.before);
    if (!after)
        return; // a change of a row that is not there: its own statement reports it
    if (before) {
        // A cancelled voucher stays as it was cancelled; it is never brought back.
        if (before->deleted)
            throw Exception(CancelledVoucherKeptText(before->id));
        CheckVoucherKeptItsKeys(*before, *after);
        RefuseTransferVoucher(db, *before);
        if (after->deleted) {
            // Cancelling through the apply is the cancellation DeleteVoucher runs, of the voucher as
            // it stands; the apply's own statement then writes the same flag.
            if (!SameButCancelled(*before, *after) || ChangesMoreThanDeleted(row))
                throw Exception(CancelAsItStandsText());
            CancelStoredVoucher(db, *before);
            return;
        }
    } else {
        CompleteNewVoucher(row, *after);
    }
    if (!inserted)
        LockAccounts(db, VoucherAccountKeys(before, after));
    CheckVoucherRow(db, *after);
    CheckInsuranceHeld(db, before, after);
    CheckFutureCashBalance(db, before, after);
    if (before)
        PostVoucher(db, *before, -1);
    PostVoucher(db, *after, 1);
    if (!before && numbered)
        numbered(after->id);
}

} // namespace

std::optional<TVoucherFacts> ReadVoucher(TDbConnection &db, int type, int id)
{
    return VoucherOf(
        ReadRow(db, QStringLiteral("Vouchers"), kVoucherColumns, {"Voucher_id", "Voucher_type"}, {id, type}));
}

QList<TAccountKey> VoucherNumberKeys(const QList<int> &types)
{
    QList<TAccountKey> keys;
    for (int type : types)
        keys.append(TAccountKey{akVoucherNumber, type});
    return keys;
}

QList<TAccountKey> VoucherAccountKeys(const std::optional<TVoucherFacts> &before,
                                      const std::optional<TVoucherFacts> &after)
{
    QList<TAccountKey> keys;
    for (const std::optional<TVoucherFacts> &voucher : {before, after}) {
        if (!voucher)
            continue;
        if (voucher->leaseId > 0 && (IsRentVoucher(voucher->type) || IsInsuranceVoucher(voucher->type)))
            keys.append(TAccountKey{akLease, voucher->leaseId});
        if (voucher->tenantId > 0 && IsRentVoucher(voucher->type))
            keys.append(TAccountKey{akTenant, voucher->tenantId});
        if (IsCashRentVoucher(voucher->type, voucher->payMethod))
            keys.append(TAccountKey{akCashLedger, 0});
        if (const std::optional<CheckedBox> box = CheckedBoxOf(*voucher))
            keys.append(BoxKey(box->set->payMethod, box->insurance, box->user));
    }
    return keys;
}

void PostVoucher(TDbConnection &db, const TVoucherFacts &voucher, int sign)
{
    if (voucher.deleted)
        return;
    PostToBox(db, voucher, sign);
    const Money debits = voucher.debits * sign;
    const Money credits = voucher.credits * sign;
    if (IsRentVoucher(voucher.type)) {
        if (voucher.tenantId > 0)
            UpdateTenantLedger(db, voucher.date, voucher.tenantId, debits, credits);
        if (IsCashRentVoucher(voucher.type, voucher.payMethod))
            UpdateCashLedger(db, voucher.date, debits, credits);
        if (voucher.leaseId > 0)
            db.exec(QStringLiteral("UPDATE Lease SET Credits = COALESCE(Credits, 0) + ? WHERE Lease_ID = ?"),
                    {db.dialect().moneyParam(credits - debits), voucher.leaseId});
    } else if (IsInsuranceVoucher(voucher.type) && voucher.leaseId > 0) {
        db.exec(QStringLiteral("UPDATE Lease SET InsuranceCredits = COALESCE(InsuranceCredits, 0) + ?, "
                               "InsuranceDebits = COALESCE(InsuranceDebits, 0) + ? WHERE Lease_ID = ?"),
                {db.dialect().moneyParam(credits), db.dialect().moneyParam(debits), voucher.leaseId});
    }
}

QString BelowZeroText(bool laterDay)
{
    return SvrText(laterDay ? TSvrText::CashLedgerBelowZeroLaterDay : TSvrText::CashLedgerBelowZero);
}

void CheckFutureCashBalance(TDbConnection &db, const std::optional<TVoucherFacts> &before,
                            const std::optional<TVoucherFacts> &after)
{
    QList<QPair<CheckedBox, DayDeltas>> boxes;
    const auto add = [&](const std::optional<TVoucherFacts> &voucher, int sign) {
        if (!voucher)
            return;
        const std::optional<CheckedBox> box = CheckedBoxOf(*voucher);
        if (!box)
            return;
        auto found = std::find_if(boxes.begin(), boxes.end(), [&](const auto &entry) { return entry.first == *box; });
        if (found == boxes.end()) {
            boxes.append({*box, DayDeltas()});
            found = boxes.end() - 1;
        }
        found->second[voucher->date] += (voucher->credits - voucher->debits) * sign;
    };
    add(before, -1);
    add(after, 1);
    for (const auto &[box, deltas] : std::as_const(boxes))
        CheckBox(db, box, deltas);
}

void RebuildCashBoxes(TDbConnection &db)
{
    QStringList statements;
    for (const QString &table : {QStringLiteral("Cash_box_days"), QStringLiteral("Cash_box_totals")}) {
        statements.append(QStringLiteral("DELETE FROM ") + table);
        statements += CashBoxFillSql(db.dialect(), table);
    }
    for (const QString &statement : std::as_const(statements))
        db.exec(statement);
}

int NextVoucherNumber(TDbConnection &db, int type)
{
    return db.scalar(QStringLiteral("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = ?"), {type}).toInt() + 1;
}

void InsertVoucher(TDbConnection &db, const TVoucherFacts &voucher, const QString &remarks)
{
    db.exec(QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, Lease_ID, "
                           "Tenant_id, Pay_method, User_id, Debits, Credits, Deleted, Is_Transfer, Is_insTransfer, "
                           "Remarks) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
            {voucher.id, voucher.type, voucher.date, voucher.time, voucher.leaseId, voucher.tenantId, voucher.payMethod,
             voucher.userId, db.dialect().moneyParam(voucher.debits), db.dialect().moneyParam(voucher.credits),
             voucher.deleted ? 1 : 0, voucher.isTransfer ? 1 : 0, remarks});
}

void ReverseLeasePostings(TDbConnection &db, int leaseId)
{
    LockAccounts(db, LeaseKeys({leaseId}));
    const std::optional<RowValues> lease = ReadRow(db, QStringLiteral("Lease"), kLeaseColumns, {"Lease_ID"}, {leaseId});
    if (!lease)
        return;
    const int tenantId = lease->value("Tenant_id").toInt();
    if (tenantId > 0)
        LockAccounts(db, {TAccountKey{akTenant, tenantId}});
    PostLeaseRent(db, *lease, -1);
    PostLeaseLines(db, leaseId, tenantId, -1);
}

namespace {

// Every row's first keys, then, with those held, every row's second keys: the keys of the whole
// delta in the order of their kinds, as one row takes its own, whatever the order of the rows. A
// row whose keys cannot be worked out is left to its own run, which reports it; the rows take
// their keys again as they run (a key held already is had at once).
void LockKeysOfRows(std::vector<TApplyRow> &rows, const std::function<QList<TAccountKey>(TApplyRow &)> &first,
                    const std::function<QList<TAccountKey>(TApplyRow &)> &second)
{
    if (rows.size() < 2 || rows.front().Connection().dialect().lockKeyPairSql().isEmpty())
        return;
    for (const auto &keysOf : {first, second}) {
        QList<TAccountKey> keys;
        for (TApplyRow &row : rows) {
            try {
                keys += keysOf(row);
            } catch (const Exception &) {}
        }
        LockAccounts(rows.front().Connection(), keys);
    }
}

} // namespace

void InstallAccountingHooks(TApplyHooks &hooks, std::function<void(int)> numbered)
{
    hooks.AddBeforeRows(QStringLiteral("Vouchers"), [](std::vector<TApplyRow> &rows) {
        const auto readable = [](TApplyRow &row) { return row.UpdateKind() != ukDelete; };
        LockKeysOfRows(
            rows,
            [&](TApplyRow &row) {
                return readable(row) ? VoucherFirstKeys(row, ReadVoucherChange(row)) : QList<TAccountKey>();
            },
            [&](TApplyRow &row) {
                if (!readable(row) || row.UpdateKind() == ukInsert)
                    return QList<TAccountKey>();
                const RowChange change = ReadVoucherChange(row);
                return VoucherAccountKeys(VoucherOf(change.before), VoucherOf(change.after));
            });
    });
    hooks.AddBeforeRows(QStringLiteral("Lease"), [](std::vector<TApplyRow> &rows) {
        LockKeysOfRows(
            rows, [](TApplyRow &row) { return LeaseKeys(LeaseIds(ReadLeaseChange(row))); },
            [](TApplyRow &row) { return LeaseTenantKeys(ReadLeaseChange(row)); });
    });
    for (const TLineTable &table : kLineTables) {
        hooks.AddBeforeRows(QLatin1String(table.table), [table](std::vector<TApplyRow> &rows) {
            LockKeysOfRows(
                rows, [table](TApplyRow &row) { return LeaseKeys(LeaseIds(ReadLineChange(row, table))); },
                [table](TApplyRow &row) {
                    return LineTenantKeys(row.Connection(), LeaseIds(ReadLineChange(row, table)));
                });
        });
    }
    hooks.Add(QStringLiteral("Vouchers"), [numbered](TApplyRow &row) { ApplyVoucherRow(row, numbered); });
    hooks.Add(QStringLiteral("Lease"), ApplyLeaseRow);
    for (const TLineTable &table : kLineTables)
        hooks.Add(QLatin1String(table.table), [table](TApplyRow &row) { ApplyLineRow(row, table); });
}
