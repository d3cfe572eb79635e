#pragma once

// The state of a session's data methods (TMethodAdmin::Private), shared by the files that define
// the class's members: Method_Admin for the session and providers, Method_Admin_Data for the
// generic data services (lookups, sums, next keys, statements, deletes, value lists), and one per
// subsystem for the members it publishes (Method_Admin_Books, Method_Admin_Files,
// Method_Admin_Archive). Not for use outside them.

#include "server/Method_Admin.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlAccess.h"
#include "data/Provider.h"
#include "db/SqlText.h"
#include "rpc/RpcBinding.h"
#include "rpc/RpcSession.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "server/files/File_Store.h"
#include "server/files/Stored_Names.h"
#include "server/security/Method_Rights.h"
#include "server/security/Client_Text_Readings.h"
#include "server/security/Server_Session.h"
#include "server/security/Table_Rights.h"
#include "server/storage/Session_Connection.h"

#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QSqlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace method_admin {

inline const QString kCrLf = QStringLiteral("\r\n");

// Daily-log lines of the data methods quote SQL, which may hold a password: its values are masked.
inline void LogLine(const QString &text)
{
    WriteLogLine(MaskSqlPasswords(text));
}

// The published members of each subsystem, by wire name (each file's own table).
void RegisterSessionMethods(TRpcClassBinder<TMethodAdmin> &methods);
void RegisterBooksMethods(TRpcClassBinder<TMethodAdmin> &methods);
void RegisterFilesMethods(TRpcClassBinder<TMethodAdmin> &methods);
void RegisterArchiveMethods(TRpcClassBinder<TMethodAdmin> &methods);

} // namespace method_admin

// The providers as the wire serves them: each call starts as the class's methods do.
class TSessionProviders : public IDataProvider
{
public:
    TSessionProviders(Tx11ProviderList &list, std::function<void()> beginCall,
                      std::function<Tx11AdoConnection &()> connection)
        : m_list(list),
          m_beginCall(std::move(beginCall)),
          m_connection(std::move(connection))
    {}

    TDataPacket GetRecords(const QString &providerName) override
    {
        beginFetch(providerName);
        return m_list.GetRecords(providerName);
    }

    QByteArray GetRecordsJson(const QString &providerName) override
    {
        beginFetch(providerName);
        return m_list.GetRecordsJson(providerName);
    }

    // The provider's statement and the delta's rows are checked against the session's rights,
    // and the names its rows write into file columns (Stored_Names.h), before anything is written;
    // the names again inside the apply's transaction, under the lock of the database's file names.
    // The rights, the names and the apply all read the delta as the apply reads it
    // (TSqlProvider::ReadDelta): each column once, by the provider's own name.
    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &sent, int maxErrors) override
    {
        m_beginCall();
        const int index = m_list.Providers().IndexOfName(providerName);
        if (index >= 0 && m_list.CheckClientSql) {
            const QString sql = m_list.CheckClientSql(m_list.Providers().Items(index).CommandText());
            if (TRpcSession::current() && SessionState().LoggedIn) {
                // Before any right or rule reads a column's value.
                const TDelta delta = m_list.ReadDelta(providerName, sent);
                const QString table = FirstTableName(sql);
                for (const TTableUse &use : TableUsesOf(table, delta))
                    RequireTableUse(use);
                if (RequireStoredNames(m_connection(), table, delta)) {
                    claimInTheApply(table);
                    const QScopedValueRollback<const TDelta *> claiming(m_claiming, &delta);
                    return m_list.ApplyUpdates(providerName, delta, maxErrors);
                }
                return m_list.ApplyUpdates(providerName, delta, maxErrors);
            }
        }
        return m_list.ApplyUpdates(providerName, sent, maxErrors);
    }

private:
    // A fetch whose statement finds no rows whatever the tables hold (a layout's query) runs no
    // work whose cost the client's text decides: its call takes its database place outside the
    // lane of client text, before the call's connection is opened, so that a save's open never
    // queues behind other users' client text. Its statement is still checked and run as the
    // client's text, and takes no turn among theirs (NoRowsStatementLimitMs).
    void beginFetch(const QString &providerName)
    {
        TRpcSession *session = TRpcSession::current();
        if (session && session->callRunsClientText() && m_list.NextFetchFindsNoRows(providerName))
            session->setCallRunsClientText(false);
        m_beginCall();
    }

    // The check of the names an apply of the table writes, made again before its rows, in its
    // transaction, once the lock of the file names is held (only for an apply that writes names).
    void claimInTheApply(const QString &table)
    {
        if (m_claimingTables.contains(table.toLower()))
            return;
        m_claimingTables.insert(table.toLower());
        m_list.Hooks().AddBeforeRows(table, [this, table](std::vector<TApplyRow> &rows) {
            if (!m_claiming || rows.empty())
                return;
            LockStoredNames(rows.front().Connection());
            RequireStoredNames(m_connection(), table, *m_claiming);
            CrashPointForTests("stored-names-claimed");
        });
    }

    const TDelta *m_claiming = nullptr;
    QSet<QString> m_claimingTables;

    Tx11ProviderList &m_list;
    std::function<void()> m_beginCall;
    std::function<Tx11AdoConnection &()> m_connection;
};

