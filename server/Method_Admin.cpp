#include "server/Method_Admin.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Cash_Transfers.h"
#include "server/Common_Types_Server.h"
#include "server/DB_Table_Operation3.h"
#include "server/Doc_Archive.h"
#include "server/DB_Upgrade.h"
#include "server/DBConnectionModule.h"
#include "server/File_Store.h"
#include "server/Lease_Recompute.h"
#include "server/List_References.h"
#include "server/Lease_Guard.h"
#include "server/Master_Keys.h"
#include "server/Master_References.h"
#include "server/Pellix11_AdoDB.h"
#include "server/Pellix11_ProviderList.h"
#include "server/Server_Schema.h"
#include "server/Server_Session.h"
#include "server/User_Security.h"
#include "server/Voucher_Deletion.h"
#include "server/Voucher_Postings.h"
#include "server/Voucher_Sums.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Daily-log lines of this unit quote SQL, which may hold a password: its values are masked.
void LogLine(const QString &text)
{
    WriteLogLine(MaskSqlPasswords(text));
}

QString NotOpenText()
{
    return BiDiText(QStringLiteral("لا توجد قاعدة بيانات مفتوحة لهذه الجلسة."),
                    QStringLiteral("No database is open for this session."));
}

QString ProviderNotFoundText(const QString &name)
{
    return BiDiText(QStringLiteral("المزود غير موجود: "), QStringLiteral("Provider not found: ")) + name;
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
            return value.toString();  // beyond an amount's range: as the engine gave it
        }
    }
    return value.toString();
}

// The next key GetNextID gave, as the integer the client takes.
int NextIdAsInteger(const QVariant &next)
{
    const auto notAnInteger = [&] {
        return Exception(QStringLiteral("'%1' is not a valid integer value").arg(next.toString()));
    };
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

} // namespace

// ---------------------------------------------------------------------------------------------
// The instance's state
// ---------------------------------------------------------------------------------------------

// The providers as the wire serves them: each call starts as the class's methods do.
class TSessionProviders : public IDataProvider
{
public:
    TSessionProviders(Tx11ProviderList &list, std::function<void()> beginCall)
        : m_list(list), m_beginCall(std::move(beginCall))
    {
    }

    TDataPacket GetRecords(const QString &providerName) override
    {
        m_beginCall();
        return m_list.GetRecords(providerName);
    }

    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override
    {
        m_beginCall();
        return m_list.ApplyUpdates(providerName, delta, maxErrors);
    }

private:
    Tx11ProviderList &m_list;
    std::function<void()> m_beginCall;
};

struct TMethodAdmin::Private
{
    // The session's connection, shared with the session's other class.
    std::shared_ptr<TSessionConnection> shared = SessionConnection();
    Tx11AdoConnection &connection = shared->Current();
    Tx11ProviderList provs;
    QString dbName;     // as setDbName was given it, decoded
    QString sessionDb;  // the database the session chose last (the default's own name)
    bool isAccess = false;
    int trueValue = 0;
    QString errorMsg;
    int errorCode = 0;
    int currentVoucherId = 0;  // the number the session's last new voucher got
    std::unique_ptr<TSessionProviders> wire;
    // The file store's steps on the session (its list of handed-out files among them).
    TSessionFiles files{[this]() -> Tx11AdoConnection & { return db(); }, provs, errorMsg};

    void clearError()
    {
        errorMsg.clear();
        errorCode = 0;
    }

    // How every published method but the error readers starts.
    void beginCall()
    {
        clearError();
        followSessionDatabase();
    }

    // The session's connection for a call that works on the database: opened again when it
    // was closed for being idle or for maintenance.
    Tx11AdoConnection &db() { return shared->Connection(); }
    // The open database of the session; raises when there is none.
    TDbConnection &sql() { return db().connection(); }

    // Opens the database (empty: the server's default) in place of the one open before; the
    // providers drop what they kept of the old one. False, with the message, when it does not
    // open (a database that does not open leaves none in use).
    bool open(const QString &name)
    {
        const bool opened = shared->Open(name);
        sessionDb = (opened ? shared->DatabaseName() : name).trimmed();
        if (!opened) {
            errorMsg = shared->LimitText();
            if (errorMsg.isEmpty())
                errorMsg = BiDiText(QStringLiteral("تعذر فتح قاعدة البيانات: "),
                                    QStringLiteral("The database could not be opened: "))
                    + name;
            return false;
        }
        adopt();
        return true;
    }

    // Takes the session's database as the one the methods work on.
    void adopt()
    {
        sessionDb = shared->DatabaseName();
        isAccess = connection.Params().engine == DbEngine::Sqlite;
        trueValue = 1;
    }

    // A logged-in session works on the database its user was checked against: when the session
    // has since named another one (through the security class), the data methods follow it.
    void followSessionDatabase()
    {
        if (!TRpcSession::current())
            return;
        const TServerSessionState &state = SessionState();
        if (!state.LoggedIn || state.DbName.isEmpty() || state.DbName.compare(sessionDb, Qt::CaseInsensitive) == 0)
            return;
        // The security class opened it on the shared connection already.
        if (state.DbName.compare(shared->DatabaseName(), Qt::CaseInsensitive) == 0)
            adopt();
        else
            open(state.DbName);
    }

    // The client's SQL runs inside it: the statements cannot reach the server-only tables.
    // None while the connection is closed.
    std::optional<TClientSqlScope> clientScope()
    {
        Tx11AdoConnection &connection = db();
        if (!connection.Connected())
            return std::nullopt;
        return std::optional<TClientSqlScope>(std::in_place, connection.connection(), ServerOnlyTables());
    }

    // False, with the message, for a table name that is not a plain identifier.
    bool acceptTable(const QString &table)
    {
        if (IsSqlIdentifier(table))
            return true;
        errorMsg = BadTableText(table);
        return false;
    }

    // Runs the work of a user-table method: false on any failure, with the message kept and, with
    // a log prefix, written to the daily log after it (the "Doc" members log the bare message).
    bool attempt(const std::optional<QString> &logPrefix, const std::function<void()> &work)
    {
        try {
            work();
            return true;
        } catch (const std::exception &error) {
            errorMsg = ErrorText(error);
            if (logPrefix)
                LogLine(*logPrefix + errorMsg);
            return false;
        }
    }

    std::optional<QSqlQuery> openQuerySet(const QString &label, const QString &sql, const QVariantList &values = {});
    std::optional<QSqlQuery> lookup(const QString &label, const QString &table, const QString &expression,
                                    const QString &criteria);
};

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

