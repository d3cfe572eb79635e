#include "server/Method_Admin.h"
#include "server/Method_Admin_p.h"

#include "core/Amount_Checks.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/ClientSql.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Amount_Hooks.h"
#include "server/Date_Hooks.h"
#include "server/List_References.h"
#include "server/Master_Keys.h"
#include "server/Master_References.h"
#include "server/User_Security.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "server/books/Cash_Transfers.h"
#include "server/books/Lease_Guard.h"
#include "server/books/Lease_Recompute.h"
#include "server/books/Voucher_Deletion.h"
#include "server/books/Voucher_Postings.h"
#include "server/books/Voucher_Sums.h"
#include "server/files/DB_Table_Operation3.h"
#include "server/files/File_Store.h"
#include "server/security/Insert_Literals.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DB_Upgrade.h"
#include "server/storage/Session_Connection.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// The rows the client's criteria picked on the connection of the client's text, as one
// condition that picks exactly them on the server's own connection, with its values: their
// places and, where the engine has them, versions, read there (a row written since is no longer
// picked), each set bound as one value. Read to the end or refused: a read stopped at the time
// limit is an error.
struct TPickedRows
{
    QString condition;
    QVariantList values;
    qsizetype count = 0;
};

TPickedRows RowsPickedBy(TDbConnection &client, const QString &table, const QString &criteria)
{
    const TSqlDialect &dialect = client.dialect();
    QSqlQuery rows = client.exec(dialect.pickRowsSql(table, criteria));
    TPickedRows picked{dialect.pickedRowsSql(), {}, 0};
    if (!client.nextRow(rows))
        return picked;
    picked.count = rows.value(0).toLongLong();
    for (int column = 1; column < rows.record().count(); ++column)
        picked.values.append(rows.value(column).toString());
    return picked;
}

// DeleteRecord's rules and delete for the rows the condition (with its values) picks, inside
// the caller's transaction, each one statement: a master row still in use or a list item still
// held is refused, a deleted lease takes back its postings (its unit is added to leaseUnits, to
// be freed after the delete). How many rows the delete deleted; -1 when the engine cannot say.
qsizetype DeletePickedRows(TDbConnection &db, const QString &table, const QString &rows, const QVariantList &values,
                           QList<int> &leaseUnits)
{
    RefuseMasterRowsInUse(db, table, rows, values);
    RefuseListItemsInUse(db, table, rows, values);
    leaseUnits += UnitsOfLeasesToDelete(db, table, rows, values);
    for (const int lease : LeasesToDelete(db, table, rows, values))
        ReverseLeasePostings(db, lease);
    return db.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + rows, values).numRowsAffected();
}

QString RowsChangedWhileDeletedText(qsizetype count, int limitMs)
{
    return SvrText(TSvrText::NoRecordWasDeletedAnotherSession, count, limitMs / 1000);
}

using method_admin::kCrLf;
using method_admin::LogLine;

QString NotOpenText()
{
    return SvrText(TSvrText::NoDatabaseIsOpenForThis);
}

QString ProviderNotFoundText(const QString &name)
{
    return SvrText(TSvrText::ProviderNotFound2, name);
}

QString SelectText(const QString &expression, const QString &table, const QString &criteria)
{
    QString sql = QStringLiteral("Select ") + expression + QStringLiteral(" From ") + table;
    if (!criteria.trimmed().isEmpty())
        sql += QStringLiteral(" Where (") + criteria + u')';
    return sql;
}

// A looked-up value as the client reads it: "0" for nothing; amounts (the engines' fractional
// numbers, exact decimal texts on the server engine) as plain decimals; Booleans as
// "True"/"False".
QString LookupText(const QVariant &value, const QMetaType &columnType)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const bool fractional = type == QMetaType::Double || type == QMetaType::Float
        || columnType.id() == QMetaType::Double || columnType.id() == QMetaType::Float;
    if (fractional) {
        try {
            return MoneyFromDbValue(value).toString();
        } catch (const std::exception &) {
            return value.toString(); // beyond an amount's range: as the engine gave it
        }
    }
    return value.toString();
}

// The next key GetNextID gave, as the integer the client takes.
int NextIdAsInteger(const QVariant &next)
{
    const auto notAnInteger = [&] { return Exception(SvrText(TSvrText::NotAValidInteger, next.toString())); };
    switch (next.typeId()) {
    case QMetaType::Double: {
        const qint64 whole = Money::fromDouble(next.toDouble()).roundTo(0).wholePart();
        if (whole < INT_MIN || whole > INT_MAX)
            throw notAnInteger();
        return int(whole);
    }
    case QMetaType::QString: {
        bool ok = false;
        const int value = next.toString().trimmed().toInt(&ok);
        if (!ok)
            throw notAnInteger();
        return value;
    }
    default: {
        bool ok = false;
        const qint64 value = next.toLongLong(&ok);
        if (!ok || value < INT_MIN || value > INT_MAX)
            throw notAnInteger();
        return int(value);
    }
    }
}

struct DesignedProvider
{
    const char *name;
    const char *sql;
    const char *defaultValues;
};