struct TMethodAdmin::Private
{
    // The session's connection, shared with the session's other class.
    std::shared_ptr<TSessionConnection> shared = SessionConnection();
    Tx11AdoConnection &connection = shared->Current();
    Tx11ProviderList provs;
    QString dbName; // as setDbName was given it, decoded
    QString sessionDb; // the database the session chose last (the default's own name)
    bool isAccess = false;
    int trueValue = 0;
    QString errorMsg;
    int errorCode = 0;
    int currentVoucherId = 0; // the number the session's last new voucher got
    std::unique_ptr<TSessionProviders> wire;
    // What the client's statements do, learnt against the tables of the database it was made for.
    std::unique_ptr<TSqlAccessClassifier> classifier;
    // The schema's generation and the database the classifier's copy was looked up for.
    quint64 classifierGeneration = 0;
    TDbParams classifierDatabase;
    // What the classifier read of the client's texts, for the same text again.
    TClientTextReadings readings{ServerLimitDefault(TServerLimit::CheckedClientTexts),
                                 ServerLimitDefault(TServerLimit::CheckedClientTextChars)};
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
    Tx11AdoConnection &db()
    {
        Tx11AdoConnection &connection = shared->Connection();
        // A call whose database closed while the session was idle and did not open again (at a
        // limit of the server, or for another reason) says why, whatever it then returns. A
        // session that never opened one stays silent, as before.
        if (!connection.Connected() && errorMsg.isEmpty() && !shared->DatabaseName().isEmpty())
            errorMsg = shared->LimitText().isEmpty() ? Tx11AdoConnection::NotOpenMessage() : shared->LimitText();
        return connection;
    }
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
                errorMsg = SvrText(TSvrText::TheDatabaseCouldNotBeOpened, name);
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

    // Where the client's SQL text of the call runs: the session's connection and the scope on it,
    // taken together (TClientStatements). Nothing when the connection is not open (with db()'s
    // message) or the client role cannot log in (with the reason).
    std::optional<TClientStatements> clientStatements()
    {
        Tx11AdoConnection &open = db();
        if (!open.Connected())
            return std::nullopt; // with db()'s message, if any
        try {
            return std::optional<TClientStatements>(std::in_place, open);
        } catch (const std::exception &error) {
            errorMsg = ErrorText(error);
            return std::nullopt;
        }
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
                method_admin::LogLine(*logPrefix + errorMsg);
            return false;
        }
    }

    // A session a client has logged in to. Over the wire no method that runs client SQL answers
    // before the login (the login gate); without a login the caller is the server's own code.
    bool clientSession();
    // The classifier of the client's statements, for the session's database.
    TSqlAccessClassifier &sqlClassifier();
    // In a client's session: the one statement of the client's text as read (ReadClientStatement),
    // which is what runs; refuses it (Exception naming the reason, or the table and the right,
    // logged) unless both engines read it alike and the session may do everything it does on that
    // path (Table_Rights), before it runs. Outside a client's session the text as it is.
    // writes, when given: false when the statement only reads, as the check read it (outside a
    // client's session, or what cannot be read, counts as a write).
    QString requireClientSql(const QString &text, TClientSqlPath path = TClientSqlPath::Text, bool *writes = nullptr);
    // The text's one statement as read, with the uses of tables it makes (their rights not yet
    // checked): kept from an earlier call with exactly the same text, else read and classified
    // now (and kept). Raises the reading's or the classifier's refusal.
    TClientTextReading readClientText(const QString &text);
    // In a client's session: the statements of the text as read (ReadClientSql), each still to be
    // checked; refused (logged) as requireClientSql does. Otherwise the text cut at each ";".
    QStringList readClientStatements(const QString &text);
    // In a client's session: a part of a statement (a condition) as read (ReadClientSqlPart),
    // refused (logged) as requireClientSql does. Otherwise the text as it is.
    QString readClientPart(const QString &text);
    [[noreturn]] void refuseClientSql(const Exception &refusal, const QString &text);
    // The statements on the connection (the session's own, or a client's text on its
    // TClientStatements' connection), all or nothing: the writes in one transaction, which
    // begins at the first statement that writes (firstWrite: its index; the first statement
    // when not given), so that the reads before it take no write lock. Inside a caller's
    // transaction the statements are part of it.
    bool runStatements(const QStringList &statements, TDbConnection &db, qsizetype firstWrite = 0,
                       const QHash<qsizetype, QList<std::function<void()>>> &claims = {});
    // The checks again of the stored names the statements requireClientSql took since it was last
    // emptied write into file columns: run inside the statement's transaction, under the lock of
    // the database's file names (runStatements), before the statement.
    QList<std::function<void()>> nameClaims;
    // In a client's session, for a file method bound to a table's rows: refuses (false, with the
    // message kept and logged after the label) a table that holds no files, a column that names
    // none, criteria that do more than read that table or that both engines do not read alike,
    // and a session without the table's right for the kind of use. Otherwise the criteria to run:
    // as read (the text that was checked) in a client's session, the text as it is outside one.
    std::optional<QString> acceptFileTableUse(const QString &label, const QString &tableName, const QString &fieldName,
                                              const QString &criteria, TSqlAccessKind kind);
    // The table, field and criteria of a row's copy-out (each sent as encoded free text), accepted
    // as acceptFileTableUse accepts a read: the table, the field, the criteria to run and the
    // criteria as sent.
    struct TRowCopyOut
    {
        QString table;
        QString criteria;
        QString shown;
        QString field;
    };
    std::optional<TRowCopyOut> acceptRowCopyOut(const QString &encodedTable, const QString &encodedField,
                                                const QString &encodedCriteria);

    // The statement's rows on the session's connection.
    std::optional<QSqlQuery> openQuerySet(const QString &label, const QString &sql, const QVariantList &values = {});
    // "Select <expression> From <table> Where (<criteria>)" as a client's text, checked, on its
    // TClientStatements' connection, positioned on its first row.

    std::optional<QSqlQuery> lookup(const QString &label, const QString &table, const QString &expression,
                                    const QString &criteria);
};