// The query of "Select <expression> From <table> Where (<criteria>)" positioned on its first
// row; nothing for no row, a closed connection or a failure.
std::optional<QSqlQuery> TMethodAdmin::Private::lookup(const QString &label, const QString &table,
                                                       const QString &expression, const QString &criteria)
{
    std::optional<QSqlQuery> query = openQuerySet(label, SelectText(expression, table, criteria));
    if (query && query->next() && query->record().count() > 0)
        return query;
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
        d->errorCode = 1;  // the apply layer carries no engine code: 1 marks a refused row
        LogLine(QStringLiteral("Update Error:") + QString::number(d->errorCode) + u':' + error.Message);
    };
    InstallUserTableHooks(d->provs.Hooks());
    InstallAccountingHooks(d->provs.Hooks(), [this](int voucherId) { d->currentVoucherId = voucherId; });
    InstallListReferenceHooks(d->provs.Hooks());
    InstallMasterReferenceHooks(d->provs.Hooks());
    InstallMasterKeyHooks(d->provs.Hooks());
    InstallLeaseGuardHooks(d->provs.Hooks());
    d->wire = std::make_unique<TSessionProviders>(d->provs, [this] {
        d->beginCall();
        d->db();
    });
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
    state.RightToLeft = false;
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
        throw Exception(NotOpenText());
    pCallBack.notify(QStringLiteral("Reset:1"));
    // Compacting cannot run inside a transaction; the session's calls leave none open.
    // The tables' owner compacts them: the server's login, not the session's client role.
    TDbConnection &db = d->connection.connection();
    const std::unique_ptr<TDbConnection> server = ServerLoginConnection(db);
    TDbConnection &owner = server ? *server : db;
    owner.dialect().reclaimSpace(owner);
    pCallBack.notify(QStringLiteral("Update:1:1"));
}

bool TMethodAdmin::FixArabicInDB()
{
    d->beginCall();
    return false;
}

void TMethodAdmin::UpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks,
                                 qint16 PTable_ID, double PAutoNo)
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
    const auto scope = d->clientScope();
    const std::optional<QSqlQuery> query =
        d->lookup(QStringLiteral("DLookup_1"), table, LetterPairDecode(FieldName), DecodeFreeText(Criteria));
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
    const auto scope = d->clientScope();
    return DCount_1(table, DecodeFreeText(Criteria));
}

Money TMethodAdmin::DSum(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return Money();
    const QString expression =
        QStringLiteral("Sum(") + LetterPairDecode(FieldName) + QStringLiteral(") As The_Sum_Amount");
    const auto scope = d->clientScope();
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
    Tx11AdoConnection &connection = d->db();
    const auto scope = d->clientScope();
    connection.LastError.clear();
    const QVariant next = connection.GetNextID(table, field, LetterPairDecode(Criteria));
    d->errorMsg = connection.LastError;
    if (!next.isValid())
        return 0;
    return NextIdAsInteger(next);
}

bool TMethodAdmin::Exec_1(const QString &statements)
{
    if (!d->db().Connected())
        return false;
    const QStringList list = SplitSqlStatements(statements);
    if (list.isEmpty())
        return true;
    QString current;
    try {
        TDbConnection &db = d->connection.connection();
        // Inside a caller's transaction the statements are part of it; otherwise their own.
        std::optional<TDbTransaction> transaction;
        if (!db.inTransaction())
            transaction.emplace(db);
        for (const QString &statement : list) {
            current = statement;
            db.exec(statement);
        }
        current.clear();
        if (transaction)
            transaction->commit();
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        LogLine(QStringLiteral("Exec_1:") + QString::number(DateToDateInt(QDateTime::currentDateTime())) + u':'
                + d->errorMsg + u':' + current);
        return false;
    }
}

bool TMethodAdmin::Exec(const QString &Ps)
{
    d->beginCall();
    const auto scope = d->clientScope();
    return Exec_1(DecodeFreeText(Ps));
}

bool TMethodAdmin::DeleteRecord(const QString &TableName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    const QString criteria = DecodeFreeText(Criteria);
    if (!d->acceptTable(table))
        return false;
    if (IsBlank(criteria)) {
        d->errorMsg = BiDiText(QStringLiteral("الحذف يحتاج إلى شرط، ولم يحذف أي سجل."),
                               QStringLiteral("Deleting needs a condition; no record was deleted."));
        return false;
    }
    try {
        const auto scope = d->clientScope();
        // A master row still in use is refused; the check and the delete are one transaction.
        std::optional<TDbTransaction> transaction;
        if (IsMasterTable(table)) {
            TDbConnection &db = d->db().connection();
            transaction.emplace(db);
            RefuseMasterRowsInUse(db, table, criteria);
        }
        // A deleted lease leaves its unit free unless another running lease holds it.
        const QList<int> leaseUnits = UnitsOfLeasesToDelete(d->db().connection(), table, criteria);
        d->db().ExecuteSQL(QStringLiteral("Delete From ") + table + QStringLiteral(" where ") + criteria);
        FreeUnitsOfDeletedLeases(d->db().connection(), leaseUnits);
        if (transaction)
            transaction->commit();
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
            throw Exception(QStringLiteral("Field 'Row_id' or 'Row_data' not found"));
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
    const QString none = IsRightLeft ? QStringLiteral("لاتوجد حركات غير مكتملة")
                                     : QStringLiteral("No records for uncomplete transactions");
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
// TMethodAdmin: accounting
// ---------------------------------------------------------------------------------------------

Money TMethodAdmin::CashAmountUser(int UserID, int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCash, TDateTest::OnOrBefore, ADate, TUserTest::EqualIfSet, UserID).balance();
}

Money TMethodAdmin::CashInsuranceAmountUser(int UserID, int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kInsuranceCash, TDateTest::OnOrBefore, ADate, TUserTest::EqualIfSet, UserID).balance();
}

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

Money TMethodAdmin::PreviousCashAmount(int ADate)
{
    d->beginCall();
    return VoucherSum(d->sql(), kRentCash, TDateTest::Before, ADate, TUserTest::All, 0).balance();
}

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

void DayTotals(TDbConnection &db, const TVoucherSet &set, int day, TUserTest test, int user, Money &C, Money &D)
{
    const TVoucherTotals totals = VoucherSum(db, set, TDateTest::On, day, test, user);
    C = totals.credits;
    D = totals.debits;
}

} // namespace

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

void TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebitUSer(int ADate, int vUser_ID, Money &C, Money &D)
{
    d->beginCall();
    DayTotals(d->sql(), kInsuranceCard, ADate, TUserTest::Equal, vUser_ID, C, D);
}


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

