#include "server/security/Table_Rights.h"

#include "core/Amount_Checks.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "core/Voucher_Texts.h"
#include "db/SqlProvider.h"
#include "db/SqlText.h"
#include "rpc/RpcSession.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"

namespace {

using published::Flag;
using published::Screen;

// The rules that concern a kind of write.
unsigned RulesOfKind(TSqlAccessKind kind)
{
    const unsigned always = trUsers | trVoucherPostings | trLeasePostings | trLinePostings | trServerKept | trSettingsRows;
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

QStringList Keys(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QLatin1String(name));
    return list;
}

TWritableTable Entry(const char *name, const QStringList &keys, unsigned rules = trNone)
{
    TWritableTable table;
    table.name = QLatin1String(name);
    table.addKeys = table.editKeys = table.deleteKeys = keys;
    table.rules = rules;
    return table;
}

QList<TWritableTable> MakeWritableTables()
{
    const QStringList lists = Keys({"Setup_list_Form"});
    const QStringList owners = Keys({"Setup_Owners", "Setup_Owners_Details"});
    const QStringList estates = Keys({"Setup_Estates", "Setup_Estates_Details"});
    QList<TWritableTable> tables{
        Entry("secUsers", {}, trUsers),
        Entry("secUsersList", {}, trUsers),
        Entry("secPasswords", {}, trServerKept),
        Entry("secLog", {}, trServerKept),
        Entry("Settings", Keys({"Settings_Tax"}), trSettingsRows),
        Entry("Lists", lists, trListReferences),
        Entry("List_Names", lists),
        Entry("Areas", Keys({"Setup_Areas"}), trMasterReferences),
        Entry("Estate_Types", Keys({"Setup_Estate_Classification"}), trMasterReferences),
        Entry("Owners", owners, trMasterReferences),
        Entry("Owners_2", owners),
        Entry("Tenants", Keys({"Setup_Tenants", "Setup_Tenants_Details"}), trMasterReferences),
        Entry("Estates", estates, trMasterReferences),
        Entry("Photos", estates),
        Entry("Units", Keys({"Setup_Units", "Setup_Units_Details"}), trMasterReferences | trUnitPlace),
        Entry("Sponsers", Keys({"Sponsers_List"}), trMasterReferences),
        Entry("Lease", Keys({"Leases_List", "Lease_Details"}), trLeasePostings | trLeaseGuard | trMasterReferences),
        Entry("Bills_c", Keys({"Lease_Details"}), trLinePostings),
        Entry("Damages", Keys({"Damages_Details"}), trLinePostings),
        Entry("Mantenance", Keys({"Maintenance_Details"}), trLinePostings),
        Entry("Vouchers", {}, trVoucherPostings),
    };
    for (const char *kept : {"Tenant_ledger", "Cash_ledger", "Cash_Insurance_ledger", "CashTransfer",
                             "CashInsuranceTransfer", "CashTransferBetweenBooks", "Cash_box_days", "Cash_box_totals"})
        tables.append(Entry(kept, {}, trServerKept));
    for (TWritableTable &table : tables) {
        const QString name = table.name.toLower();
        if (name == QLatin1String("settings")) {
            // The tax window saves every settings row; the firm and footer windows their own.
            table.openKeys = Keys({"Settings_Tax"});
            table.rowKeyColumn = QStringLiteral("Setting_id");
            table.rowKeys = {{7, 10, Keys({"Settings_Firm", "Settings_Tax"})},
                             {11, 20, Keys({"Settings_Vouchers", "Settings_Tax"})}};
        } else if (name == QLatin1String("damages")) {
            table.deleteKeys = Keys({"Damages_List", "Lease_Details"});  // and the lease editor's tab
        } else if (name == QLatin1String("mantenance")) {
            table.deleteKeys = Keys({"Maintenance_List", "Lease_Details"});
        } else if (name == QLatin1String("owners")) {
            table.anyRightColumns = Keys({"Is_active"});  // the owners list's "Is available"
        } else if (name == QLatin1String("vouchers")) {
            // The lease editor's collections open their dialogs with "Open" alone.
            table.openAddKeys = Keys({"Voucher_Collect", "Voucher_Insur_Collect"});
        } else if (name == QLatin1String("tenants")) {
            table.textNeverSets = Keys({"debits", "credits"});
        } else if (name == QLatin1String("lease")) {
            table.textNeverSets = Keys({"credits", "insurancecredits", "insurancedebits", "total_cost"});
        } else if (name == QLatin1String("photos")) {
            table.fileColumns = Keys({"Photo_path"});
        } else if (name == QLatin1String("units")) {
            // Its leases follow its estate, and its status follows its leases (the units' hook).
            table.textNeverChanges = Keys({"estate_id", "status"});
        }
    }
    return tables;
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
    return use.kind == TSqlAccessKind::Update && std::any_of(use.columns.cbegin(), use.columns.cend(), [&](const QString &column) {
               return amounts.contains(column.toLower());
           });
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
    return kind == ukInsert ? TSqlAccessKind::Insert : kind == ukDelete ? TSqlAccessKind::Delete : TSqlAccessKind::Update;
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
        return SessionText("قراءة", "read");
    case TSqlAccessKind::Insert:
        return SessionText("إضافة سجلات إلى", "insert into");
    case TSqlAccessKind::Update:
        return SessionText("تعديل", "change");
    case TSqlAccessKind::Delete:
        return SessionText("حذف سجلات من", "delete from");
    }
    return QString();
}

