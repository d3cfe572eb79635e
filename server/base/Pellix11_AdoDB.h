#pragma once

// The application server's database connection: one open database (file engine or server
// engine) with a count of its users, the text of the last failed statement, the SQL routines the
// server methods are built on (counts, single-value lookups, maxima, sums, next keys, scripts,
// queries) and typed access to the Settings table every database holds.
//
// A connection belongs to the thread that opened it (Qt SQL's rule): a session opens, uses and
// closes its own connection on its worker thread.
//
// Values from outside (a client, a file, a user) never go into the SQL text: the routines take
// them as values bound in order to the "?" placeholders of the condition or statement. Table,
// column and expression texts are the caller's SQL and run as given.

#include "data/DataSet.h"
#include "db/ClientSql.h"
#include "db/DbEngine.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TClientSqlScope;
class TClientStatements;
class TDbConnection;
class Tx11AdoConnection;

// Appends the text as one line, without a stamp, to the daily log file
// "<program folder><program name><yyyymmdd>.log". The values of password columns and
// comparisons (a column whose name holds "pass") are masked first. Never throws: a line that
// cannot be written goes to stderr.
void LogSqlError(const QString &text);

// The text with every value given to a column whose name holds "pass" (any letter case)
// replaced by '***': in comparisons and assignments (User_pass = 'x', SET password = 5), in the
// value lists of INSERT statements, and in the engine's "Key (user_pass)=(x)" details.
QString MaskSqlPasswords(const QString &text);

// ---------------------------------------------------------------------------------------------
// Query data sets
// ---------------------------------------------------------------------------------------------

// The rows of one statement on a connection, fetched at Open and again at Refresh (the
// connection's RequeryAll refreshes every browsing one). Columns become fields by the engine's
// type: texts ftString, whole numbers ftInteger or ftLargeint, fractional numbers ftCurrency
// (read exactly), Booleans ftBoolean, dates ftDateTime, bytes ftBlob.
//
// The data set is a copy of the rows: it is always read-only, and changes are written with the
// connection's ExecuteSQL. It must not outlive the thread of its connection; when the connection
// goes first, the data set keeps its rows and refreshing it fails.
class TADODataSet : public TDataSet
{
public:
    TADODataSet(Tx11AdoConnection *connection, const QString &sql, const QVariantList &values = {});
    ~TADODataSet() override;

    Tx11AdoConnection *Connection() const { return m_connection; }
    const QString &CommandText() const { return m_sql; }

protected:
    void OpenData(IPacketSink &sink) override;
    bool RefreshData(IPacketSink &sink) override;

private:
    friend class Tx11AdoConnection;

    Tx11AdoConnection *m_connection;
    QString m_sql;
    QVariantList m_values;
};

// ---------------------------------------------------------------------------------------------
// Guarded data sets
// ---------------------------------------------------------------------------------------------

// Rows a form lists and lets the user work on (given with SetData), with guards the form
// switches on: deleting and inserting may be forbidden, a Boolean column may lock a record
// against editing and deleting with a message, and deleting may ask first. The messages are the
// form's numbered texts, so they follow the form's language. A refused operation raises the
// silent abort (EAbort) and changes nothing; the Before events run only after the guards passed.
class Tx11AdoDataSet : public TDataSet
{
public:
    Tx11AdoDataSet() = default;

    // The rows the next Open (or Refresh) shows.
    void SetData(const TDataPacket &packet) { m_packet = packet; }

    bool ConfirmDel = false;
    int ConfirmMsgID = 0;
    QString LockedField;
    int LockedMsgID = 0;
    bool AllowDelete = true;
    bool AllowInsert = true;

    // The owning form's text of a number (its Tx11Form's GetText). Without one every text is
    // GetFormText's "no form" text.
    std::function<QString(int number)> FormText;
    // The yes/no question with No as the default; without one the answer is No.
    std::function<bool(const QString &question)> Confirm;

