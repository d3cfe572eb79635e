/*
 * Serves one client session: it opens the session's database, keeps its named providers and its
 * last error text, and publishes the methods a client can call by wire name. A published method
 * usually starts with beginCall, takes the connection through db(), which the other data methods
 * share, and leaves a failure in errorMsg for ErrorMessage. SQL from a logged-in client passes
 * through requireClientSql, which has the text read and classified into table uses and checks
 * those against the session's rights; the providers reach it through a callback set in the
 * constructor. Readings are kept per schema copy, so sqlClassifier has to run before
 * readClientText.
 */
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
#include "db/DbSchemaGeneration.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Amount_Hooks.h"
#include "server/Date_Hooks.h"
#include "server/List_References.h"
#include "server/Master_Keys.h"
#include "server/base/Master_References.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace {

using method_admin::kCrLf;
using method_admin::LogLine;

QString ProviderNotFoundText(const QString &name)
{
    return SvrText(TSvrText::ProviderNotFound2, name);
}

// Narrow literals keep the table constant data; the constructor converts them with fromLatin1, so
// their text must stay within Latin-1.
struct DesignedProvider
{
    const char *name;
    const char *sql;
    // Handed to SetDefaultValues even when empty, as for Lists, whose statement does have a :P1.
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
        // The row is left as sent when there is no RPC session, when nobody is logged in, or when
        // the packet has no User_id column to set.
        if (!TRpcSession::current() || !SessionState().LoggedIn || row.Fields().IndexOf(user) < 0)
            return;
        // Only an insert is overwritten, whatever user the client sent. An update passes
        // unchanged, because keeping the stored user is checked elsewhere.
        if (row.UpdateKind() == ukInsert)
            row.SetNewValue(user, SessionUserOr(0));
    });
}

// The same database, named alike (the key of its copy of the tables is worked out again
// otherwise).
bool SameDatabase(const TDbParams &one, const TDbParams &other)
{
    // A difference here costs one more call of SharedSqlSchemaCopy and not necessarily a new
    // classifier, since sqlClassifier compares the copies as well.
    return one.engine == other.engine && one.databaseName == other.databaseName && one.dataPath == other.dataPath
        && one.host == other.host && one.port == other.port;
}