Money TMethodAdmin::CashAmount()
{
    d->beginCall();
    return LatestCashLedgerBalance(d->sql());
}

Money TMethodAdmin::UntilDayCashAmount(int UserID, int ADate)
{
    return CashAmountUser(UserID, ADate);
}

Money TMethodAdmin::UntilDayCashInsuranceAmount(int UserID, int ADate)
{
    return CashInsuranceAmountUser(UserID, ADate);
}

Money TMethodAdmin::TenantBalance(Money Tenant_id, qint16 Year_id, qint16 Month_id)
{
    d->beginCall();
    if ((Year_id == 0) != (Month_id == 0)) {
        d->errorMsg = TenantPeriodText();
        LogLine(d->errorMsg);
        return Money();
    }
    return ::TenantBalance(d->sql(), int(Tenant_id.wholePart()), Year_id, Month_id);
}

QString TMethodAdmin::LeaseBalanceStr(Money Lease_ID)
{
    d->beginCall();
    if (Lease_ID == Money())
        return QString();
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

Money TMethodAdmin::GetLease_TenantCtotals(int iLease_id, Money &insCredits, Money &insDebits, Money &Credits,
                                           Money &Debits, Money &TotalLease, Money &TotalDamage, Money &TotalMaint,
                                           Money &TotalServices)
{
    d->beginCall();
    const TTaxRates rates = SessionTaxRates(d->db());
    const TLeaseTotals totals = LeaseTotals(d->sql(), iLease_id, rates);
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

int TMethodAdmin::GetCurrentPvoucherID()
{
    d->beginCall();
    return d->currentVoucherId;
}

bool TMethodAdmin::UpdateTenantLedger(Money Tenant_id, int Trans_date, Money Debits, Money Credits)
{
    d->beginCall();
    PostToTenantLedger(d->sql(), Trans_date, int(Tenant_id.wholePart()), Debits, Credits);
    return true;
}

bool TMethodAdmin::DeleteVoucher(int Voucher_type, int Voucher_id)
{
    d->beginCall();
    return ::DeleteVoucher(d->sql(), Voucher_type, Voucher_id);
}

bool TMethodAdmin::DeleteInsuranceVoucher(int Voucher_type, int Voucher_id)
{
    d->beginCall();
    return ::DeleteInsuranceVoucher(d->sql(), Voucher_type, Voucher_id);
}

void TMethodAdmin::UpdateLease_TenantCRedits(int iLease_id)
{
    d->beginCall();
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

int SaveTransfer(TDbConnection &db, bool insurance, int from, int to, Money amount, int date, int time, int userId,
                 const QString &remarks, int &drawId, int &depositId)
{
    const TCashTransferNumbers numbers = SaveCashTransfer(
        db, TCashTransferRequest{insurance, from, to, amount, date, time, userId, DecodeFreeText(remarks)});
    drawId = numbers.drawVoucherId;
    depositId = numbers.depositVoucherId;
    return numbers.transferId;
}

} // namespace

int TMethodAdmin::SaveCashTransfer(int User_ID_From, int User_ID_To, Money Amount, int Transfer_date,
                                   int Transfer_time, int User_id, const QString &Remarks, int &Voucher_ID_From,
                                   int &Voucher_ID_To)
{
    d->beginCall();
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

bool TMethodAdmin::DeleteCashTransfer(int Transfer_id)
{
    d->beginCall();
    ::DeleteCashTransfer(d->sql(), false, Transfer_id);
    return true;
}

bool TMethodAdmin::DeleteCashInsuranceTransfer(int Transfer_id)
{
    d->beginCall();
    ::DeleteCashTransfer(d->sql(), true, Transfer_id);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: user tables
// ---------------------------------------------------------------------------------------------

namespace {

// ---- What the user-table methods take from the file store ----
//
// A design arrives whole in memory; its progress is reported as the file store reports a copy to
// a file (nothing for the first block of 16384 bytes, then the size of each further block, ending
// with 0).
QByteArray ReceiveUpload(const QByteArray &stream, const TRpcCallback &callback)
{
    const qsizetype block = 16384;
    if (stream.isEmpty())
        return stream;
    for (qsizetype at = block; at < stream.size(); at += block)
        callback.notify(qint64(qMin(block, stream.size() - at)));
    callback.notify(0);
    return stream;
}

// The file store's storage root (with its "Files" fallback), or an exception with the reason.
QString StorageRoot(Tx11AdoConnection &connection)
{
    QString error;
    const QString root = ::StorageRoot(connection, &error);
    if (root.isEmpty())
        throw Exception(error);
    return root.endsWith(u'/') ? root : root + u'/';
}

// ---- Files of the "Temp" folder ----

// The bytes of a design file named from outside: only a file this server made in its "Temp"
// folder (32 hexadecimal digits and ".xml"), by its bare name or its full path there. Empty for
// an empty name.
QByteArray TempDesignFile(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QByteArray();
    static const QRegularExpression made(QStringLiteral("^[0-9A-F]{32}\\.xml$"), QRegularExpression::CaseInsensitiveOption);
    const QFileInfo info(name);
    const bool inTemp = !name.contains(u'/') || QFileInfo(info.absolutePath()).canonicalFilePath()
        == QFileInfo(TempFolder()).canonicalFilePath();
    if (!inTemp || !made.match(info.fileName()).hasMatch())
        throw Exception(QStringLiteral("%1 is not a design file of the server.").arg(name));
    QFile file(TempFolder() + u'/' + info.fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
    return file.readAll();
}

std::function<void(int)> RowProgress(const TRpcCallback &callback)
{
    return [&callback](int rows) { callback.notify(rows); };
}

} // namespace

bool TMethodAdmin::CreateTableSchema(const QString &TableName, const QByteArray &XMLStream,
                                     const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(std::nullopt, [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) { CreateUserTable(db, TableName, design, std::nullopt); });
        d->db().RequeryAll();
    });
}

bool TMethodAdmin::UpdateTableSchema(const QString &TableName, const QByteArray &XMLStream,
                                     const QString &DeletedField, const QString &FieldNameChange,
                                     const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(std::nullopt, [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpdateUserTable(db, TableName, design, DeletedField, FieldNameChange, std::nullopt);
        });
        d->db().RequeryAll();
    });
}

int TMethodAdmin::AddNewTable(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                              const QString &ParentField)
{
    d->beginCall();
    int id = 0;
    d->attempt(QStringLiteral("AddNewTable:"), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            id = RegisterUserTable(db, TableName, std::nullopt);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, std::nullopt);
        });
        d->db().RequeryAll();
    });
    return id;
}