    // The form's text of the number, or "Can't find Tx11Form component in the form!.".
    QString GetFormText(int number) const;

protected:
    // The rows set are kept for the next Open or Refresh: each reads a copy.
    void OpenData(IPacketSink &sink) override { FeedPacket(TDataPacket(m_packet), sink); }
    bool RefreshData(IPacketSink &sink) override
    {
        OpenData(sink);
        return true;
    }
    // Forbidden, then locked (the error dialog), then the question, then BeforeDelete.
    void DoBeforeDelete() override;
    // Locked (the error dialog), then BeforeEdit.
    void DoBeforeEdit() override;
    // Forbidden, then BeforeInsert.
    void DoBeforeInsert() override;

private:
    void CheckLocked();

    TDataPacket m_packet;
};

// ---------------------------------------------------------------------------------------------
// The connection
// ---------------------------------------------------------------------------------------------

class Tx11AdoConnection
{
public:
    Tx11AdoConnection() = default;
    // Closed; OpenConnection opens the database the parameters name.
    explicit Tx11AdoConnection(const TDbParams &params);
    ~Tx11AdoConnection();

    Tx11AdoConnection(const Tx11AdoConnection &) = delete;
    Tx11AdoConnection &operator=(const Tx11AdoConnection &) = delete;

    // ---- State ----------------------------------------------------------------------------------

    const TDbParams &Params() const { return m_params; }
    // Takes effect at the next open.
    void SetParams(const TDbParams &params) { m_params = params; }

    bool Connected() const { return m_connection != nullptr; }
    // Opens or closes. Whatever the value, an open connection first counts one more user; a real
    // open adds a user and a real close takes one away. Opening throws Exception with the
    // engine's reason when the database cannot be opened.
    void SetConnected(bool connected);
    // Counts a user when already open, then opens (throws as SetConnected).
    void OpenConnection();
    void Close() { SetConnected(false); }
    int TotalUsers() const { return m_totalUsers; }

    // The open database, for the layers that run their own statements (the provider list).
    // Throws Exception when the connection is not open.
    TDbConnection &connection();
    // "The database connection is not open.", in the reading order's language.
    static QString NotOpenMessage();
    // Why the connection is closed, when a bound of the server kept it from opening (a session's
    // place among the server's, the database server's limit of connections): the errors of the
    // closed connection then say it in place of NotOpenMessage(). Empty: no such reason.
    void SetNotOpenReason(const QString &reason) { m_notOpenReason = reason; }
    // That reason, or NotOpenMessage().
    QString NotOpenReason() const;
    // A client's SQL text runs only on the connection of a TClientStatements (below), which holds
    // its scope open for as long as the text may run: there is no other way to the connection of
    // the client's text.
    // Opens the connection of the client's text now rather than at its first use (throws as
    // TClientStatements does).
    void OpenClientConnection() { clientConnection(); }
    // The client's statement the server's check read last, with its verdict: the connection of a
    // TClientStatements opened after it runs a statement of exactly that text by the verdict
    // (TDbConnection::noteCheckedStatement).
    void NoteCheckedStatement(const TCheckedClientStatement &statement) { m_checked = statement; }
    void SetClientSqlAsClientRole(bool asClientRole) { m_clientSqlAsClientRole = asClientRole; }

    // The table GetSetting and SetSetting use; "Settings" at start.
    const QString &SettingsTableName() const { return m_settingsTableName; }
    void SetSettingsTableName(const QString &name) { m_settingsTableName = name; }

    // The message of the last failure LookupValue, ExecScript, OpenQuery, GetNextID and the
    // settings routines kept. Never cleared here; callers clear or copy it.
    QString LastError;

    // ---- Lookups ----------------------------------------------------------------------------------
    // "Select <expression> From <table>", with " Where (<condition>)" when the condition is not
    // blank; values are bound to the condition's "?" placeholders. The result is the first
    // column of the first row; the integer 0 when there is no row or the value is null, and
    // also when the statement fails (the message then goes to LastError and, with the
    // statement, to LogSqlError). An invalid QVariant when the connection is not open. Amounts
    // come back as the engine gives them (a double or an exact decimal text): read them with
    // MoneyFromDbValue.

    QVariant LookupValue(const QString &table, const QString &expression, const QString &condition,
                         const QVariantList &values = {});
    // The number of rows; 0 when closed or failed.
    int CountRows(const QString &table, const QString &condition, const QVariantList &values = {});
    QVariant MaxValue(const QString &table, const QString &field, const QString &condition,
                      const QVariantList &values = {});
    // As LookupValue; the text "0" when the value is blank (also when closed).
    QVariant SumValue(const QString &table, const QString &field, const QString &condition,
                      const QVariantList &values = {});