// False when the statement, as the classifier read it, only reads tables.
bool Writes(const QList<TSqlAccess> &accesses)
{
    // Whatever is not a Read counts as writing, so an access kind added later is treated as a
    // write by default. An empty list gives false.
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
    // Taken through db() and not from the member, so that a database closed while idle is opened
    // again first.
    Tx11AdoConnection &connection = db();
    // This way out sets no message; only a failing statement below writes errorMsg.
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

// Decides whether the rules for client SQL apply. The order of the two tests matters: SessionState
// is asked only once a current session is known to exist.
bool TMethodAdmin::Private::clientSession()
{
    return TRpcSession::current() && SessionState().LoggedIn;
}

// Gives the classifier that fits the database the session is on now. With the same schema
// generation and database it returns at once; otherwise the shared copy is fetched, and if that is
// still the same object, the classifier and its readings stay. Only a different copy discards
// both.
TSqlAccessClassifier &TMethodAdmin::Private::sqlClassifier()
{
    // The copy of the tables is the database's, shared by every session; one made again since
    // (a schema changed) replaces the classifier. While no schema changed and the session is on
    // the same database, the copy is the classifier's own.
    const TDbParams &database = connection.Params();
    // Read before the copy is fetched. If a schema changes in between, the older number is the one
    // stored, so the next call sees a difference and looks again.
    const quint64 generation = DbSchemaGeneration();
    if (classifier && generation == classifierGeneration && SameDatabase(database, classifierDatabase))
        return *classifier;
    std::shared_ptr<const TSqlSchemaCopy> copy = SharedSqlSchemaCopy(database, DatabaseSchema());
    classifierGeneration = generation;
    classifierDatabase = database;
    if (!classifier || classifier->schemaCopy() != copy) {
        // Tables the schema does not describe (user tables) are learnt from the catalogue.
        // What was read against the tables before is read again against these.
        readings.clear();
        // The callback runs later, while a text is being classified, so it asks db() at that
        // moment and holds no connection. For a table the schema does describe it returns an empty
        // list.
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

// Returns the statement as it was read, and that text, not the one passed in, is what the caller
// must run. A text that cannot be read or a use the session has no right to raises. Readings may
// come from the cache, but the rights are checked again on each call, so a change of rights takes
// effect at once.
QString TMethodAdmin::Private::requireClientSql(const QString &text, TClientSqlPath path, bool *writes)
{
    // Writing is assumed until a reading shows otherwise, so a refusal or an unreadable text
    // leaves the caller with the cautious answer.
    if (writes)
        *writes = true;
    // Outside a logged-in session the text comes back as given. It is classified here only to fill
    // the flag, and a text the classifier cannot read keeps the flag true.
    if (!clientSession()) {
        if (writes) {
            try {
                *writes = Writes(sqlClassifier().classify(text));
            } catch (const std::exception &) {}
        }
        return text;
    }
    // Called for its effect: it renews the classifier and drops outdated readings, and
    // readClientText uses both directly. As it stands before the try, a failure to build the
    // classifier is not reported as refused SQL.
    sqlClassifier();
    QString sql;
    try {
        const TClientTextReading reading = readClientText(text);
        sql = reading.sql;
        shared->Connection().NoteCheckedStatement({reading.sql, reading.findsNoRows});
        if (writes)
            *writes = reading.writes;
        // Each use is a copy, because path belongs to this call while the reading may be shared
        // with later calls of the same text.
        for (TTableUse use : reading.uses) {
            use.path = path;
            RequireTableUse(use);
            // Only inserts and updates can bring in new names. When RequireStoredNames returns
            // true, the same check is queued in nameClaims to run again later; the lambda copies
            // sql and use because both are gone by then.
            if ((use.kind == TSqlAccessKind::Insert || use.kind == TSqlAccessKind::Update)
                && RequireStoredNames(db(), sql, use.table, use.kind == TSqlAccessKind::Insert, use.columns))
                nameClaims.append([this, sql, use] {
                    RequireStoredNames(db(), sql, use.table, use.kind == TSqlAccessKind::Insert, use.columns);
                });
        }
    } catch (const Exception &refusal) {
        // This call throws, so the return below is not reached with an empty statement. Exceptions
        // of other types pass through without being logged as a refusal.
        refuseClientSql(refusal, text);
    }
    return sql;
}

// Works out what the rights check needs to know about a text. The result holds no decision about
// rights, which is why it can be kept under the text as sent and used again. The classifier must
// exist and be current, so requireClientSql calls sqlClassifier first.
TClientTextReading TMethodAdmin::Private::readClientText(const QString &text)
{
    if (std::optional<TClientTextReading> kept = readings.find(text))
        return *std::move(kept);
    TClientTextReading reading;
    // What both engines read alike, written once: the check and the engine see this text.
    reading.sql = ReadClientStatement(text);
    const QString &sql = reading.sql;
    const QList<TSqlAccess> accesses = classifier->classify(sql);
    // True for an INSERT ... SELECT, for example, where the source table appears as a Read beside
    // the Insert. The values of such a row cannot be told from the text.
    const bool readsTables = std::any_of(accesses.cbegin(), accesses.cend(),
                                         [](const TSqlAccess &access) { return access.kind == TSqlAccessKind::Read; });
    reading.writes = Writes(accesses);
    reading.findsNoRows = ClientStatementFindsNoRows(sql);
    for (TTableUse &use : TableUsesOf(accesses)) {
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
        // Whatever is not proved to be a literal of 0 or more sets the flag. A literal 5 leaves it
        // false and -5 sets it; amounts taken from another table set it too, even if none of them
        // is negative.
        if (use.kind == TSqlAccessKind::Insert && !checked.isEmpty())
            use.amountsBelowZero = readsTables || !InsertGivesLiteralsNotBelowZero(sql, checked);
        reading.uses.append(use);
    }
    // Kept only when complete. A text that fails on the way throws before this point and is read
    // afresh the next time.
    readings.keep(text, reading);
    return reading;
}

// Splits a text into its statements, for a client's text by way of ReadClientSql, which can refuse
// it. No table rights are checked here; that is the part of requireClientSql. The catch needs no
// return because refuseClientSql throws.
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

// The counterpart for a fragment such as a condition, which is not a statement and so cannot be
// classified by itself. The text returned may differ from the one given and is the one to build
// with.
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

// Keeps the message as the session error text, logs it with the user's name and the text as the
// client sent it, then throws. It does not return, and its callers rely on that. The user comes
// from SessionState, so it may be called only inside a session.
void TMethodAdmin::Private::refuseClientSql(const Exception &refusal, const QString &text)
{
    errorMsg = refusal.message();
    LogLine(QStringLiteral("Refused client SQL of user %1: ").arg(SessionState().User.User_name) + errorMsg + kCrLf
            + text);
    // Throws a copy of static type Exception, so a more derived refusal would reach the caller as
    // a plain Exception.
    throw refusal;
}

// Checks the right to use a table's rows for files. Nothing returned means refused, with the
// reason in errorMsg and the log; otherwise the result is the criteria to run, which may be worded
// differently from those given. Unlike requireClientSql it does not raise for a refusal, so a
// caller must test the result.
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
        // The name goes into the SQL text built below, so it must be a plain identifier before
        // anything is made from it.
        if (!IsSqlIdentifier(table))
            throw Exception(BadTableText(tableName));
        // A user table (one the schema does not have) holds files in any column, under its own
        // methods' right; a table of the schema only in the columns the table of tables names.
        const bool userTable = !DatabaseSchema().table(table);
        const TWritableTable *entry = WritableTableOf(table);
        if (!userTable && (!entry || entry->fileColumns.isEmpty()))
            throw Exception(SvrText(TSvrText::TheRowsOfTheTableHold, table));
        // From here entry can be null only for a user table, as the test above has thrown for the
        // rest; userTable must therefore be tested before entry is used. An empty field name skips
        // the column test.
        if (!userTable && !field.isEmpty() && !entry->fileColumns.contains(field, Qt::CaseInsensitive))
            throw Exception(SvrText(TSvrText::TheColumnOfTheTableHolds2, field, table));
        QString part = criteria;
        // Blank criteria hold nothing to classify and are returned as they came.
        if (!criteria.trimmed().isEmpty()) {
            // Only a condition both engines read alike (ReadClientSqlPart refuses the rest); the
            // method runs the part as read, so the engine runs the statement that was checked.
            part = ReadClientSqlPart(criteria);
            // The condition is put into a select over the table so that it can be classified. A
            // subquery on another table, as in "Id in (Select Id From Other)", then shows as an
            // access to Other and is refused below, while one on the same table passes.
            const QList<TSqlAccess> accesses = sqlClassifier().classify(SelectText(QStringLiteral("*"), table, part));
            for (const TSqlAccess &access : accesses) {
                if (access.kind != TSqlAccessKind::Read || access.table.compare(table, Qt::CaseInsensitive) != 0)
                    throw Exception(SvrText(TSvrText::TheCriteriaMayOnlyReadThe, table));
            }
        }
        // The select above served only to inspect the criteria. The right asked for is the one for
        // the caller's kind of access, Read in the case of acceptRowCopyOut.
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

// Decodes the three texts and has them checked as a read of the table. The result carries the
// criteria twice: shown is the client's wording, criteria the checked form that is meant to run.
std::optional<TMethodAdmin::Private::TRowCopyOut>
TMethodAdmin::Private::acceptRowCopyOut(const QString &encodedTable, const QString &encodedField,
                                        const QString &encodedCriteria)
{
    // The empty second value is criteria, filled in only after the check has accepted the row.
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
    // Stands before the try, so a refusal leaves as an exception and does not end as the answer
    // for no row.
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
    // No row leaves errorMsg untouched while a failure sets it, which is how a caller can tell the
    // two apart.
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
    // Comes after the loop, so the designed providers exist when the list is bound to the
    // connection, which is still closed at this point.
    d->provs.SetConnection(d->connection);
    d->provs.OnUpdateError = [this](Tx11ProviderItem &, const TUpdateError &error) {
        d->errorMsg = error.Message;
        d->errorCode = 1; // the apply layer carries no engine code: 1 marks a refused row
        LogLine(QStringLiteral("Update Error:") + QString::number(d->errorCode) + u':' + error.Message);
    };
    // The methods that set a provider's SQL call no check themselves; this callback is how the
    // provider list reaches requireClientSql. A refusal raises through the list to its caller.
    d->provs.CheckClientSql = [this](const QString &sql) { return d->requireClientSql(sql); };
    InstallUserTableHooks(d->provs.Hooks());
    // Must stay ahead of InstallAccountingHooks: otherwise the postings of a new voucher would
    // follow the User_id the client sent.
    InstallVoucherUserHook(d->provs.Hooks());
    InstallVoucherRightsHook(d->provs.Hooks());
    InstallTableRowRightsHooks(d->provs.Hooks());
    // The hooks report the number of a new voucher through this callback, and it is kept for the
    // session to ask for afterwards.
    InstallAccountingHooks(d->provs.Hooks(), [this](int voucherId) { d->currentVoucherId = voucherId; });
    InstallListReferenceHooks(d->provs.Hooks());
    InstallMasterReferenceHooks(d->provs.Hooks());
    InstallMasterKeyHooks(d->provs.Hooks());
    InstallLeaseGuardHooks(d->provs.Hooks());
    InstallAmountHooks(d->provs.Hooks());
    InstallDateHooks(d->provs.Hooks());
    // The first callback starts a wire call as the published methods start, clearing the error
    // text, and calls db() just to have the database opened again if needed. The second fetches
    // the connection anew each time it is asked.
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
    // The handler captures this, and the shared connection can outlive the instance because the
    // security class uses it too. Left registered, it would be called on a destroyed object.
    d->shared->RemoveClosingHandler(this);
    // Binding again makes the providers drop their statements, as in the closing handler, while
    // the connection still exists.
    d->provs.SetConnection(d->connection);
}

void TMethodAdmin::setDbName(const QString &_currDBName)
{
    // Only the error is cleared here: beginCall would also follow the database the session is
    // about to leave.
    d->clearError();
    d->dbName = DecodeFreeText(_currDBName);
    const bool opened = d->open(d->dbName);
    // Without an RPC session there is no login state to keep in step.
    if (!TRpcSession::current())
        return;
    // The login is tested whether or not the open succeeded. Case and blanks around the remembered
    // name do not count, so a remembered "Main " and a new "main" keep the login.
    TServerSessionState &state = SessionState();
    // A login was checked against one database and does not carry over to another.
    if (state.LoggedIn && state.DbName.trimmed().compare(d->sessionDb, Qt::CaseInsensitive) != 0)
        ClearSessionUser();
    // Stored only after the comparison above, which needs the earlier name.
    state.DbName = d->sessionDb;
    // A failed open leaves Engine at its earlier value.
    if (opened)
        state.Engine = d->connection.Params().engine;
}

// Answers from the configured settings and not from the open connection. For an engine type that
// is neither of the two tested below, the result is true and IsAccess keeps the value the caller
// passed in.
bool TMethodAdmin::GetConnectionType(bool &IsAccess)
{
    d->beginCall();
    TMMConnectionSettings settings;
    settings.InitConn();
    if (!d->dbName.isEmpty()) {
        ReadServerDBSettings(d->dbName, settings);
    } else {
        const std::optional<TMMConnectionSettings> configured = TakeDefaultDatabase();
        // A configured entry with a blank name counts as no database; IsAccess is then left
        // untouched.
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

// Does not call beginCall, which would clear the very text being asked for.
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
    // By hour * 100 + minute, 14:05 gives 1405 and 00:07 gives 7.
    return TimeToTimeInt(QTime::currentTime());
}

void TMethodAdmin::RepairDB(int pUser_ID, const TRpcCallback &pCallBack, bool DropPosted)
{
    Q_UNUSED(pUser_ID)
    Q_UNUSED(DropPosted)
    d->beginCall();
    // db() comes first because it may open the database again; after this test d->connection can
    // be used directly.
    if (!d->db().Connected())
        throw Exception(d->connection.NotOpenReason());
    // Announces one step. The matching "Update:1:1" is sent only after the engine has finished, so
    // a compaction that raises leaves the progress incomplete and the client gets the error
    // instead.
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
        // Decoding stands inside the try, so a name or text whose decoding raises ends as False
        // with the message.
        const QString name = LetterPairDecode(pProviderName);
        QString sql = DecodeFreeText(pSQL);
        if (!CRI.isEmpty()) {
            QString criteria = DecodeFreeText(CRI);
            // Turns the client's wildcard into the one SQL knows: Name like 'Al*' becomes Name
            // like 'Al%'. Only the criteria are changed, so the star of "Select *" in pSQL stays.
            criteria.replace(u'*', u'%');
            // pSQL must end where a where clause can begin: "Select * From T" with the criteria
            // Id=3 gives "Select * From T  where Id=3".
            sql += QStringLiteral("  where ") + criteria;
        }
        Tx11ProviderCollection &items = d->provs.Providers();
        int index = items.IndexOfName(name);
        // A new name gets a provider of its own; its index is then looked up so that both cases go
        // on alike.
        if (index < 0) {
            items.Add(name);
            index = items.IndexOfName(name);
        }
        Tx11ProviderItem &item = items.Items(index);
        // Binds a provider made just now, which did not exist when the constructor bound the list.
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
            // Setting the text alone needs no database, but SetParams opens the provider, so an
            // idle-closed connection has to be opened before it.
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
        // False from the list means the name is unknown. A statement the engine refuses raises
        // instead and keeps the engine's message.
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
// TMethodAdmin: schema upgrade, access for the other data methods
// ---------------------------------------------------------------------------------------------

void TMethodAdmin::DoUpgrade()
{
    d->beginCall();
    // There is no try here, so a failed upgrade step reaches the client as an error and not as a
    // quiet return.
    UpgradeSessionDatabase(d->db());
}

// Goes through db() like the methods here, so the other data methods also get an idle-closed
// database opened again.
Tx11AdoConnection &TMethodAdmin::Connection()
{
    return d->db();
}

Tx11ProviderList &TMethodAdmin::Providers()
{
    return d->provs;
}

// The name as the client asked for it, which is empty for the server's default database. The login
// comparison uses d->sessionDb instead.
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

// The provider object stays owned by this instance and is valid only as long as it lives; the
// caller must not delete it.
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

// Returned by reference, so the archive's units add to the same list whose positions the client
// holds as FIndex. Removing an element would shift the positions after it.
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
    // Each wire name is bound to its method and to the rule for who may call it. The names are
    // part of the protocol, unusual spellings such as DeleteVlaueLists included, so renaming one
    // cuts off the clients that call it. setDbName and DoUpgrade are open before login because a
    // login is checked against the database they choose and bring up to date.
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

// The class is registered once, and the four groups add their methods to the same binder; a group
// not called here would leave its methods unknown to the client.
void RegisterMethodAdmin(TRpcDispatcher &dispatcher)
{
    TRpcClassBinder<TMethodAdmin> methods = dispatcher.registerClass<TMethodAdmin>(QStringLiteral("TMethodAdmin"));
    method_admin::RegisterSessionMethods(methods);
    method_admin::RegisterBooksMethods(methods);
    method_admin::RegisterFilesMethods(methods);
    method_admin::RegisterArchiveMethods(methods);
}

// The same text as GetVersion gives, for callers that have no session instance.
QString ServerVersionText()
{
    return AppVersion();
}

// Converts through the calendar and does not cut digits out of the number, so a value that makes
// no valid date gives 0 and not a plausible year.
int YearOfIntDate(int dateInt)
{
    const QDateTime date = DateIntToDate(dateInt);
    return date.isValid() ? date.date().year() : 0;
}
