#include "server/security/Table_Rights.h"

#include "core/Amount_Checks.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "core/Voucher_Texts.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"
#include "rpc/RpcSession.h"
#include "server/base/Master_References.h"
#include "server/base/Server_Schema.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"

namespace {

using published::Flag;
using published::Screen;

// The rules that concern a kind of write.
unsigned RulesOfKind(TSqlAccessKind kind)
{
    const unsigned always = trUsers | trVoucherPostings | trLeasePostings | trLinePostings | trServerKept
        | trSettingsRows;
    switch (kind) {
    case TSqlAccessKind::Insert:
        return always | trLeaseGuard | trUnitPlace;
    case TSqlAccessKind::Update:
        return always | trLeaseGuard;
    case TSqlAccessKind::Delete:
        return always | trMasterReferences | trListReferences;
    case TSqlAccessKind::Read:
        break;
    }
    return trNone;
}

// The rules a path runs.
unsigned RulesRunBy(TClientSqlPath path)
{
    switch (path) {
    case TClientSqlPath::Apply:
        return ~unsigned(trServerKept);
    case TClientSqlPath::DeleteRecord:
        return trMasterReferences | trListReferences | trLeasePostings;
    case TClientSqlPath::Text:
    case TClientSqlPath::FileStore:
        break;
    }
    return trNone;
}

// The table of the tables clients write, one row per table: all it says of the table is in its
// row. Tables not listed are written under CanEditPerm (the user tables) and read by any session
// that has logged in.
QList<TWritableTable> MakeWritableTables()
{
    const QStringList lists{"Setup_list_Form"};
    const QStringList owners{"Setup_Owners", "Setup_Owners_Details"};
    const QStringList estates{"Setup_Estates", "Setup_Estates_Details"};
    return {
        // The users tables: row by row in their hooks (the session's own flags).
        {.name = "secUsers", .rules = trUsers, .access = taRightsByRow},
        {.name = "secUsersList", .rules = trUsers, .access = taRightsByRow},
        {.name = "secPasswords", .rules = trServerKept, .access = taNeverReached},
        {.name = "secLog",
         .rules = trServerKept,
         .readRight = Flag(TUserFlag::CanViewUserLog) & Screen(QStringLiteral("User_Log"), QStringLiteral("Open"))},
        // The tax window saves every settings row; the firm and footer windows their own. No
        // window deletes one (an upgrade would write its default back).
        {.name = "Settings",
         .keys = {"Settings_Tax"},
         .openKeys = {"Settings_Tax"},
         .rules = trSettingsRows,
         .access = taNeverDeleted,
         .rowKeyColumn = "Setting_id",
         .rowKeys = {{7, 10, {"Settings_Firm", "Settings_Tax"}}, {11, 20, {"Settings_Vouchers", "Settings_Tax"}}}},
        {.name = "Lists", .keys = lists, .rules = trListReferences},
        {.name = "List_Names", .keys = lists},
        {.name = "Areas", .keys = {"Setup_Areas"}, .rules = trMasterReferences},
        {.name = "Estate_Types", .keys = {"Setup_Estate_Classification"}, .rules = trMasterReferences},
        // The owners list's "Is available" asks no right of its own: the list's "Open".
        {.name = "Owners",
         .keys = owners,
         .rules = trMasterReferences,
         .toggleColumns = {"Is_active"},
         .toggleKeys = {"Setup_Owners"}},
        {.name = "Owners_2", .keys = owners},
        {.name = "Tenants",
         .keys = {"Setup_Tenants", "Setup_Tenants_Details"},
         .rules = trMasterReferences,
         .textNeverSets = {"debits", "credits"}},
        {.name = "Estates", .keys = estates, .rules = trMasterReferences},
        {.name = "Photos", .keys = estates, .fileColumns = {"Photo_path"}},
        // Its leases follow its estate, and its status follows its leases (the units' hook).
        {.name = "Units",
         .keys = {"Setup_Units", "Setup_Units_Details"},
         .rules = trMasterReferences | trUnitPlace,
         .textNeverChanges = {"estate_id", "status"}},
        {.name = "Sponsers", .keys = {"Sponsers_List"}, .rules = trMasterReferences},
        // Saved by the lease editor; deleted by the leases list.
        {.name = "Lease",
         .keys = {"Lease_Details"},
         .deleteKeys = {"Leases_List"},
         .rules = trLeasePostings | trLeaseGuard | trMasterReferences,
         .textNeverSets = {"credits", "insurancecredits", "insurancedebits", "total_cost"}},
        // The lease editor's Expenses tab asks the Expenses right as well.
        {.name = "Bills_c", .keys = {"Lease_Details"}, .rules = trLinePostings, .withKeys = {"Rent_Services"}},
        // Deleted also from their lists and from the lease editor's tab.
        {.name = "Damages",
         .keys = {"Damages_Details"},
         .deleteKeys = {"Damages_List", "Lease_Details"},
         .rules = trLinePostings},
        {.name = "Mantenance",
         .keys = {"Maintenance_Details"},
         .deleteKeys = {"Maintenance_List", "Lease_Details"},
         .rules = trLinePostings},
        // Row by row by the voucher type's keys (InstallVoucherRightsHook); the lease editor's
        // collections open their dialogs with "Open" alone, and are made from the lease screens.
        {.name = "Vouchers",
         .rules = trVoucherPostings,
         .access = taRightsByRow,
         .openAddKeys = {"Voucher_Collect", "Voucher_Insur_Collect"},
         .madeFromKeys = {"Leases_List", "Lease_Details"}},
        // Kept by the server's methods and postings.
        {.name = "Tenant_ledger", .rules = trServerKept},
        {.name = "Cash_ledger", .rules = trServerKept},
        {.name = "Cash_Insurance_ledger", .rules = trServerKept},
        {.name = "CashTransfer", .rules = trServerKept},
        {.name = "CashInsuranceTransfer", .rules = trServerKept},
        {.name = "CashTransferBetweenBooks", .rules = trServerKept},
        {.name = "Cash_box_days", .rules = trServerKept},
        {.name = "Cash_box_totals", .rules = trServerKept},
    };
}

bool WritesPostedAmount(const TTableUse &use, const QString &table)
{
    const QStringList amounts = ColumnsClientTextMayNeverSet(table);
    if (amounts.isEmpty())
        return false;
    if (use.kind == TSqlAccessKind::Insert && !use.valuesKnown)
        return true;
    return std::any_of(use.columns.cbegin(), use.columns.cend(),
                       [&](const QString &column) { return amounts.contains(column.toLower()); });
}

// An amount that may not go below 0 (core/Amount_Checks) written by a path other than an apply,
// which checks each row's value: a new row's only as a literal not below 0, a change never.
bool WritesCheckedAmountByText(const TTableUse &use, const QString &table)
{
    if (use.path == TClientSqlPath::Apply)
        return false;
    if (use.kind == TSqlAccessKind::Insert)
        return use.amountsBelowZero;
    const QStringList amounts = NonNegativeAmountColumns(table);
    return use.kind == TSqlAccessKind::Update
        && std::any_of(use.columns.cbegin(), use.columns.cend(),
                       [&](const QString &column) { return amounts.contains(column.toLower()); });
}

// A change by a path other than an apply of a column whose change moves other rows along.
bool ChangesMovingColumn(const TTableUse &use, const QString &table)
{
    if (use.kind != TSqlAccessKind::Update || use.path == TClientSqlPath::Apply)
        return false;
    const TWritableTable *entry = WritableTableOf(table);
    return entry && std::any_of(use.columns.cbegin(), use.columns.cend(), [&](const QString &column) {
               return entry->textNeverChanges.contains(column, Qt::CaseInsensitive);
           });
}

// The kind of write a delta row makes.
TSqlAccessKind KindOf(TUpdateKind kind)
{
    return kind == ukInsert ? TSqlAccessKind::Insert
        : kind == ukDelete  ? TSqlAccessKind::Delete
                            : TSqlAccessKind::Update;
}

// 0 as a number or an amount.
bool IsZero(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>() == Money();
    bool number = false;
    return value.toDouble(&number) == 0.0 && number;
}

QString OperationOf(TSqlAccessKind kind)
{
    switch (kind) {
    case TSqlAccessKind::Insert:
        return QStringLiteral("Add");
    case TSqlAccessKind::Update:
        return QStringLiteral("Edit");
    case TSqlAccessKind::Delete:
        return QStringLiteral("Delete");
    case TSqlAccessKind::Read:
        break;
    }
    return QStringLiteral("Open");
}

QString KindText(TSqlAccessKind kind)
{
    switch (kind) {
    case TSqlAccessKind::Read:
        return SvrText(TSvrText::Read);
    case TSqlAccessKind::Insert:
        return SvrText(TSvrText::InsertInto);
    case TSqlAccessKind::Update:
        return SvrText(TSvrText::Change);
    case TSqlAccessKind::Delete:
        return SvrText(TSvrText::DeleteFrom);
    }
    return QString();
}

QString RefusalText(const TTableUse &use, const std::optional<TMethodRight> &right, const TServerSessionState &session)
{
    if (!right)
        return SvrText(TSvrText::ClientSQLMayNotTheTable, KindText(use.kind), use.table,
                       use.columns.isEmpty() ? QString()
                                             : QStringLiteral(" (") + use.columns.join(QStringLiteral(", ")) + u')');
    return SvrText(TSvrText::NoRightToTable, KindText(use.kind), use.table, right->refusalText(session));
}

// Either of the operations on either of the keys; nothing for no key.
std::optional<TMethodRight> EitherOf(const QStringList &keys, const QStringList &operations)
{
    std::optional<TMethodRight> right;
    for (const QString &key : keys) {
        for (const QString &operation : operations) {
            const TMethodRight one = Screen(key, operation);
            right = right ? *right | one : one;
        }
    }
    return right;
}

// The operation on one of the keys, or "Open" on one of the opening keys; CanEditPerm for no key.
TMethodRight OperationOrOpen(TSqlAccessKind kind, const QStringList &keys, const QStringList &opening)
{
    std::optional<TMethodRight> right = EitherOf(keys, {OperationOf(kind)});
    if (const std::optional<TMethodRight> open = EitherOf(opening, {QStringLiteral("Open")}))
        right = right ? *right | *open : *open;
    return right ? *right : Flag(TUserFlag::CanEditPerm);
}

// The right asked as well: the kind's operation on the withKeys.
TMethodRight WithRight(const TMethodRight &right, const TWritableTable &entry, TSqlAccessKind kind)
{
    const std::optional<TMethodRight> with = EitherOf(entry.withKeys, {OperationOf(kind)});
    return with ? right & *with : right;
}

// The kind's operation on the table's keys of that kind, or "Open" on its open keys (and, for a
// new row, on its openAddKeys); with the withKeys' right.
TMethodRight KindRight(const TWritableTable &entry, TSqlAccessKind kind)
{
    const QStringList &keys = kind == TSqlAccessKind::Delete && !entry.deleteKeys.isEmpty() ? entry.deleteKeys
                                                                                            : entry.keys;
    return WithRight(
        OperationOrOpen(kind, keys,
                        kind == TSqlAccessKind::Insert ? entry.openKeys + entry.openAddKeys : entry.openKeys),
        entry, kind);
}

// Raises the refusal (and logs it) unless the current session has the right.
void RequireRight(const TTableUse &use, const std::optional<TMethodRight> &right)
{
    const TServerSessionState &session = SessionState();
    if (right && right->grantedTo(session))
        return;
    LogRefusal(session, OperationOf(use.kind) + u' ' + use.table,
               right ? QStringLiteral("it needs ") + right->text() : QStringLiteral("never allowed"));
    throw Exception(RefusalText(use, right, session));
}

} // namespace