    // The next key of the field among the rows the condition picks. Whole-number and amount
    // fields: the largest value plus 1 (a qint64 for whole numbers, a double for amounts), 1 for
    // no rows. Text fields: of the keys ending in digits, the one with the largest number (ties:
    // the larger text) with that number plus 1 ("A9" gives "A10", "19" gives "20", "A09" gives
    // "A10"); when no key ends in a digit, the largest key with "1" appended ("Z" gives "Z1");
    // "1" for no rows. An invalid QVariant when the connection is not open, when the largest
    // key cannot be read, and for fields of other types (the reason goes to LastError and the
    // daily log). Throws Exception when the table or field does not exist, and when the lock
    // for taking keys cannot be had.
    //
    // The largest key is read inside a write transaction: the caller's when one is open (the
    // caller then writes the row with the key before it commits), else one GetNextID opens and
    // ends itself. Either way the lock for taking keys is held (on the file engine the write
    // lock of the whole file, on the server engine a lock on the table that writers and other
    // key takers wait for), so two sessions that take a key and write it in one transaction
    // never get the same key.
    QVariant GetNextID(const QString &table, const QString &field, const QString &condition,
                       const QVariantList &values = {});
    // As GetNextID outside a transaction, for a client's condition, which runs in its scope
    // (clientSqlScope) on clientConnection() and never under the lock for taking keys: the lock is
    // taken and let go first, so that the writes open then are in before the keys are read.
    // Throws Exception with the reason (the engine's, the time limit's) when the keys cannot be
    // read or the connection is not open: never an invalid or made-up key.
    // checkedMax: the statement of the largest key (MaxKeySelectText) as the server's check read
    // it, which runs for a whole or fractional key in its place; empty: MaxKeySelectText's own.
    // checkText: the server's check of the statement that reads every text key, which gives the
    // statement as read, to run in its place; none: the statement as built.
    QVariant GetClientNextID(const QString &table, const QString &field, const QString &condition,
                             const QString &checkedMax = {},
                             const std::function<QString(const QString &)> &checkText = {});
    // The statement the largest whole or fractional key is read by, of the rows the condition
    // keeps.
    static QString MaxKeySelectText(const QString &table, const QString &field, const QString &condition);

    // ---- Statements ---------------------------------------------------------------------------------

    // Runs the statements of the script in order, cut at each ";" outside literals, names and
    // comments; blank pieces are skipped. The first failure stops the script: its message goes to
    // LastError and, with the statement, to LogSqlError, and the result is false. Statements
    // already run stay run. True when every statement ran (or there were none); false at once
    // when the connection is not open.
    bool ExecScript(const QString &script);

    // Runs one statement with the values bound in order; throws Exception with the engine's text
    // when it fails or the connection is not open. Rows it returns are dropped.
    void ExecuteSQL(const QString &sql, const QVariantList &values = {});

    // An open data set of the statement's rows, owned by the caller; nullptr when the connection
    // is not open or the statement fails (LastError then holds the message, CR LF and the
    // statement, and the message and statement go to LogSqlError). The data set is read-only
    // whatever readOnly says (see TADODataSet).
    std::unique_ptr<TADODataSet> OpenQuery(const QString &sql, bool readOnly, const QVariantList &values = {});

    // Refreshes every browsing data set OpenQuery made on this connection; a data set that fails
    // is left as it was.
    void RequeryAll();

    // ---- Settings table ------------------------------------------------------------------------------
    // Rows are found by Setting_id; values are read and written as text, bound as parameters.

    // True when the settings table can be read; otherwise the reason goes to LastError.
    bool OpenSettings();
    // The stored value of the row (a text, or null), or nothing when there is no row. Throws
    // Exception (after keeping the message in LastError) when the table cannot be read or the
    // connection is not open.
    std::optional<QVariant> FindSetting(int number);
    // The row's value; a missing row is first written with an empty name and the default. A
    // null or empty value gives the default without rewriting the row. The default, with
    // nothing written, when the connection is not open. Throws as FindSetting and SetSetting.
    QVariant GetSetting(int number, const QVariant &defaultValue);
    // Writes the value's text (SettingValueText) into the row, creating it with the name when it
    // is missing; a row with an empty name gets the name, one with a name keeps it. Throws
    // Exception with the engine's text when it fails or the connection is not open.
    void SetSetting(int number, const QString &name, const QVariant &value);

private:
    friend class TADODataSet;
    friend class TClientStatements;