// The providers every session has from the start; the client names further ones itself.
const DesignedProvider kDesignedProviders[] = {
    {"ParamDS", "Select * From ValueListsD where List_id  = :P1", "1"},
    {"CommonDS", "Select * From  CustomFields", ""},
    {"SecUser", "Select * From secUsers\r\n\r\n:P1", "1"},
    {"User_log",
     "Select \r\n[secLog].*\r\n,[secUsers].[User_name],\r\n[Table_List].[Table_Name]\r\nFrom \r\n"
     "([secLog] inner join secUsers on \r\n(SecLog.User_Id=secUsers.User_ID) \r\n)\r\n"
     "left join [Table_List] on ([secLog].[Table_ID]=[Table_List].[Table_id])\r\n\r\n\r\n:P1\r\n\r\n",
     "1"},
    {"TableList", "Select * from [Table_List]\r\n :P1", "WHERE 1=1"},
    {"General", "Select  * \r\n :P1", ""},
    {"Lists",
     "Select \r\n[Lists].[List_Id] , [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e] , "
     "[Lists].[Can_Del] , [Lists].[Can_Edit]\r\nFrom \r\n[Lists]\r\n\r\nwhere List_id  = :P1",
     ""},
    {"List_Names",
     "Select \r\n[List_Names].[List_Id] , [List_Names].[Name_a] , [List_Names].[Is_system] , "
     "[List_Names].[Name_e] , [List_Names].[Can_Add]\r\nFrom \r\n[List_Names]",
     ""},
    {"GeneralSearch", "", ""},
    {"GeneralSearch2", "", ""},
    {"GeneralTable", "", ""},
    {"Value_Lists", "", ""},
    {"Value_ListD", "", ""},
};

// A voucher's User_id names the cash box it went through: a voucher applied through a provider
// is recorded as the session user's (the voucher dialogs put the current user there). That a saved
// voucher keeps its user is the books' check (Voucher_Checks). Runs before the postings, which
// follow the user's box.
void InstallVoucherUserHook(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("Vouchers"), [](TApplyRow &row) {
        const QString user = QStringLiteral("User_id");
        if (!TRpcSession::current() || !SessionState().LoggedIn || row.Fields().IndexOf(user) < 0)
            return;
        if (row.UpdateKind() == ukInsert)
            row.SetNewValue(user, SessionUserOr(0));
    });
}