QString RefusalText(const TTableUse &use, const std::optional<TMethodRight> &right)
{
    if (!right)
        return SessionText("لا يسمح لعبارات العميل بأن %1 الجدول %2%3", "Client SQL may not %1 the table %2%3")
            .arg(KindText(use.kind), use.table,
                 use.columns.isEmpty() ? QString() : QStringLiteral(" (") + use.columns.join(QStringLiteral(", ")) + u')');
    return SessionText("ليس لديك الصلاحية لـ %1 الجدول %2: يلزم %3", "You do not have the right to %1 the table %2: it needs %3")
        .arg(KindText(use.kind), use.table, right->text());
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

// Any right of the keys (a toggle that asks none of its own); CanEditPerm for no key.
TMethodRight AnyRightOf(const QStringList &keys)
{
    QStringList unique;
    for (const QString &key : keys) {
        if (!unique.contains(key))
            unique.append(key);
    }
    const std::optional<TMethodRight> right =
        EitherOf(unique, {QStringLiteral("Open"), QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete")});
    return right ? *right : Flag(TUserFlag::CanEditPerm);
}

// The operation on one of the keys, or "Open" on one of the opening keys; CanEditPerm for no key.
TMethodRight OperationOrOpen(TSqlAccessKind kind, const QStringList &keys, const QStringList &opening)
{
    std::optional<TMethodRight> right = EitherOf(keys, {OperationOf(kind)});
    if (const std::optional<TMethodRight> open = EitherOf(opening, {QStringLiteral("Open")}))
        right = right ? *right | *open : *open;
    return right ? *right : Flag(TUserFlag::CanEditPerm);
}

// The kind's operation on the table's keys of that kind, or "Open" on its open keys (and, for a
// new row, on its openAddKeys).
TMethodRight KindRight(const TWritableTable &entry, TSqlAccessKind kind)
{
    const QStringList &keys = kind == TSqlAccessKind::Insert   ? entry.addKeys
                              : kind == TSqlAccessKind::Update ? entry.editKeys
                                                               : entry.deleteKeys;
    return OperationOrOpen(kind, keys, kind == TSqlAccessKind::Insert ? entry.openKeys + entry.openAddKeys : entry.openKeys);
}

// Raises the refusal (and logs it) unless the current session has the right.
void RequireRight(const TTableUse &use, const std::optional<TMethodRight> &right)
{
    const TServerSessionState &session = SessionState();
    if (right && right->grantedTo(session))
        return;
    WriteLogLine(QStringLiteral("Refused %1 %2 to user %3 (%4): %5")
                     .arg(OperationOf(use.kind), use.table, session.User.User_name)
                     .arg(session.User.User_id)
                     .arg(right ? QStringLiteral("it needs ") + right->text() : QStringLiteral("never allowed")));
    throw Exception(RefusalText(use, right));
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
    const bool write = use.kind != TSqlAccessKind::Read;
    if (table == QLatin1String("secpasswords"))
        return std::nullopt;
    if (table == QLatin1String("seclog") && !write)
        return Flag(TUserFlag::CanViewUserLog) & Screen(QStringLiteral("User_Log"), QStringLiteral("Open"));
    if (!write)
        return TMethodRight::LoggedIn();
    if (!PathRunsTableRules(table, use.kind, use.path) || WritesPostedAmount(use, table)
        || ChangesMovingColumn(use, table) || WritesCheckedAmountByText(use, table))
        return std::nullopt;
    if (table == QLatin1String("secusers") || table == QLatin1String("secuserslist"))
        return TMethodRight::LoggedIn();  // row by row in the users tables' hooks
    if (table == QLatin1String("vouchers"))
        return TMethodRight::LoggedIn();  // row by row, by the voucher type's keys (InstallVoucherRightsHook)
    const TWritableTable *entry = WritableTableOf(table);
    if (!entry)
        return Flag(TUserFlag::CanEditPerm);
    if (!entry->rowKeys.isEmpty() && use.path == TClientSqlPath::Apply)
        return TMethodRight::LoggedIn();  // row by row (InstallTableRowRightsHooks)
    const bool toggle = use.kind == TSqlAccessKind::Update && !use.columns.isEmpty()
        && std::all_of(use.columns.cbegin(), use.columns.cend(), [&](const QString &column) {
               return entry->anyRightColumns.contains(column, Qt::CaseInsensitive);
           });
    if (toggle)
        return AnyRightOf(entry->addKeys + entry->editKeys + entry->deleteKeys + entry->openKeys);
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

TMethodRight VoucherRowRight(int voucherType, TSqlAccessKind kind, bool cancelling)
{
    if (cancelling)
        return VoucherCancelRight(voucherType);
    const QStringList keys = VoucherScreenKeys(voucherType);
    QStringList opening;
    if (kind == TSqlAccessKind::Insert) {
        for (const QString &key : WritableTableOf(QStringLiteral("Vouchers"))->openAddKeys) {
            if (keys.contains(key))
                opening.append(key);
        }
    }
    return OperationOrOpen(kind, keys, opening);
}

void RequireVoucherRow(int voucherType, TSqlAccessKind kind, bool cancelling)
{
    RequireRight(TTableUse{kind, QStringLiteral("Vouchers"), {}, TClientSqlPath::Apply},
                 VoucherRowRight(voucherType, kind, cancelling));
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

QList<TClientReadOnly> ClientTextNeverWrites()
{
    QList<TClientReadOnly> never;
    for (const TWritableTable &entry : WritableTables()) {
        const auto runs = [&](TSqlAccessKind kind) { return PathRunsTableRules(entry.name, kind, TClientSqlPath::Text); };
        TClientReadOnly table{entry.name.toLower(), entry.textNeverSets, runs(TSqlAccessKind::Insert),
                              runs(TSqlAccessKind::Update), runs(TSqlAccessKind::Delete)};
        if (!table.inserts && !table.changes)
            table.columns.clear();
        if (!table.inserts || !table.changes || !table.deletes || !table.columns.isEmpty())
            never.append(table);
    }
    return never;
}