    // The open database for a client's SQL text. On the server engine, once
    // SetClientSqlAsClientRole(true), a connection of its own logged in as the server login's
    // client role, which may not write what client text never writes: opened at the first use (a
    // session's is opened with its database) and kept until the connection closes. Otherwise
    // connection() itself. Throws Exception as connection() does, or with the engine's reason
    // when the client role cannot log in.
    TDbConnection &clientConnection();

    [[noreturn]] void RaiseNotOpen() const;
    void Connect();
    void Disconnect();
    // oneRow: the expression is an aggregate, whose one row is read to its end (so that a
    // client's statement can be kept for the next call).
    QVariant Lookup(TDbConnection &db, const QString &table, const QString &expression, const QString &condition,
                    const QVariantList &values, bool *failed, bool oneRow = false);
    QVariant LookupText(TDbConnection &db, const QString &sql, const QVariantList &values, bool *failed, bool oneRow);
    // The next key read on reader while the session's own connection holds the lock for taking
    // keys, in the caller's transaction or one of its own (GetNextID).
    QVariant NextKeyUnderLock(TDbConnection &reader, const QString &table, const QString &field,
                              const QString &condition, const QVariantList &values);
    // The reading and counting on db, in the transaction NextKeyUnderLock holds.
    QVariant NextKey(TDbConnection &db, const QString &table, const QString &field, const QString &condition,
                     const QVariantList &values, const QString &maxSql = {},
                     const std::function<QString(const QString &)> &checkText = {});
    TDataPacket QueryPacket(const QString &sql, const QVariantList &values);
    bool UpdateSetting(int number, const QString &name, const QString &text);
    void Forget(TADODataSet *dataSet);

    TDbParams m_params;
    std::unique_ptr<TDbConnection> m_connection;
    std::unique_ptr<TDbConnection> m_client;
    // TClientStatements open now; while there are any, connections closed meanwhile are kept
    // here, not handed back, so that the scopes end on what they began on.
    int m_clientStatements = 0;
    std::vector<std::unique_ptr<TDbConnection>> m_retired;
    bool m_clientSqlAsClientRole = false;
    TCheckedClientStatement m_checked;
    QString m_notOpenReason;
    int m_totalUsers = 0;
    QString m_settingsTableName = QStringLiteral("Settings");
    QList<TADODataSet *> m_dataSets;
};

// A client's SQL text and its scope, taken together once: the connection the text runs on (the
// client role's on the server engine, Tx11AdoConnection::SetClientSqlAsClientRole) with the
// scope open on it (TClientSqlScope: the server-only tables out of reach, each statement
// stopped at the client statements' time limit). The text runs only on connection(), and only
// while that is still the connection's open database: when the connection closed meanwhile (its
// place among the sessions' connections asked back) and opened again, connection() refuses
// (Exception, Tx11AdoConnection::NotOpenMessage) rather than give the new one, which is outside
// the scope. Used on the connection's thread, for the length of one call.
class TClientStatements
{
public:
    // Throws Exception when the connection is not open or the client role cannot log in.
    explicit TClientStatements(Tx11AdoConnection &connection);
    ~TClientStatements();
    TClientStatements(const TClientStatements &) = delete;
    TClientStatements &operator=(const TClientStatements &) = delete;

    // Where the text runs, inside the scope; throws as above once it is no longer open.
    TDbConnection &connection() const;
    // True while connection() answers.
    bool open() const;

private:
    Tx11AdoConnection &m_owner;
    TDbConnection &m_db;
    std::unique_ptr<TClientSqlScope> m_scope;
};

// For tests: called at the end of each TClientStatements' start, after its scope opened and
// before any of its statements runs (nullptr: none).
void SetClientStatementsStartHook(std::function<void(Tx11AdoConnection &connection)> hook);