// False when the statement, as the classifier read it, only reads tables.
bool Writes(const QList<TSqlAccess> &accesses)
{
    return std::any_of(accesses.cbegin(), accesses.cend(),
                       [](const TSqlAccess &access) { return access.kind != TSqlAccessKind::Read; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The instance's state
// ---------------------------------------------------------------------------------------------

// Runs the statement on the session's connection. Nothing when the connection is closed, or
// (with the message and the statement kept and logged) when the statement fails.
std::optional<QSqlQuery> TMethodAdmin::Private::openQuerySet(const QString &label, const QString &sql,
                                                             const QVariantList &values)
{
    Tx11AdoConnection &connection = db();
    if (!connection.Connected())
        return std::nullopt;
    try {
        return connection.connection().exec(sql, values);
    } catch (const std::exception &error) {
        errorMsg = ErrorText(error) + kCrLf + sql;
        LogLine(QStringLiteral("OpenQuerySet(") + label + QStringLiteral("):") + errorMsg);
        return std::nullopt;
    }
}

bool TMethodAdmin::Private::clientSession()
{
    return TRpcSession::current() && SessionState().LoggedIn;
}

TSqlAccessClassifier &TMethodAdmin::Private::sqlClassifier()
{
    // The copy of the tables is the database's, shared by every session; one made again since
    // (a schema changed) replaces the classifier.
    std::shared_ptr<const TSqlSchemaCopy> copy = SharedSqlSchemaCopy(connection.Params(), DatabaseSchema());
    if (!classifier || classifier->schemaCopy() != copy) {
        // Tables the schema does not describe (user tables) are learnt from the catalogue.
        classifier = std::make_unique<TSqlAccessClassifier>(std::move(copy), [this](const QString &table) {
            TDbConnection &current = db().connection();
            QStringList names;
            if (!DatabaseSchema().table(table)) {
                for (const TDbColumnInfo &column : current.dialect().columns(current, table))
                    names.append(column.name);
            }
            return names;
        });
    }
    return *classifier;
}

QString TMethodAdmin::Private::requireClientSql(const QString &text, TClientSqlPath path, bool *writes)
{
    if (writes)
        *writes = true;
    if (!clientSession()) {
        if (writes) {
            try {
                *writes = Writes(sqlClassifier().classify(text));
            } catch (const std::exception &) {}
        }
        return text;
    }
    sqlClassifier();
    QString sql;
    try {
        // What both engines read alike, written once: the check and the engine see this text.
        sql = ReadClientStatement(text);
        const QList<TSqlAccess> accesses = classifier->classify(sql);
        const bool readsTables = std::any_of(accesses.cbegin(), accesses.cend(), [](const TSqlAccess &access) {
            return access.kind == TSqlAccessKind::Read;
        });
        if (writes)
            *writes = Writes(accesses);
        for (TTableUse &use : TableUsesOf(accesses)) {
            use.path = path;
            // A new row's amounts that the postings keep: known when it reads no table and gives
            // them literal values only (what the engine computes may differ from the copy's).
            const QStringList amounts = ColumnsClientTextMayNeverSet(use.table);
            if (use.kind == TSqlAccessKind::Insert && !amounts.isEmpty()) {
                use.valuesKnown = !readsTables && InsertGivesLiterals(sql, amounts);
                if (use.valuesKnown)
                    use.columns = classifier->insertedValues(sql, use.table, amounts);
            }
            // A new row's amounts that may not go below 0: literal values, none below 0.
            const QStringList checked = NonNegativeAmountColumns(use.table);
            if (use.kind == TSqlAccessKind::Insert && !checked.isEmpty())
                use.amountsBelowZero = readsTables || !InsertGivesLiteralsNotBelowZero(sql, checked);
            RequireTableUse(use);
            if ((use.kind == TSqlAccessKind::Insert || use.kind == TSqlAccessKind::Update)
                && RequireStoredNames(db(), sql, use.table, use.kind == TSqlAccessKind::Insert, use.columns))
                nameClaims.append([this, sql, use] {
                    RequireStoredNames(db(), sql, use.table, use.kind == TSqlAccessKind::Insert, use.columns);
                });
        }
    } catch (const Exception &refusal) {
        refuseClientSql(refusal, text);
    }
    return sql;
}

QStringList TMethodAdmin::Private::readClientStatements(const QString &text)
{
    if (!clientSession())
        return SplitSqlStatements(text);
    try {
        return ReadClientSql(text);
    } catch (const Exception &refusal) {
        refuseClientSql(refusal, text);
    }
}

QString TMethodAdmin::Private::readClientPart(const QString &text)
{
    if (!clientSession())
        return text;
    try {
        return ReadClientSqlPart(text);
    } catch (const Exception &refusal) {
        refuseClientSql(refusal, text);
    }
}

void TMethodAdmin::Private::refuseClientSql(const Exception &refusal, const QString &text)
{
    errorMsg = refusal.message();
    LogLine(QStringLiteral("Refused client SQL of user %1: ").arg(SessionState().User.User_name) + errorMsg + kCrLf
            + text);
    throw refusal;
}

std::optional<QString> TMethodAdmin::Private::acceptFileTableUse(const QString &label, const QString &tableName,
                                                                 const QString &fieldName, const QString &criteria,
                                                                 TSqlAccessKind kind)
{
    if (!clientSession() || tableName.isEmpty())
        return criteria; // no table: the method's own refusal
    // The names as the file store reads them, "[Scans]" as Scans.
    const QString table = SqlNameWithoutBrackets(tableName);
    const QString field = SqlNameWithoutBrackets(fieldName);
    try {
        if (!IsSqlIdentifier(table))
            throw Exception(BadTableText(tableName));
        // A user table (one the schema does not have) holds files in any column, under its own
        // methods' right; a table of the schema only in the columns the table of tables names.
        const bool userTable = !DatabaseSchema().table(table);
        const TWritableTable *entry = WritableTableOf(table);
        if (!userTable && (!entry || entry->fileColumns.isEmpty()))
            throw Exception(SvrText(TSvrText::TheRowsOfTheTableHold, table));
        if (!userTable && !field.isEmpty() && !entry->fileColumns.contains(field, Qt::CaseInsensitive))
            throw Exception(SvrText(TSvrText::TheColumnOfTheTableHolds2, field, table));
        QString part = criteria;
        if (!criteria.trimmed().isEmpty()) {
            // Only a condition both engines read alike (ReadClientSqlPart refuses the rest); the
            // method runs the part as read, so the engine runs the statement that was checked.
            part = ReadClientSqlPart(criteria);
            const QList<TSqlAccess> accesses = sqlClassifier().classify(SelectText(QStringLiteral("*"), table, part));
            for (const TSqlAccess &access : accesses) {
                if (access.kind != TSqlAccessKind::Read || access.table.compare(table, Qt::CaseInsensitive) != 0)
                    throw Exception(SvrText(TSvrText::TheCriteriaMayOnlyReadThe, table));
            }
        }
        TTableUse use{kind, table, {}, TClientSqlPath::FileStore};
        if (!field.isEmpty())
            use.columns.append(field);
        RequireTableUse(use);
        return part;
    } catch (const std::exception &error) {
        errorMsg = ErrorText(error);
        LogLine(label + errorMsg);
        return std::nullopt;
    }
}

std::optional<TMethodAdmin::Private::TRowCopyOut>
TMethodAdmin::Private::acceptRowCopyOut(const QString &encodedTable, const QString &encodedField,
                                        const QString &encodedCriteria)
{
    TRowCopyOut row{DecodeFreeText(encodedTable), QString(), DecodeFreeText(encodedCriteria),
                    DecodeFreeText(encodedField)};
    const std::optional<QString> criteria = acceptFileTableUse(QStringLiteral("DocCopyOutForPreview:"), row.table,
                                                               row.field, row.shown, TSqlAccessKind::Read);
    if (!criteria)
        return std::nullopt;
    row.criteria = *criteria;
    return row;
}

// The query of "Select <expression> From <table> Where (<criteria>)" positioned on its first
// row; nothing for no row, a closed connection or a failure. The client's parts are checked
// against the session's rights first (a refusal raises).
std::optional<QSqlQuery> TMethodAdmin::Private::lookup(const QString &label, const QString &table,
                                                       const QString &expression, const QString &criteria)
{
    const QString sql = requireClientSql(SelectText(expression, table, criteria));
    const std::optional<TClientStatements> statements = clientStatements();
    if (!statements)
        return std::nullopt;
    try {
        TDbConnection &client = statements->connection();
        QSqlQuery query = client.exec(sql);
        // A lookup stopped at the time limit is that error, never a value of 0.
        if (client.nextRow(query) && query.record().count() > 0)
            return query;
    } catch (const std::exception &error) {
        errorMsg = ErrorText(error);
        LogLine(QStringLiteral("OpenQuerySet(") + label + QStringLiteral("):") + errorMsg + kCrLf + sql);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: the session
// ---------------------------------------------------------------------------------------------

TMethodAdmin::TMethodAdmin() : d(std::make_unique<Private>())
{
    UseSessionReadingOrder();
    // The providers keep statements of the connection: they drop them before it closes.
    d->shared->AddClosingHandler(this, [this] { d->provs.SetConnection(d->connection); });
    for (const DesignedProvider &designed : kDesignedProviders) {
        Tx11ProviderItem &item = d->provs.Providers().Add(QString::fromLatin1(designed.name));
        item.SetCommandText(QString::fromLatin1(designed.sql));
        item.SetDefaultValues(QString::fromLatin1(designed.defaultValues));
    }
    d->provs.SetConnection(d->connection);
    d->provs.OnUpdateError = [this](Tx11ProviderItem &, const TUpdateError &error) {
        d->errorMsg = error.Message;
        d->errorCode = 1; // the apply layer carries no engine code: 1 marks a refused row
        LogLine(QStringLiteral("Update Error:") + QString::number(d->errorCode) + u':' + error.Message);
    };
    d->provs.CheckClientSql = [this](const QString &sql) { return d->requireClientSql(sql); };
    InstallUserTableHooks(d->provs.Hooks());
    InstallVoucherUserHook(d->provs.Hooks());
    InstallVoucherRightsHook(d->provs.Hooks());
    InstallTableRowRightsHooks(d->provs.Hooks());
    InstallAccountingHooks(d->provs.Hooks(), [this](int voucherId) { d->currentVoucherId = voucherId; });
    InstallListReferenceHooks(d->provs.Hooks());
    InstallMasterReferenceHooks(d->provs.Hooks());
    InstallMasterKeyHooks(d->provs.Hooks());
    InstallLeaseGuardHooks(d->provs.Hooks());
    InstallAmountHooks(d->provs.Hooks());
    InstallDateHooks(d->provs.Hooks());
    d->wire = std::make_unique<TSessionProviders>(
        d->provs,
        [this] {
            d->beginCall();
            d->db();
        },
        [this]() -> Tx11AdoConnection & { return d->db(); });
}

TMethodAdmin::~TMethodAdmin()
{
    d->shared->RemoveClosingHandler(this);
    d->provs.SetConnection(d->connection);
}

void TMethodAdmin::setDbName(const QString &_currDBName)
{
    d->clearError();
    d->dbName = DecodeFreeText(_currDBName);
    const bool opened = d->open(d->dbName);
    if (!TRpcSession::current())
        return;
    TServerSessionState &state = SessionState();
    // A login was checked against one database and does not carry over to another.
    if (state.LoggedIn && state.DbName.trimmed().compare(d->sessionDb, Qt::CaseInsensitive) != 0)
        ClearSessionUser();
    state.DbName = d->sessionDb;
    if (opened)
        state.Engine = d->connection.Params().engine;
}

bool TMethodAdmin::GetConnectionType(bool &IsAccess)
{
    d->beginCall();
    TMMConnectionSettings settings;
    settings.InitConn();
    if (!d->dbName.isEmpty()) {
        ReadServerDBSettings(d->dbName, settings);
    } else {
        const std::optional<TMMConnectionSettings> configured = TakeDefaultDatabase();
        if (!configured || IsBlank(configured->DatabaseNAme))
            return false;
        settings = *configured;
    }
    if (settings.EngineType == etAccess)
        IsAccess = true;
    else if (settings.EngineType == etSQLServer)
        IsAccess = false;
    return true;
}

QString TMethodAdmin::GetVersion()
{
    d->beginCall();
    return AppVersion();
}

QString TMethodAdmin::ErrorMessage()
{
    return d->errorMsg;
}

int TMethodAdmin::ErrorMessageCode()
{
    return d->errorCode;
}

int TMethodAdmin::Get_ServerDate()
{
    d->beginCall();
    return DateToDateInt(QDateTime::currentDateTime());
}

int TMethodAdmin::Get_ServerTime()
{
    d->beginCall();
    return TimeToTimeInt(QTime::currentTime());
}

void TMethodAdmin::RepairDB(int pUser_ID, const TRpcCallback &pCallBack, bool DropPosted)
{
    Q_UNUSED(pUser_ID)
    Q_UNUSED(DropPosted)
    d->beginCall();
    if (!d->db().Connected())
        throw Exception(d->connection.NotOpenReason());
    pCallBack.notify(QStringLiteral("Reset:1"));
    // Compacting cannot run inside a transaction; the session's calls leave none open.
    // The tables' owner compacts them: the session's own connection, the server's login.
    TDbConnection &db = d->connection.connection();
    db.dialect().reclaimSpace(db);
    pCallBack.notify(QStringLiteral("Update:1:1"));
}

bool TMethodAdmin::FixArabicInDB()
{
    d->beginCall();
    return false;
}

void TMethodAdmin::UpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks, qint16 PTable_ID,
                                 double PAutoNo)
{
    Q_UNUSED(pUser_ID)
    Q_UNUSED(op_Security)
    Q_UNUSED(op_Table)
    Q_UNUSED(pRemarks)
    Q_UNUSED(PTable_ID)
    Q_UNUSED(PAutoNo)
    d->beginCall();
}

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: named providers
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::SetProviderSQLEncr(const QString &pProviderName, const QString &pSQL, const QString &CRI)
{
    d->beginCall();
    try {
        const QString name = LetterPairDecode(pProviderName);
        QString sql = DecodeFreeText(pSQL);
        if (!CRI.isEmpty()) {
            QString criteria = DecodeFreeText(CRI);
            criteria.replace(u'*', u'%');
            sql += QStringLiteral("  where ") + criteria;
        }
        Tx11ProviderCollection &items = d->provs.Providers();
        int index = items.IndexOfName(name);
        if (index < 0) {
            items.Add(name);
            index = items.IndexOfName(name);
        }
        Tx11ProviderItem &item = items.Items(index);
        item.SetConnection(d->provs.Connection());
        item.SetCommandText(sql);
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        WriteLog(QStringLiteral("\r\nSetParams: Provider name (") + pProviderName + QStringLiteral(") not found.")
                 + d->errorMsg);
        return false;
    }
}

bool TMethodAdmin::SetProviderSQL(const QString &pProviderName, const QString &pSQL, const QString &pParams)
{
    d->beginCall();
    const int index = d->provs.Providers().IndexOfName(pProviderName);
    if (index < 0) {
        WriteLog(QStringLiteral("\r\nSetParams: Provider name (") + pProviderName + QStringLiteral(") not found."));
        d->errorMsg = ProviderNotFoundText(pProviderName);
        return false;
    }
    try {
        Tx11ProviderItem &item = d->provs.Providers().Items(index);
        item.SetCommandText(pSQL);
        if (!pParams.isEmpty()) {
            d->db();
            item.SetParams(pParams);
        }
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::SetProviderParams(const QString &pProviderName, const QString &pParams)
{
    d->beginCall();
    d->db();
    try {
        if (d->provs.SetParams(pProviderName, pParams))
            return true;
        d->errorMsg = ProviderNotFoundText(pProviderName);
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
    }
    return false;
}

bool TMethodAdmin::CloseProvider(const QString &pProviderName)
{
    d->beginCall();
    const int index = d->provs.Providers().IndexOfName(pProviderName);
    if (index >= 0)
        d->provs.Providers().Items(index).Close();
    return true;
}

bool TMethodAdmin::RefreshProvider(const QString &pProviderName)
{
    d->beginCall();
    d->db();
    try {
        d->provs.RequeryProvider(LetterPairDecode(pProviderName));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: generic data services
// ---------------------------------------------------------------------------------------------

QVariant TMethodAdmin::DLookup_1(const QString &table, const QString &expression, const QString &criteria)
{
    const std::optional<QSqlQuery> query = d->lookup(QStringLiteral("DLookup_1"), table, expression, criteria);
    if (!query || query->value(0).isNull())
        return QVariant(0);
    return query->value(0);
}

int TMethodAdmin::DCount_1(const QString &table, const QString &criteria)
{
    return DLookup_1(table, QStringLiteral("Count(*) As The_Total_Count"), criteria).toInt();
}

QString TMethodAdmin::DLookup(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return QStringLiteral("0");
    const std::optional<QSqlQuery> query = d->lookup(QStringLiteral("DLookup_1"), table, LetterPairDecode(FieldName),
                                                     DecodeFreeText(Criteria));
    if (!query)
        return QStringLiteral("0");
    return LookupText(query->value(0), query->record().field(0).metaType());
}

int TMethodAdmin::DCount(const QString &TableName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return 0;
    return DCount_1(table, DecodeFreeText(Criteria));
}

Money TMethodAdmin::DSum(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return Money();
    const QString expression = QStringLiteral("Sum(") + LetterPairDecode(FieldName)
        + QStringLiteral(") As The_Sum_Amount");
    const QVariant sum = DLookup_1(table, expression, DecodeFreeText(Criteria));
    try {
        return MoneyFromDbValue(sum);
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return Money();
    }
}

int TMethodAdmin::Get_Next_ID(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    const QString field = LetterPairDecode(FieldName);
    if (!IsSqlIdentifier(table))
        throw Exception(BadTableText(table));
    if (!IsSqlIdentifier(field))
        throw Exception(BadFieldText(field));
    // The condition runs inside the server's own statements: as read, so that it is what was checked.
    const QString criteria = d->readClientPart(LetterPairDecode(Criteria));
    d->requireClientSql(SelectText(QStringLiteral("Max(") + field + u')', table, criteria));
    // A number that could not be read is the error with its reason (no place, the time limit, the
    // engine's), never a key of 0 the client would save.
    try {
        Tx11AdoConnection &connection = d->db();
        if (!connection.Connected())
            throw Exception(d->errorMsg.isEmpty() ? NotOpenText() : d->errorMsg);
        return NextIdAsInteger(connection.GetClientNextID(table, field, criteria));
    } catch (const Exception &error) {
        d->errorMsg = error.message();
        throw;
    }
}

bool TMethodAdmin::Exec_1(const QString &statements)
{
    if (!d->db().Connected())
        return false;
    return d->runStatements(SplitSqlStatements(statements), d->connection.connection());
}

bool TMethodAdmin::Private::runStatements(const QStringList &list, TDbConnection &db, qsizetype firstWrite,
                                          const QHash<qsizetype, QList<std::function<void()>>> &claims)
{
    if (list.isEmpty())
        return true;
    QString current;
    try {
        const bool ownTransaction = !db.inTransaction();
        std::optional<TDbTransaction> transaction;
        qsizetype index = 0;
        for (const QString &statement : list) {
            current = statement;
            if (ownTransaction && !transaction && index >= firstWrite)
                transaction.emplace(db);
            if (const auto checks = claims.constFind(index); checks != claims.cend()) {
                LockStoredNames(db);
                for (const std::function<void()> &check : *checks)
                    check();
                CrashPointForTests("stored-names-claimed");
            }
            db.exec(statement);
            ++index;
        }
        current.clear();
        if (transaction)
            transaction->commit();
        return true;
    } catch (const std::exception &error) {
        errorMsg = ErrorText(error);
        LogLine(QStringLiteral("Exec_1:") + QString::number(DateToDateInt(QDateTime::currentDateTime())) + u':'
                + errorMsg + u':' + current);
        return false;
    }
}

bool TMethodAdmin::Exec(const QString &Ps)
{
    d->beginCall();
    QStringList statements;
    qsizetype firstWrite = -1;
    QHash<qsizetype, QList<std::function<void()>>> claims;
    d->nameClaims.clear();
    try {
        // Each statement runs as the check read it.
        for (const QString &statement : d->readClientStatements(DecodeFreeText(Ps))) {
            bool writes = true;
            statements.append(d->requireClientSql(statement, TClientSqlPath::Text, &writes));
            if (writes && firstWrite < 0)
                firstWrite = statements.size() - 1;
            if (!d->nameClaims.isEmpty())
                claims.insert(statements.size() - 1, std::exchange(d->nameClaims, {}));
        }
    } catch (const Exception &) {
        d->nameClaims.clear();
        return false; // refused, with the reason in ErrorMessage, as the other failures
    }
    const std::optional<TClientStatements> client = d->clientStatements();
    if (!client)
        return false;
    try {
        // Only what writes takes the write lock: the reads before the first write run as reads.
        return d->runStatements(statements, client->connection(), firstWrite < 0 ? statements.size() : firstWrite,
                                claims);
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::DeleteRecord(const QString &TableName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return false;
    QString criteria;
    try {
        // The condition also runs inside the server's own statements around the delete: as read.
        criteria = d->readClientPart(DecodeFreeText(Criteria));
    } catch (const Exception &) {
        return false; // refused, with the reason in ErrorMessage
    }
    if (IsBlank(criteria)) {
        d->errorMsg = SvrText(TSvrText::DeletingNeedsAConditionNoRecord);
        return false;
    }
    try {
        d->requireClientSql(QStringLiteral("Delete From ") + table + QStringLiteral(" where ") + criteria,
                            TClientSqlPath::DeleteRecord);
    } catch (const Exception &) {
        return false; // refused, with the reason in ErrorMessage
    }
    try {
        const std::optional<TClientStatements> statements = d->clientStatements();
        if (!statements) {
            if (d->errorMsg.isEmpty())
                d->errorMsg = NotOpenText();
            return false;
        }
        TDbConnection &client = statements->connection();
        TDbConnection &db = d->db().connection();
        QList<int> leaseUnits;
        if (&client == &db) {
            // The client's text runs on the server's own connection: the rows are picked inside
            // the delete's write transaction, where no other session writes them, so the
            // criteria are the set.
            TDbTransaction transaction(db);
            DeletePickedRows(db, table, u'(' + criteria + u')', {}, leaseUnits);
            FreeUnitsOfDeletedLeases(db, leaseUnits);
            transaction.commit();
            return true;
        }
        // The whole delete keeps to the client statements' time limit, or nothing is deleted.
        const int limit = ClientStatementLimitMs();
        const QDeadlineTimer deadline = limit > 0 ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever);
        // The criteria run where the client's text runs; the server's login deletes the rows
        // they picked, by place and version, in one statement. A row another session wrote
        // between the pick and the delete is not deleted by it; the rows deleted stay held by
        // the transaction (a session that would write one waits for its end), and the rows are
        // picked again, until a pick finds none but those deleted: every row the criteria meet
        // is deleted, or none, and the answer says how many were written meanwhile. The pick of
        // the client's connection still sees the rows this transaction deleted; the delete
        // finds them no more.
        TDbTransaction transaction(db);
        const QString plan = db.dialect().pickedRowsPlanSql();
        if (!plan.isEmpty())
            db.exec(plan);
        qsizetype deleted = 0;
        qsizetype changed = 0;
        for (;;) {
            // Rows written meanwhile until the limit are the reason, whichever step it stopped.
            const auto changedUntilTheLimit = [&] {
                if (changed == 0 || !deadline.hasExpired())
                    return false;
                d->errorMsg = RowsChangedWhileDeletedText(changed, limit);
                return true;
            };
            if (changedUntilTheLimit())
                return false;
            TPickedRows picked;
            try {
                picked = RowsPickedBy(client, table, criteria);
            } catch (const Exception &) {
                if (changedUntilTheLimit())
                    return false;
                throw;
            }
            const qsizetype left = picked.count - deleted;
            if (left <= 0)
                break;
            CrashPointForTests("delete-record-picked");
            if (changedUntilTheLimit())
                return false;
            if (deadline.hasExpired())
                throw Exception(ClientStatementTimeText(limit));
            const qsizetype affected = DeletePickedRows(db, table, picked.condition, picked.values, leaseUnits);
            if (affected < 0 || affected >= left)
                break; // unknown: taken as all
            deleted += affected;
            changed = left - affected;
        }
        if (deadline.hasExpired())
            throw Exception(ClientStatementTimeText(limit));
        FreeUnitsOfDeletedLeases(db, leaseUnits);
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::CheckIfTableExist(const QString &TableName)
{
    d->beginCall();
    TDbConnection &db = d->db().connection();
    return db.dialect().tableExists(db, TableName.trimmed());
}

bool TMethodAdmin::GetList(int pList_id, QString &List)
{
    d->beginCall();
    List.clear();
    std::optional<QSqlQuery> query = d->openQuerySet(
        QStringLiteral("GetList"), QStringLiteral("Select * From [ValueListsD] Where List_id=?"), {pList_id});
    if (!query) {
        if (d->errorMsg.isEmpty())
            d->errorMsg = NotOpenText();
        return false;
    }
    try {
        const QSqlRecord record = query->record();
        const int rowId = record.indexOf(QStringLiteral("Row_id"));
        const int rowData = record.indexOf(QStringLiteral("Row_data"));
        if (rowId < 0 || rowData < 0)
            throw Exception(SvrText(TSvrText::RowFieldsNotFound));
        QStringList items;
        while (query->next())
            items.append(query->value(rowId).toString() + u'.' + query->value(rowData).toString());
        List = items.join(u'|');
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::DeleteVlaueLists(int pList_id, int pUser_ID, const QString &ProvName)
{
    Q_UNUSED(pUser_ID)
    d->beginCall();
    bool deleted = false;
    try {
        TDbConnection &db = d->db().connection();
        TDbTransaction transaction(db);
        db.exec(QStringLiteral("Delete From [ValueListsD] Where List_id=?"), {pList_id});
        db.exec(QStringLiteral("Delete From [ValueLists] Where List_id=?"), {pList_id});
        transaction.commit();
        deleted = true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        LogLine(QStringLiteral("DeleteVlaueLists:") + d->errorMsg);
    }
    try {
        d->provs.RequeryProvider(ProvName);
    } catch (const std::exception &error) {
        LogLine(QStringLiteral("DeleteVlaueLists:") + ErrorText(error));
    }
    return deleted;
}

bool TMethodAdmin::KillUncompleteTrans(bool IsRightLeft)
{
    d->beginCall();
    const QString none = SvrTextIn(IsRightLeft, TSvrText::NoUncompleteTransactions);
    try {
        if (DCount_1(QStringLiteral("Emp_trans"), QStringLiteral("Check_in <> Check_out")) == 0)
            throw Exception(none);
        d->db().ExecuteSQL(QStringLiteral("Delete From Emp_trans Where Check_in <> Check_out"));
        return true;
    } catch (const std::exception &) {
        d->errorMsg = none;
        return false;
    }
}

bool TMethodAdmin::RunSqlScriptInTransaction(Tx11AdoConnection &connection, const QString &script)
{
    const QString text = StripSqlComments(script);
    if (text.trimmed().isEmpty())
        return true;
    QString current;
    try {
        TDbConnection &db = connection.connection();
        TDbTransaction transaction(db);
        for (const QString &statement : SplitSqlStatements(text)) {
            current = statement;
            db.exec(statement);
        }
        current.clear();
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error) + kCrLf + current;
        LogLine(QStringLiteral("RunSqlScriptInTransaction:") + d->errorMsg);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: schema upgrade, access for the other data methods
// ---------------------------------------------------------------------------------------------

void TMethodAdmin::DoUpgrade()
{
    d->beginCall();
    UpgradeSessionDatabase(d->db());
}

Tx11AdoConnection &TMethodAdmin::Connection()
{
    return d->db();
}

Tx11ProviderList &TMethodAdmin::Providers()
{
    return d->provs;
}

const QString &TMethodAdmin::DbName() const
{
    return d->dbName;
}

bool TMethodAdmin::IsAccess() const
{
    return d->isAccess;
}

int TMethodAdmin::TrueValue() const
{
    return d->trueValue;
}

IDataProvider *TMethodAdmin::dataProvider()
{
    return d->wire.get();
}

// ---------------------------------------------------------------------------------------------
// Archive: what the archive's units take from the session
// ---------------------------------------------------------------------------------------------

void TMethodAdmin::BeginCall()
{
    d->beginCall();
}

void TMethodAdmin::SetErrorMessage(const QString &text)
{
    d->errorMsg = text;
}

QList<TFileList> &TMethodAdmin::FileList()
{
    return d->files.fileList;
}

// ---------------------------------------------------------------------------------------------
// Unit routines
// ---------------------------------------------------------------------------------------------

void method_admin::RegisterSessionMethods(TRpcClassBinder<TMethodAdmin> &methods)
{
    using namespace published;
    // The named providers' two methods; what each provider may reach is the provider's own rule.
    methods.guardMethod(QStringLiteral("AS_GetRecords"), ClientText(LoggedIn()))
        .guardMethod(QStringLiteral("AS_ApplyUpdates"), LoggedIn());
    methods.registerMethod(QStringLiteral("setDbName"), &TMethodAdmin::setDbName, BeforeLogin())
        .registerMethod(QStringLiteral("GetConnectionType"), &TMethodAdmin::GetConnectionType, BeforeLogin())
        .registerMethod(QStringLiteral("GetVersion"), &TMethodAdmin::GetVersion, BeforeLogin())
        .registerMethod(QStringLiteral("ErrorMessage"), &TMethodAdmin::ErrorMessage, BeforeLogin())
        .registerMethod(QStringLiteral("ErrorMessageCode"), &TMethodAdmin::ErrorMessageCode, LoggedIn())
        .registerMethod(QStringLiteral("Get_ServerDate"), &TMethodAdmin::Get_ServerDate, LoggedIn())
        .registerMethod(QStringLiteral("Get_ServerTime"), &TMethodAdmin::Get_ServerTime, LoggedIn())
        .registerMethod(QStringLiteral("RepairDB"), &TMethodAdmin::RepairDB, Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("FixArabicInDB"), &TMethodAdmin::FixArabicInDB, LoggedIn())
        .registerMethod(QStringLiteral("UpdateLogUser"), &TMethodAdmin::UpdateLogUser, LoggedIn())
        .registerMethod(QStringLiteral("SetProviderSQLEncr"), &TMethodAdmin::SetProviderSQLEncr, LoggedIn())
        .registerMethod(QStringLiteral("SetProviderSQL"), &TMethodAdmin::SetProviderSQL, LoggedIn())
        .registerMethod(QStringLiteral("SetProviderParams"), &TMethodAdmin::SetProviderParams, LoggedIn())
        .registerMethod(QStringLiteral("CloseProvider"), &TMethodAdmin::CloseProvider, LoggedIn())
        .registerMethod(QStringLiteral("RefreshProvider"), &TMethodAdmin::RefreshProvider, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("DLookup"), &TMethodAdmin::DLookup, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("DCount"), &TMethodAdmin::DCount, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("DSum"), &TMethodAdmin::DSum, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("Get_Next_ID"), &TMethodAdmin::Get_Next_ID, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("Exec"), &TMethodAdmin::Exec, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("DeleteRecord"), &TMethodAdmin::DeleteRecord, ClientText(LoggedIn()))
        .registerMethod(QStringLiteral("CheckIfTableExist"), &TMethodAdmin::CheckIfTableExist, LoggedIn())
        .registerMethod(QStringLiteral("GetList"), &TMethodAdmin::GetList, LoggedIn())
        .registerMethod(QStringLiteral("DeleteVlaueLists"), &TMethodAdmin::DeleteVlaueLists,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("KillUncompleteTrans"), &TMethodAdmin::KillUncompleteTrans,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DoUpgrade"), &TMethodAdmin::DoUpgrade, BeforeLogin());
}

void RegisterMethodAdmin(TRpcDispatcher &dispatcher)
{
    TRpcClassBinder<TMethodAdmin> methods = dispatcher.registerClass<TMethodAdmin>(QStringLiteral("TMethodAdmin"));
    method_admin::RegisterSessionMethods(methods);
    method_admin::RegisterBooksMethods(methods);
    method_admin::RegisterFilesMethods(methods);
    method_admin::RegisterArchiveMethods(methods);
}

QString ServerVersionText()
{
    return AppVersion();
}

int YearOfIntDate(int dateInt)
{
    const QDateTime date = DateIntToDate(dateInt);
    return date.isValid() ? date.date().year() : 0;
}