const QList<TWritableTable> &WritableTables()
{
    static const QList<TWritableTable> tables = MakeWritableTables();
    return tables;
}

const TWritableTable *WritableTableOf(const QString &table)
{
    const QString name = SqlNameWithoutBrackets(table);
    for (const TWritableTable &entry : WritableTables()) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QStringList ColumnsClientTextMayNeverSet(const QString &table)
{
    const TWritableTable *entry = WritableTableOf(table);
    return entry ? entry->textNeverSets : QStringList();
}

QStringList TablesClientTextMayNotWrite()
{
    QStringList tables;
    for (const TWritableTable &entry : WritableTables()) {
        if (!PathRunsTableRules(entry.name, TSqlAccessKind::Update, TClientSqlPath::Text))
            tables.append(entry.name);
    }
    return tables;
}

bool PathRunsTableRules(const QString &table, TSqlAccessKind kind, TClientSqlPath path)
{
    const TWritableTable *entry = WritableTableOf(table);
    if (!entry)
        return true;
    const unsigned concerned = entry->rules & RulesOfKind(kind);
    return (concerned & ~RulesRunBy(path)) == 0;
}

QList<TTableUse> TableUsesOf(const QList<TSqlAccess> &accesses)
{
    QList<TTableUse> uses;
    for (const TSqlAccess &access : accesses) {
        auto found = std::find_if(uses.begin(), uses.end(), [&](const TTableUse &use) {
            return use.kind == access.kind && use.table.compare(access.table, Qt::CaseInsensitive) == 0;
        });
        if (found == uses.end()) {
            uses.append(TTableUse{access.kind, access.table, {}, TClientSqlPath::Text});
            found = uses.end() - 1;
        }
        if (access.kind == TSqlAccessKind::Update && !found->columns.contains(access.column, Qt::CaseInsensitive))
            found->columns.append(access.column);
    }
    return uses;
}

QList<TTableUse> TableUsesOf(const QString &table, const TDelta &delta)
{
    QList<TTableUse> uses;
    const auto useOf = [&](TSqlAccessKind kind) -> TTableUse & {
        auto found = std::find_if(uses.begin(), uses.end(), [&](const TTableUse &use) { return use.kind == kind; });
        if (found != uses.end())
            return *found;
        uses.append(TTableUse{kind, table, {}, TClientSqlPath::Apply});
        return uses.last();
    };
    for (const TDeltaRow &row : delta.Rows) {
        const TSqlAccessKind kind = KindOf(row.UpdateKind);
        TTableUse &use = useOf(kind);
        for (const TDeltaValue &value : row.NewValues) {
            if (value.Field < 0 || value.Field >= delta.Fields.Count())
                continue;
            const bool zero = IsZero(value.Value);
            const bool written = kind == TSqlAccessKind::Insert
                ? !value.Value.isNull() && !zero
                : value.Field >= row.OldValues.size() || row.OldValues.at(value.Field) != value.Value;
            const QString name = delta.Fields[value.Field].Name;
            if (written && !use.columns.contains(name, Qt::CaseInsensitive))
                use.columns.append(name);
        }
    }
    return uses;
}

std::optional<TMethodRight> TableUseRight(const TTableUse &use)
{
    const QString table = SqlNameWithoutBrackets(use.table).toLower();
    const TWritableTable *entry = WritableTableOf(table);
    if ((entry && (entry->access & taNeverReached)) || IsMasterDeleteView(use.table))
        return std::nullopt;
    if (use.kind == TSqlAccessKind::Read)
        return entry && entry->readRight ? *entry->readRight : TMethodRight::LoggedIn();
    if (!PathRunsTableRules(table, use.kind, use.path) || WritesPostedAmount(use, table)
        || ChangesMovingColumn(use, table) || WritesCheckedAmountByText(use, table))
        return std::nullopt;
    if (!entry)
        return Flag(TUserFlag::CanEditPerm);
    if (use.kind == TSqlAccessKind::Delete && (entry->access & taNeverDeleted))
        return std::nullopt;
    // Row by row: the table's own hooks, or InstallTableRowRightsHooks for its rowKeys.
    if ((entry->access & taRightsByRow) || (!entry->rowKeys.isEmpty() && use.path == TClientSqlPath::Apply))
        return TMethodRight::LoggedIn();
    const bool toggle = use.kind == TSqlAccessKind::Update && !use.columns.isEmpty() && !entry->toggleKeys.isEmpty()
        && std::all_of(use.columns.cbegin(), use.columns.cend(), [&](const QString &column) {
                            return entry->toggleColumns.contains(column, Qt::CaseInsensitive);
                        });
    if (toggle)
        return *EitherOf(entry->toggleKeys, {QStringLiteral("Open")});
    return KindRight(*entry, use.kind);
}

void RequireTableUse(const TTableUse &use)
{
    RequireRight(use, TableUseRight(use));
}

TMethodRight VoucherCancelRight(int voucherType)
{
    const QString key = VoucherCancelScreenKey(voucherType);
    return key.isEmpty() ? Flag(TUserFlag::CanEditPerm) : Screen(key, QStringLiteral("Delete"));
}

TMethodRight VoucherRowRight(int voucherType, TSqlAccessKind kind, bool cancelling, bool expense)
{
    if (cancelling)
        return VoucherCancelRight(voucherType);
    const QStringList keys = VoucherScreenKeys(voucherType, expense);
    const TWritableTable &vouchers = *WritableTableOf(QStringLiteral("Vouchers"));
    QStringList opening;
    for (const QString &key : vouchers.openAddKeys) {
        if (keys.contains(key))
            opening.append(key);
    }
    const TMethodRight right = OperationOrOpen(kind, keys, kind == TSqlAccessKind::Insert ? opening : QStringList());
    // A collection is made from a lease screen: "Open" on one of them as well.
    const std::optional<TMethodRight> madeFrom = EitherOf(vouchers.madeFromKeys, {QStringLiteral("Open")});
    return !opening.isEmpty() && madeFrom ? right & *madeFrom : right;
}

void RequireVoucherRow(int voucherType, TSqlAccessKind kind, bool cancelling, bool expense)
{
    RequireRight(TTableUse{kind, QStringLiteral("Vouchers"), {}, TClientSqlPath::Apply},
                 VoucherRowRight(voucherType, kind, cancelling, expense));
}

TMethodRight TableRowRight(const TWritableTable &table, TSqlAccessKind kind, int rowKey)
{
    for (const TRowKeys &range : table.rowKeys) {
        if (rowKey >= range.first && rowKey <= range.last)
            return OperationOrOpen(kind, range.keys, range.keys);
    }
    return KindRight(table, kind);
}

void InstallTableRowRightsHooks(TApplyHooks &hooks)
{
    for (const TWritableTable &table : WritableTables()) {
        if (table.rowKeys.isEmpty())
            continue;
        hooks.Add(table.name, [&table](TApplyRow &row) {
            if (!TRpcSession::current() || !SessionState().LoggedIn)
                return;
            const TSqlAccessKind kind = KindOf(row.UpdateKind());
            QList<int> keys;
            if (kind != TSqlAccessKind::Insert)
                keys.append(row.OldValue(table.rowKeyColumn).toInt());
            if (kind != TSqlAccessKind::Delete && !keys.contains(row.Value(table.rowKeyColumn).toInt()))
                keys.append(row.Value(table.rowKeyColumn).toInt());
            for (int key : keys)
                RequireRight(TTableUse{kind, table.name, {}, TClientSqlPath::Apply}, TableRowRight(table, kind, key));
        });
    }
}

void InstallVoucherRightsHook(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("Vouchers"), [](TApplyRow &row) {
        if (!TRpcSession::current() || !SessionState().LoggedIn || row.UpdateKind() == ukDelete)
            return; // a delete is refused by the books
        const QString type = QStringLiteral("Voucher_type");
        // An expense draw as the row will stand (a provider without the column sends none).
        const QString expenseId = QStringLiteral("Expense_id");
        const bool expense = row.Fields().IndexOf(expenseId) >= 0
            && IsExpenseDraw(row.Value(type).toInt(), row.Value(expenseId).toInt());
        if (row.UpdateKind() == ukInsert) {
            RequireVoucherRow(row.Value(type).toInt(), TSqlAccessKind::Insert, false, expense);
            return;
        }
        const QString deleted = QStringLiteral("Deleted");
        const QVariant stored = row.Connection().scalar(
            QStringLiteral("SELECT Deleted FROM Vouchers WHERE Voucher_type = ? AND Voucher_id = ?"),
            {row.OldValue(type), row.OldValue(QStringLiteral("Voucher_id"))});
        const bool cancelling = row.HasNewValue(deleted) && row.Value(deleted).toInt() != 0 && stored.toInt() == 0;
        RequireVoucherRow(row.OldValue(type).toInt(), TSqlAccessKind::Update, cancelling, expense);
    });
}

QList<TClientReadOnly> ClientTextNeverWrites()
{
    QList<TClientReadOnly> never;
    for (const TWritableTable &entry : WritableTables()) {
        const auto runs = [&](TSqlAccessKind kind) {
            return PathRunsTableRules(entry.name, kind, TClientSqlPath::Text);
        };
        TClientReadOnly table{entry.name.toLower(), entry.textNeverSets, runs(TSqlAccessKind::Insert),
                              runs(TSqlAccessKind::Update), runs(TSqlAccessKind::Delete)};
        if (!table.inserts && !table.changes)
            table.columns.clear();
        if (!table.inserts || !table.changes || !table.deletes || !table.columns.isEmpty())
            never.append(table);
    }
    return never;
}

void RestrictTheServersClientRole(TDbConnection &connection)
{
    RestrictClientRole(connection, ServerOnlyTables(), ClientTextNeverWrites(), MasterDeleteViews());
}