void TMethodAdmin::Update_TableList_Schema(const QString &TableName, const QString &SchemaFileName,
                                           const QString &ListFields, const QString &ParentField)
{
    d->beginCall();
    d->attempt(QStringLiteral("Update_Schema:"), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, std::nullopt);
        });
    });
}

bool TMethodAdmin::MigrateTableData(const QString &TableName, const QString &TableStruct,
                                    const QByteArray &pFileData, const TRpcCallback &pCallBack, int UserID)
{
    d->beginCall();
    return d->attempt(QStringLiteral("MigrateTableData:"), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            MigrateUserTable(db, TableName, TableStruct, pFileData, UserID, RowProgress(pCallBack), root, std::nullopt);
        });
        d->db().RequeryAll();
    });
}

QByteArray TMethodAdmin::GetTableSchema(const QString &TableName, const TRpcCallback &pCallBack, int UserID,
                                        int &FIndex)
{
    Q_UNUSED(pCallBack)
    d->beginCall();
    TTable_Operation operation;
    operation.Schema = UserTableSchema(d->sql(), TableName);
    operation.SaveSchemaXml();
    return HandOutArchiveFile(*this, operation.SchemaFileName, 0, UserID, FIndex);
}

QString TMethodAdmin::GetLocalTableSchema(const QString &TableName)
{
    d->beginCall();
    RequireUserTableName(TableName);
    TTable_Operation operation;
    operation.Schema = ReadTableSchema(d->sql(), TableName);
    operation.SaveSchemaXml();
    return operation.SchemaFileName;
}

bool TMethodAdmin::UpgradeImageToArchive(const QString &pTableName, const TRpcCallback &pCallBack)
{
    d->beginCall();
    return d->attempt(QStringLiteral("GetLocalTableSchema:"), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpgradeUserTableImages(db, pTableName, root, RowProgress(pCallBack), std::nullopt);
        });
        d->db().RequeryAll();
    });
}

bool TMethodAdmin::FixAutoEmpty(const QString &TableName, const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QStringLiteral("Fix :"), [&] {
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            NumberRowsWithoutAutoNo(db, TableName, [&](const QString &text) { pCallBack.notify(text); });
        });
    });
}

bool TMethodAdmin::DocCreateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                                        const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) { CreateUserTable(db, TableName, design, Class_ID); });
    });
}

bool TMethodAdmin::DocUpdateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                                        const QString &DeletedField, const QString &FieldNameChange,
                                        const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpdateUserTable(db, TableName, design, DeletedField, FieldNameChange, Class_ID);
        });
    });
}

int TMethodAdmin::DocAddNewTable(const QString &TableName, int Class_ID, const QString &SchemaFileName,
                                 const QString &ListFields, const QString &ParentField)
{
    d->beginCall();
    int id = 0;
    d->attempt(QString(), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            id = RegisterUserTable(db, TableName, Class_ID);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, Class_ID);
        });
    });
    return id;
}

void TMethodAdmin::DocUpdate_TableList_Schema(const QString &TableName, const QString &SchemaFileName,
                                              const QString &ListFields, const QString &ParentField, int Class_ID)
{
    d->beginCall();
    d->attempt(QString(), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, Class_ID);
        });
    });
}

bool TMethodAdmin::DocMigrateTableData(const QString &TableName, int Class_ID, const QString &TableStruct,
                                       const QByteArray &pFileData, const TRpcCallback &pCallBack, int UserID)
{
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            MigrateUserTable(db, TableName, TableStruct, pFileData, UserID, RowProgress(pCallBack), root, Class_ID);
        });
    });
}

QByteArray TMethodAdmin::DocGetTableSchema(const QString &TableName, int &Class_ID, int UserID, int &FIndex)
{
    d->beginCall();
    QByteArray stream;
    d->attempt(QString(), [&] {
        TDbConnection &db = d->sql();
        TTable_Operation operation;
        operation.Schema = UserTableSchema(db, TableName);
        Class_ID = db.scalar(QStringLiteral("SELECT Class_ID FROM Table_List WHERE lower(Table_Name) = lower(?)"),
                             {TableName})
                       .toInt();
        operation.SaveSchemaXml();
        stream = HandOutArchiveFile(*this, operation.SchemaFileName, 0, UserID, FIndex);
    });
    return stream;
}

QString TMethodAdmin::DocGetLocalTableSchema(const QString &TableName, int Class_ID)
{
    Q_UNUSED(Class_ID)
    d->beginCall();
    QString file;
    d->attempt(QString(), [&] {
        RequireUserTableName(TableName);
        TTable_Operation operation;
        operation.Schema = ReadTableSchema(d->sql(), TableName);
        operation.SaveSchemaXml();
        file = operation.SchemaFileName;
    });
    return file;
}

bool TMethodAdmin::DocUpgradeImageToArchive(const QString &pTableName, int Class_ID, const TRpcCallback &pCallBack)
{
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpgradeUserTableImages(db, pTableName, root, RowProgress(pCallBack), Class_ID);
        });
    });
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
// File store
// ---------------------------------------------------------------------------------------------

QString TMethodAdmin::DocCheckIn(int, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                                 const QString &FilePrefix, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                                 const QString &ProvName)
{
    d->beginCall();
    return d->files.checkIn(pTableName, pFieldName, FCRI, FilePrefix, pFileData, pCallBack, ProvName);
}

QString TMethodAdmin::DocCheckIn_1(int, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                                   const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName)
{
    d->beginCall();
    return d->files.checkIn(pTableName, pFieldName, FCRI, QString(), pFileData, pCallBack, ProvName);
}

QString TMethodAdmin::DocCheckIn_2(int, const QString &pTableName, const QByteArray &pFileData,
                                   const TRpcCallback &pCallBack)
{
    d->beginCall();
    const QString accessText = UploadAccessText();
    if (accessText.isEmpty() || LetterPairDecode(pTableName) != accessText) {
        d->errorMsg = QStringLiteral("Incorrect Login");
        return QString();
    }
    const QString name = NewGuidFileName();
    return d->files.store(QStringLiteral("DocCheckIn:"), name, pFileData, pCallBack).isEmpty() ? QString() : name;
}

QString TMethodAdmin::DocCheckIn_3(int pUser_ID, const QString &FileName, const QByteArray &pFileData,
                                   const TRpcCallback &pCallBack)
{
    return DocCheckIn_Fdir(pUser_ID, FileName, QStringLiteral("Clock-Data"), pFileData, pCallBack);
}

