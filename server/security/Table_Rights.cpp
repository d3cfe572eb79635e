#include "server/security/Table_Rights.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"

#include <QHash>

namespace {

using published::Flag;
using published::Screen;

// The screen keys whose windows write the table.
const QHash<QString, QStringList> &WritingScreens()
{
    static const QHash<QString, QStringList> screens{
        {QStringLiteral("lists"), {QStringLiteral("Setup_list_Form")}},
        {QStringLiteral("list_names"), {QStringLiteral("Setup_list_Form")}},
        {QStringLiteral("areas"), {QStringLiteral("Setup_Areas")}},
        {QStringLiteral("estate_types"), {QStringLiteral("Setup_Estate_Classification")}},
        {QStringLiteral("owners"), {QStringLiteral("Setup_Owners"), QStringLiteral("Setup_Owners_Details")}},
        {QStringLiteral("owners_2"), {QStringLiteral("Setup_Owners"), QStringLiteral("Setup_Owners_Details")}},
        {QStringLiteral("tenants"), {QStringLiteral("Setup_Tenants"), QStringLiteral("Setup_Tenants_Details")}},
        {QStringLiteral("estates"), {QStringLiteral("Setup_Estates"), QStringLiteral("Setup_Estates_Details")}},
        {QStringLiteral("photos"), {QStringLiteral("Setup_Estates"), QStringLiteral("Setup_Estates_Details")}},
        {QStringLiteral("units"), {QStringLiteral("Setup_Units"), QStringLiteral("Setup_Units_Details")}},
        {QStringLiteral("sponsers"), {QStringLiteral("Sponsers_List")}},
        {QStringLiteral("lease"), {QStringLiteral("Leases_List"), QStringLiteral("Lease_Details")}},
        {QStringLiteral("bills_c"), {QStringLiteral("Lease_Details")}},
        {QStringLiteral("damages"), {QStringLiteral("Lease_Details")}},
        {QStringLiteral("mantenance"), {QStringLiteral("Lease_Details")}},
        {QStringLiteral("settings"),
         {QStringLiteral("Settings_Firm"), QStringLiteral("Settings_Tax"), QStringLiteral("Settings_Vouchers")}},
    };
    return screens;
}

// The tables the postings keep, which no client SQL writes.
const QStringList &PostedTables()
{
    static const QStringList tables{QStringLiteral("tenant_ledger"), QStringLiteral("cash_ledger"),
                                    QStringLiteral("cash_insurance_ledger"), QStringLiteral("cashtransfer"),
                                    QStringLiteral("cashinsurancetransfer"), QStringLiteral("cashtransferbetweenbooks"),
                                    QStringLiteral("cash_box_days"), QStringLiteral("cash_box_totals")};
    return tables;
}

bool IsPostedTable(const QString &table)
{
    return PostedTables().contains(table);
}

bool WritesPostedAmount(const TTableUse &use, const QString &table)
{
    const QStringList amounts = PostedAmountColumns(table);
    if (amounts.isEmpty())
        return false;
    if (use.kind == TSqlAccessKind::Insert && !use.valuesKnown)
        return true;
    return std::any_of(use.columns.cbegin(), use.columns.cend(),
                       [&](const QString &column) { return amounts.contains(column.toLower()); });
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

std::optional<TMethodRight> UsersTableRight(const TTableUse &use, bool screenRights)
{
    if (use.path == TClientSqlPath::Apply)
        return TMethodRight::LoggedIn();  // row by row in the users tables' hooks
    if (screenRights)
        return Flag(TUserFlag::CanEditPerm);
    switch (use.kind) {
    case TSqlAccessKind::Insert:
        return Flag(TUserFlag::CanAddUser) & Flag(TUserFlag::CanAddGroup) & Flag(TUserFlag::CanEditPerm);
    case TSqlAccessKind::Update:
        return Flag(TUserFlag::CanEditPerm);
    case TSqlAccessKind::Delete:
        return Flag(TUserFlag::CanDelUser) & Flag(TUserFlag::CanDelGroup);
    case TSqlAccessKind::Read:
        break;
    }
    return TMethodRight::LoggedIn();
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

} // namespace

QStringList PostedAmountColumns(const QString &table)
{
    const QString name = table.toLower();
    if (name == QLatin1String("tenants"))
        return {QStringLiteral("debits"), QStringLiteral("credits")};
    if (name == QLatin1String("lease"))
        return {QStringLiteral("credits"), QStringLiteral("insurancecredits"), QStringLiteral("insurancedebits"),
                QStringLiteral("total_cost")};
    return {};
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
        const TSqlAccessKind kind = row.UpdateKind == ukInsert   ? TSqlAccessKind::Insert
                                    : row.UpdateKind == ukDelete ? TSqlAccessKind::Delete
                                                                 : TSqlAccessKind::Update;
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
    const QString table = use.table.toLower();
    const bool write = use.kind != TSqlAccessKind::Read;
    if (table == QLatin1String("secpasswords"))
        return std::nullopt;
    if (table == QLatin1String("seclog")) {
        if (write)
            return std::nullopt;
        return Flag(TUserFlag::CanViewUserLog) & Screen(QStringLiteral("User_Log"), QStringLiteral("Open"));
    }
    if (!write)
        return TMethodRight::LoggedIn();
    if (table == QLatin1String("secusers") || table == QLatin1String("secuserslist"))
        return UsersTableRight(use, table == QLatin1String("secuserslist"));
    if (IsPostedTable(table))
        return std::nullopt;
    if (table == QLatin1String("vouchers")) {
        if (use.path == TClientSqlPath::Text)
            return std::nullopt;
        return TMethodRight::LoggedIn();  // the posting hooks decide each row
    }
    if (WritesPostedAmount(use, table))
        return std::nullopt;
    const QStringList keys = WritingScreens().value(table);
    if (keys.isEmpty())
        return Flag(TUserFlag::CanEditPerm);
    std::optional<TMethodRight> right;
    for (const QString &key : keys) {
        const TMethodRight one = Screen(key, OperationOf(use.kind));
        right = right ? *right | one : one;
    }
    return right;
}

void RequireTableUse(const TTableUse &use)
{
    const std::optional<TMethodRight> right = TableUseRight(use);
    const TServerSessionState &session = SessionState();
    if (right && right->grantedTo(session))
        return;
    WriteLogLine(QStringLiteral("Refused %1 %2 to user %3 (%4): %5")
                     .arg(OperationOf(use.kind), use.table, session.User.User_name)
                     .arg(session.User.User_id)
                     .arg(right ? QStringLiteral("it needs ") + right->text() : QStringLiteral("never allowed")));
    throw Exception(RefusalText(use, right));
}

QList<TNeverWritten> ClientTextNeverWrites()
{
    QList<TNeverWritten> never{{QStringLiteral("secpasswords"), {}, false},
                               {QStringLiteral("seclog"), {}, false},
                               {QStringLiteral("vouchers"), {}, true}};
    for (const QString &table : PostedTables())
        never.append({table, {}, true});
    for (const char *table : {"tenants", "lease"})
        never.append({QLatin1String(table), PostedAmountColumns(QLatin1String(table)), true});
    return never;
}

QList<TClientReadOnly> ClientRoleReadOnly()
{
    QList<TClientReadOnly> readOnly;
    for (const TNeverWritten &never : ClientTextNeverWrites()) {
        if (!never.writtenOnSessions)
            readOnly.append({never.table, never.columns});
    }
    return readOnly;
}