QString TMethodAdmin::DocCheckIn_Fdir(int, const QString &FileName, const QString &DirName,
                                      const QByteArray &pFileData, const TRpcCallback &pCallBack)
{
    d->beginCall();
    const QString path = FileInFolder(ProgramSubFolder(DirName), FileName);
    return d->files.upload(QStringLiteral("DocCheckIn:"), path, pFileData, pCallBack).isEmpty() ? QString() : FileName;
}

QString TMethodAdmin::UpLoadFile(int, const QString &FileName, const QByteArray &pFileData,
                                 const TRpcCallback &pCallBack)
{
    d->beginCall();
    // The name without its folders, whichever separator the client's system uses.
    const QString bareName = FileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const QString path = FileInFolder(ProgramSubFolder(QStringLiteral("Trans")), bareName);
    return d->files.upload(QStringLiteral("UpLoadFile:"), path, pFileData, pCallBack).isEmpty() ? QString() : FileName;
}

QByteArray TMethodAdmin::DocCopyOutForPreview(int pUser_ID, const QString &pTableName, const QString &,
                                              const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    const QString criteria = DecodeFreeText(FCRI);
    return d->files.copyOutForRow(DecodeFreeText(pTableName), criteria, {}, criteria, CheckPath, pUser_ID, FIndex);
}

QByteArray TMethodAdmin::DocCopyOutForPreview_1(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                                const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    return DocCopyOutForPreview(pUser_ID, pTableName, pFieldName, FCRI, CheckPath, FIndex);
}

QByteArray TMethodAdmin::DocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    return d->files.handOutStored(QStringLiteral("DocCopyOutForPreview:"), CheckPath, pUser_ID, FIndex);
}

QByteArray TMethodAdmin::ClokDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    if (CheckPath.isEmpty())
        return QByteArray();
    return d->files.handOut(QStringLiteral("DocCopyOutForPreview:"),
                            FileInFolder(ProgramSubFolder(QStringLiteral("Clock-Data")), CheckPath), CheckPath,
                            pUser_ID, FIndex);
}

QByteArray TMethodAdmin::DirDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, const QString &DirName,
                                                    int &FIndex)
{
    d->beginCall();
    if (CheckPath.isEmpty())
        return QByteArray();
    return d->files.handOut(QStringLiteral("DirDataCopyOutForPreview_2:"),
                            FileInFolder(ProgramSubFolder(DirName), CheckPath), CheckPath, pUser_ID, FIndex);
}

QString TMethodAdmin::GetClokDataFilesList(int)
{
    d->beginCall();
    return ListFolderEntries(QStringLiteral("Clock-Data"));
}

QString TMethodAdmin::GetFolderClokDataFilesList(int, const QString &DirName)
{
    d->beginCall();
    return ListFolderEntries(DirName);
}

bool TMethodAdmin::DocDelete(int, const QString &pTableName, const QString &, const QString &FCRI,
                             const QByteArray &, const TRpcCallback &, const QString &ProvName)
{
    d->beginCall();
    return d->files.deleteRows(DecodeFreeText(pTableName), DecodeFreeText(FCRI), {}, DecodeFreeText(ProvName)) >= 0;
}

bool TMethodAdmin::FreeFileList(int Index)
{
    d->beginCall();
    if (Index < 0 || Index >= d->files.fileList.size()) {
        d->errorMsg = QStringLiteral("FreeFileList: no file %1 in the list").arg(Index);
        return false;
    }
    d->files.fileList[Index].Stream.clear();
    d->files.fileList[Index].UserID = -1;
    return true;
}

TSessionFiles &TMethodAdmin::BeginFileCall()
{
    d->beginCall();
    return d->files;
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

void RegisterMethodAdmin(TRpcDispatcher &dispatcher)
{
    dispatcher.registerClass<TMethodAdmin>(QStringLiteral("TMethodAdmin"))
        .registerMethod(QStringLiteral("setDbName"), &TMethodAdmin::setDbName)
        .registerMethod(QStringLiteral("GetConnectionType"), &TMethodAdmin::GetConnectionType)
        .registerMethod(QStringLiteral("GetVersion"), &TMethodAdmin::GetVersion)
        .registerMethod(QStringLiteral("ErrorMessage"), &TMethodAdmin::ErrorMessage)
        .registerMethod(QStringLiteral("ErrorMessageCode"), &TMethodAdmin::ErrorMessageCode)
        .registerMethod(QStringLiteral("Get_ServerDate"), &TMethodAdmin::Get_ServerDate)
        .registerMethod(QStringLiteral("Get_ServerTime"), &TMethodAdmin::Get_ServerTime)
        .registerMethod(QStringLiteral("RepairDB"), &TMethodAdmin::RepairDB)
        .registerMethod(QStringLiteral("FixArabicInDB"), &TMethodAdmin::FixArabicInDB)
        .registerMethod(QStringLiteral("UpdateLogUser"), &TMethodAdmin::UpdateLogUser)
        .registerMethod(QStringLiteral("SetProviderSQLEncr"), &TMethodAdmin::SetProviderSQLEncr)
        .registerMethod(QStringLiteral("SetProviderSQL"), &TMethodAdmin::SetProviderSQL)
        .registerMethod(QStringLiteral("SetProviderParams"), &TMethodAdmin::SetProviderParams)
        .registerMethod(QStringLiteral("CloseProvider"), &TMethodAdmin::CloseProvider)
        .registerMethod(QStringLiteral("RefreshProvider"), &TMethodAdmin::RefreshProvider)
        .registerMethod(QStringLiteral("DLookup"), &TMethodAdmin::DLookup)
        .registerMethod(QStringLiteral("DCount"), &TMethodAdmin::DCount)
        .registerMethod(QStringLiteral("DSum"), &TMethodAdmin::DSum)
        .registerMethod(QStringLiteral("Get_Next_ID"), &TMethodAdmin::Get_Next_ID)
        .registerMethod(QStringLiteral("Exec"), &TMethodAdmin::Exec)
        .registerMethod(QStringLiteral("DeleteRecord"), &TMethodAdmin::DeleteRecord)
        .registerMethod(QStringLiteral("CheckIfTableExist"), &TMethodAdmin::CheckIfTableExist)
        .registerMethod(QStringLiteral("GetList"), &TMethodAdmin::GetList)
        .registerMethod(QStringLiteral("DeleteVlaueLists"), &TMethodAdmin::DeleteVlaueLists)
        .registerMethod(QStringLiteral("KillUncompleteTrans"), &TMethodAdmin::KillUncompleteTrans)
        .registerMethod(QStringLiteral("DoUpgrade"), &TMethodAdmin::DoUpgrade)
        .registerMethod(QStringLiteral("CashAmountUser"), &TMethodAdmin::CashAmountUser)
        .registerMethod(QStringLiteral("CashInsuranceAmountUser"), &TMethodAdmin::CashInsuranceAmountUser)
        .registerMethod(QStringLiteral("CheckAmount"), &TMethodAdmin::CheckAmount)
        .registerMethod(QStringLiteral("CreditCardAmount"), &TMethodAdmin::CreditCardAmount)
        .registerMethod(QStringLiteral("PreviousCashAmount"), &TMethodAdmin::PreviousCashAmount)
        .registerMethod(QStringLiteral("PreviousCashAmountUser"), &TMethodAdmin::PreviousCashAmountUser)
        .registerMethod(QStringLiteral("PreviousCheckAmount"), &TMethodAdmin::PreviousCheckAmount)
        .registerMethod(QStringLiteral("PreviousCheckAmountUser"), &TMethodAdmin::PreviousCheckAmountUser)
        .registerMethod(QStringLiteral("PreviousCreditCardAmount"), &TMethodAdmin::PreviousCreditCardAmount)
        .registerMethod(QStringLiteral("PreviousCreditCardAmountUser"), &TMethodAdmin::PreviousCreditCardAmountUser)
        .registerMethod(QStringLiteral("PreviousCashInsuranceAmount"), &TMethodAdmin::PreviousCashInsuranceAmount)
        .registerMethod(QStringLiteral("PreviousCashInsuranceAmountUser"), &TMethodAdmin::PreviousCashInsuranceAmountUser)
        .registerMethod(QStringLiteral("PreviousCheckInsuranceAmount"), &TMethodAdmin::PreviousCheckInsuranceAmount)
        .registerMethod(QStringLiteral("PreviousCheckInsuranceAmountUser"), &TMethodAdmin::PreviousCheckInsuranceAmountUser)
        .registerMethod(QStringLiteral("PreviousCreditCardInsuranceAmount"), &TMethodAdmin::PreviousCreditCardInsuranceAmount)
        .registerMethod(QStringLiteral("PreviousCreditCardInsuranceAmountUser"), &TMethodAdmin::PreviousCreditCardInsuranceAmountUser)
        .registerMethod(QStringLiteral("CurrentCashAmountCreditDebit"), &TMethodAdmin::CurrentCashAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCashAmountCreditDebitUser"), &TMethodAdmin::CurrentCashAmountCreditDebitUser)
        .registerMethod(QStringLiteral("CurrentCheckAmountCreditDebit"), &TMethodAdmin::CurrentCheckAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCheckAmountCreditDebitUser"), &TMethodAdmin::CurrentCheckAmountCreditDebitUser)
        .registerMethod(QStringLiteral("CurrentCreditCardAmountCreditDebit"), &TMethodAdmin::CurrentCreditCardAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCreditCardAmountCreditDebitUser"), &TMethodAdmin::CurrentCreditCardAmountCreditDebitUser)
        .registerMethod(QStringLiteral("CurrentCashInsuranceAmountCreditDebit"), &TMethodAdmin::CurrentCashInsuranceAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCashInsuranceAmountCreditDebitUser"), &TMethodAdmin::CurrentCashInsuranceAmountCreditDebitUser)
        .registerMethod(QStringLiteral("CurrentCheckInsuranceAmountCreditDebit"), &TMethodAdmin::CurrentCheckInsuranceAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCheckInsuranceAmountCreditDebitUser"), &TMethodAdmin::CurrentCheckInsuranceAmountCreditDebitUser)
        .registerMethod(QStringLiteral("CurrentCreditCardInsuranceAmountCreditDebit"), &TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebit)
        .registerMethod(QStringLiteral("CurrentCreditCardInsuranceAmountCreditDebitUSer"), &TMethodAdmin::CurrentCreditCardInsuranceAmountCreditDebitUSer)
        .registerMethod(QStringLiteral("DayCashAmountForOthers"), &TMethodAdmin::DayCashAmountForOthers)
        .registerMethod(QStringLiteral("DayCashInsuranceAmountForOthers"), &TMethodAdmin::DayCashInsuranceAmountForOthers)
        .registerMethod(QStringLiteral("CashAmount"), &TMethodAdmin::CashAmount)
        .registerMethod(QStringLiteral("UntilDayCashAmount"), &TMethodAdmin::UntilDayCashAmount)
        .registerMethod(QStringLiteral("UntilDayCashInsuranceAmount"), &TMethodAdmin::UntilDayCashInsuranceAmount)
        .registerMethod(QStringLiteral("TenantBalance"), &TMethodAdmin::TenantBalance)
        .registerMethod(QStringLiteral("LeaseBalanceStr"), &TMethodAdmin::LeaseBalanceStr)
        .registerMethod(QStringLiteral("LeaseInsBalanceStr"), &TMethodAdmin::LeaseInsBalanceStr)
        .registerMethod(QStringLiteral("GetLease_TenantCtotals"), &TMethodAdmin::GetLease_TenantCtotals)
        .registerMethod(QStringLiteral("GetCurrentPvoucherID"), &TMethodAdmin::GetCurrentPvoucherID)
        .registerMethod(QStringLiteral("UpdateTenantLedger"), &TMethodAdmin::UpdateTenantLedger)
        .registerMethod(QStringLiteral("DeleteVoucher"), &TMethodAdmin::DeleteVoucher)
        .registerMethod(QStringLiteral("DeleteInsuranceVoucher"), &TMethodAdmin::DeleteInsuranceVoucher)
        .registerMethod(QStringLiteral("UpdateLease_TenantCRedits"), &TMethodAdmin::UpdateLease_TenantCRedits)
        .registerMethod(QStringLiteral("CheckUnitStatus"), &TMethodAdmin::CheckUnitStatus)
        .registerMethod(QStringLiteral("ChangeUnitStatus"), &TMethodAdmin::ChangeUnitStatus)
        .registerMethod(QStringLiteral("EndUnitLease"), &TMethodAdmin::EndUnitLease)
        .registerMethod(QStringLiteral("SaveCashTransfer"), &TMethodAdmin::SaveCashTransfer)
        .registerMethod(QStringLiteral("SaveCashInsuranceTransfer"), &TMethodAdmin::SaveCashInsuranceTransfer)
        .registerMethod(QStringLiteral("DeleteCashTransfer"), &TMethodAdmin::DeleteCashTransfer)
        .registerMethod(QStringLiteral("DeleteCashInsuranceTransfer"), &TMethodAdmin::DeleteCashInsuranceTransfer)
        // File store
        .registerMethod(QStringLiteral("DocCheckIn"), &TMethodAdmin::DocCheckIn)
        .registerMethod(QStringLiteral("DocCheckIn_1"), &TMethodAdmin::DocCheckIn_1)
        .registerMethod(QStringLiteral("DocCheckIn_2"), &TMethodAdmin::DocCheckIn_2)
        .registerMethod(QStringLiteral("DocCheckIn_3"), &TMethodAdmin::DocCheckIn_3)
        .registerMethod(QStringLiteral("DocCheckIn_Fdir"), &TMethodAdmin::DocCheckIn_Fdir)
        .registerMethod(QStringLiteral("UpLoadFile"), &TMethodAdmin::UpLoadFile)
        .registerMethod(QStringLiteral("DocCopyOutForPreview"), &TMethodAdmin::DocCopyOutForPreview)
        .registerMethod(QStringLiteral("DocCopyOutForPreview_1"), &TMethodAdmin::DocCopyOutForPreview_1)
        .registerMethod(QStringLiteral("DocCopyOutForPreview_2"), &TMethodAdmin::DocCopyOutForPreview_2)
        .registerMethod(QStringLiteral("ClokDataCopyOutForPreview_2"), &TMethodAdmin::ClokDataCopyOutForPreview_2)
        .registerMethod(QStringLiteral("DirDataCopyOutForPreview_2"), &TMethodAdmin::DirDataCopyOutForPreview_2)
        .registerMethod(QStringLiteral("GetClokDataFilesList"), &TMethodAdmin::GetClokDataFilesList)
        .registerMethod(QStringLiteral("GetFolderClokDataFilesList"), &TMethodAdmin::GetFolderClokDataFilesList)
        .registerMethod(QStringLiteral("DocDelete"), &TMethodAdmin::DocDelete)
        .registerMethod(QStringLiteral("FreeFileList"), &TMethodAdmin::FreeFileList)
        // ---- Archive: conventions, folders, documents and versions ----
        .registerMethod(QStringLiteral("GetNextFolderCode"), &TMethodAdmin::GetNextFolderCode)
        .registerMethod(QStringLiteral("DocGetNextFolderCode"), &TMethodAdmin::DocGetNextFolderCode)
        .registerMethod(QStringLiteral("DocFolderAdd"), &TMethodAdmin::DocFolderAdd)
        .registerMethod(QStringLiteral("DocFolderEdit"), &TMethodAdmin::DocFolderEdit)
        .registerMethod(QStringLiteral("DocFolderDelete"), &TMethodAdmin::DocFolderDelete)
        .registerMethod(QStringLiteral("DocFolderLock"), &TMethodAdmin::DocFolderLock)
        .registerMethod(QStringLiteral("DocFolderUnlock"), &TMethodAdmin::DocFolderUnlock)
        .registerMethod(QStringLiteral("DocFolderMove"), &TMethodAdmin::DocFolderMove)
        .registerMethod(QStringLiteral("DocFolderChildren"), &TMethodAdmin::DocFolderChildren)
        .registerMethod(QStringLiteral("DocFolderTotalDocSize"), &TMethodAdmin::DocFolderTotalDocSize)
        .registerMethod(QStringLiteral("DocFolderAllTotalDocSize"), &TMethodAdmin::DocFolderAllTotalDocSize)
        .registerMethod(QStringLiteral("DocFolderFullPath"), &TMethodAdmin::DocFolderFullPath)
        .registerMethod(QStringLiteral("FolderFullPath"), &TMethodAdmin::FolderFullPath)
        .registerMethod(QStringLiteral("DocDocExists"), &TMethodAdmin::DocDocExists)
        .registerMethod(QStringLiteral("DocDocAddNew"), &TMethodAdmin::DocDocAddNew)
        .registerMethod(QStringLiteral("DocDocCheckIn"), &TMethodAdmin::DocDocCheckIn)
        .registerMethod(QStringLiteral("DocDocUndoCheckout"), &TMethodAdmin::DocDocUndoCheckout)
        .registerMethod(QStringLiteral("DocDocCopyOut"), &TMethodAdmin::DocDocCopyOut)
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview"), &TMethodAdmin::DocDocCopyOutForPreview)
        .registerMethod(QStringLiteral("DocNameExistCount"), &TMethodAdmin::DocNameExistCount)
        // ---- Archive: table-bound files ----
        .registerMethod(QStringLiteral("DocDocCheckIn_2"), &TMethodAdmin::DocDocCheckIn_2)
        .registerMethod(QStringLiteral("DocDocCheckIn_3"), &TMethodAdmin::DocDocCheckIn_3)
        .registerMethod(QStringLiteral("DocDocCheckIn_4"), &TMethodAdmin::DocDocCheckIn_4)
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_2"), &TMethodAdmin::DocDocCopyOutForPreview_2)
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_3"), &TMethodAdmin::DocDocCopyOutForPreview_3)
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_4"), &TMethodAdmin::DocDocCopyOutForPreview_4)
        .registerMethod(QStringLiteral("DocDocDelete_4"), &TMethodAdmin::DocDocDelete_4)
        // User tables
        .registerMethod(QStringLiteral("CreateTableSchema"), &TMethodAdmin::CreateTableSchema)
        .registerMethod(QStringLiteral("UpdateTableSchema"), &TMethodAdmin::UpdateTableSchema)
        .registerMethod(QStringLiteral("AddNewTable"), &TMethodAdmin::AddNewTable)
        .registerMethod(QStringLiteral("Update_TableList_Schema"), &TMethodAdmin::Update_TableList_Schema)
        .registerMethod(QStringLiteral("MigrateTableData"), &TMethodAdmin::MigrateTableData)
        .registerMethod(QStringLiteral("GetTableSchema"), &TMethodAdmin::GetTableSchema)
        .registerMethod(QStringLiteral("GetLocalTableSchema"), &TMethodAdmin::GetLocalTableSchema)
        .registerMethod(QStringLiteral("UpgradeImageToArchive"), &TMethodAdmin::UpgradeImageToArchive)
        .registerMethod(QStringLiteral("FixAutoEmpty"), &TMethodAdmin::FixAutoEmpty)
        .registerMethod(QStringLiteral("DocCreateTableSchema"), &TMethodAdmin::DocCreateTableSchema)
        .registerMethod(QStringLiteral("DocUpdateTableSchema"), &TMethodAdmin::DocUpdateTableSchema)
        .registerMethod(QStringLiteral("DocAddNewTable"), &TMethodAdmin::DocAddNewTable)
        .registerMethod(QStringLiteral("DocUpdate_TableList_Schema"), &TMethodAdmin::DocUpdate_TableList_Schema)
        .registerMethod(QStringLiteral("DocMigrateTableData"), &TMethodAdmin::DocMigrateTableData)
        .registerMethod(QStringLiteral("DocGetTableSchema"), &TMethodAdmin::DocGetTableSchema)
        .registerMethod(QStringLiteral("DocGetLocalTableSchema"), &TMethodAdmin::DocGetLocalTableSchema)
        .registerMethod(QStringLiteral("DocUpgradeImageToArchive"), &TMethodAdmin::DocUpgradeImageToArchive)
        // ---- Archive: moves, locks and deletion ----
        .registerMethod(QStringLiteral("DocDocMove"), &TMethodAdmin::DocDocMove)
        .registerMethod(QStringLiteral("DocDocLock"), &TMethodAdmin::DocDocLock)
        .registerMethod(QStringLiteral("DocDocUnLock"), &TMethodAdmin::DocDocUnLock)
        .registerMethod(QStringLiteral("DocDocDelete"), &TMethodAdmin::DocDocDelete)
        .registerMethod(QStringLiteral("DocTreatmentLock"), &TMethodAdmin::DocTreatmentLock)
        .registerMethod(QStringLiteral("DocTreatmentUnLock"), &TMethodAdmin::DocTreatmentUnLock)
        .registerMethod(QStringLiteral("DocTreatmentMove"), &TMethodAdmin::DocTreatmentMove)
        .registerMethod(QStringLiteral("DocTreatmentDelete"), &TMethodAdmin::DocTreatmentDelete)
        // ---- Archive: relationships, settings and assignment completion ----
        .registerMethod(QStringLiteral("DocAddDocRelationShip"), &TMethodAdmin::DocAddDocRelationShip)
        .registerMethod(QStringLiteral("DocDeleteRelatedDoc"), &TMethodAdmin::DocDeleteRelatedDoc)
        .registerMethod(QStringLiteral("DocISDocRelated"), &TMethodAdmin::DocISDocRelated)
        .registerMethod(QStringLiteral("DocAddTreatmentRelationShip"), &TMethodAdmin::DocAddTreatmentRelationShip)
        .registerMethod(QStringLiteral("DocDeleteRelatedTreatment"), &TMethodAdmin::DocDeleteRelatedTreatment)
        .registerMethod(QStringLiteral("DocReadGeneralSetting"), &TMethodAdmin::DocReadGeneralSetting)
        .registerMethod(QStringLiteral("DocSaveGeneralSetting"), &TMethodAdmin::DocSaveGeneralSetting)
        .registerMethod(QStringLiteral("DocReadSetupOptions"), &TMethodAdmin::DocReadSetupOptions)
        .registerMethod(QStringLiteral("DocMarkAssignedTaskComplted"), &TMethodAdmin::DocMarkAssignedTaskComplted)
        .registerMethod(QStringLiteral("DocUpdateLogUser"), &TMethodAdmin::DocUpdateLogUser)
        // ---- Archive: classes, keywords and properties ----
        .registerMethod(QStringLiteral("DocUpdateClassFieldsData"), &TMethodAdmin::DocUpdateClassFieldsData)
        .registerMethod(QStringLiteral("DocUpdateEmpDeptClassFieldsData"), &TMethodAdmin::DocUpdateEmpDeptClassFieldsData)
        .registerMethod(QStringLiteral("DocGetClassFieldsData"), &TMethodAdmin::DocGetClassFieldsData)
        .registerMethod(QStringLiteral("DocGetNextClassField_ID"), &TMethodAdmin::DocGetNextClassField_ID)
        .registerMethod(QStringLiteral("DocCanDeleteClass"), &TMethodAdmin::DocCanDeleteClass)
        .registerMethod(QStringLiteral("DocCanDeleteClassField"), &TMethodAdmin::DocCanDeleteClassField)
        .registerMethod(QStringLiteral("DocCanDeleteCustomField"), &TMethodAdmin::DocCanDeleteCustomField)
        .registerMethod(QStringLiteral("DocCanDeleteVlaueLists"), &TMethodAdmin::DocCanDeleteVlaueLists)
        .registerMethod(QStringLiteral("DocDeleteClass"), &TMethodAdmin::DocDeleteClass)
        .registerMethod(QStringLiteral("DocDeleteCustomField"), &TMethodAdmin::DocDeleteCustomField)
        .registerMethod(QStringLiteral("DocDeleteVlaueLists"), &TMethodAdmin::DocDeleteVlaueLists)
        .registerMethod(QStringLiteral("DocGetList"), &TMethodAdmin::DocGetList)
        .registerMethod(QStringLiteral("DocAddCalssFieldsToDocListView"), &TMethodAdmin::DocAddCalssFieldsToDocListView)
        .registerMethod(QStringLiteral("DocAddCalssFieldsEncrToDocListView"), &TMethodAdmin::DocAddCalssFieldsEncrToDocListView)
        .registerMethod(QStringLiteral("DocGetDocKeywords"), &TMethodAdmin::DocGetDocKeywords)
        .registerMethod(QStringLiteral("DocGetTreatmentKeywords"), &TMethodAdmin::DocGetTreatmentKeywords)
        .registerMethod(QStringLiteral("DocUpdateDocKeywords"), &TMethodAdmin::DocUpdateDocKeywords)
        .registerMethod(QStringLiteral("DocUpdateTreatMentKeywords"), &TMethodAdmin::DocUpdateTreatMentKeywords)
        .registerMethod(QStringLiteral("DocGetFolderProp"), &TMethodAdmin::DocGetFolderProp)
        .registerMethod(QStringLiteral("DocGetFolderDocProp"), &TMethodAdmin::DocGetFolderDocProp)
        .registerMethod(QStringLiteral("DocGetFolderTreatmentProp"), &TMethodAdmin::DocGetFolderTreatmentProp)
        .registerMethod(QStringLiteral("DocGetFolderDocAssignmentProp"), &TMethodAdmin::DocGetFolderDocAssignmentProp)
        .registerMethod(QStringLiteral("DocUpdateFolderDocProp"), &TMethodAdmin::DocUpdateFolderDocProp)
        .registerMethod(QStringLiteral("DocUpdateFolderTreatmentProp"), &TMethodAdmin::DocUpdateFolderTreatmentProp);
}

QString ServerVersionText()
{
    return AppVersion();
}

QString BiDiText(const QString &arabicText, const QString &englishText)
{
    return BiText(arabicText, englishText);
}

int YearOfIntDate(int dateInt)
{
    const QDateTime date = DateIntToDate(dateInt);
    return date.isValid() ? date.date().year() : 0;
}
