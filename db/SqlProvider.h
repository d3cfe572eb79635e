#pragma once

// The server side of a named provider: its SQL run into a data packet with field metadata, and a
// client's delta written back to the statement's first table.
//
// The first table: the first table name after the first FROM of the statement outside
// parentheses (so not one of a subquery in the column list), skipping the opening parentheses of
// a nested join ("FROM ([secLog] INNER JOIN ..."). Comments and literals are skipped; the name
// may be [bracketed], "quoted" or plain, may carry an alias, and a qualified name
// ("dbo.Leases") counts by its last part. A derived table ("FROM (SELECT ...") or a name that
// is no table of the database (a view, a WITH name) gives none: the provider is then read-only.
//
// The packet's fields:
//  - a column of the first table (as the engine reports its origin) is written by INSERT and
//    UPDATE and compared when no key finds a row (pfInUpdate, pfInWhere); it is required when
//    the column is NOT NULL without a default; its type comes from the catalogue's declared type
//    (the schema's Money type gives currency, varchar(n) a string of n characters, text a memo);
//  - a column the engine numbers itself (an identity, serial or INTEGER PRIMARY KEY column) is
//    autoinc, read-only and never written; the engine's value comes back after an insert;
//  - the key (pfInKey): the first table's primary key, else its first unique index by name
//    whose keys are plain columns, when all of the key's columns are in the packet; without one
//    a row is found by all of its fetched values of the first table;
//  - columns of joined tables and computed columns are read-only and never written; they are
//    typed from their own table's catalogue, or from what the engine reports (fractional
//    numbers as currency, the system's only fractional type);
//  - a name that appears twice gets "_1", "_2", ... appended.
//
// Reading a delta (ReadDelta), before anything reads its values: each of its fields names one
// field of the provider, whatever its spelling (DeltaColumnKey: letter case, [brackets],
// "quotes", blanks around), and is renamed to that field's name; each row names a field at
// most once, its new values in field order. A delta whose fields name a field twice, or a field
// the provider does not have, or a row that names one twice, is refused whole; so is a new text
// value holding NUL or that is not valid UTF-16 (RequireStorableText). The rights, the hooks and
// the statements all read the delta so read, so the value a rule checks is the value written.
//
// Applying a delta: every row in order in one transaction; each row runs the table's hooks, then
// one INSERT, UPDATE or DELETE on the first table with every value bound as a parameter. An
// UPDATE finds its row by its key (else by all of its fetched values) and, beside that, by the
// fetched values of the columns the client changed (text, whole numbers, booleans and amounts;
// a column already holding the value written passes, as one a hook wrote itself; one whose value
// a hook replaced or dropped is not compared): a row another session changed since it was
// fetched is "Record not found or changed by another user", and nothing of the apply is written. An UPDATE or DELETE
// must hit exactly one row. A row that a hook refuses (by throwing), that the engine refuses, or that hits no row or
// several rows is an error with its message; with any error the whole apply is rolled back and only the errors come
// back. The values that come back for written rows: what the engine gave an inserted row that the client did not send
// (a new key, a default) and the values a hook set.

#include "data/Provider.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDbConnection;

// One delta row as a table hook sees it, inside the apply's transaction, before the row's
// statement runs. Field names compare ignoring case.
class TApplyRow
{
public:
    TApplyRow(TDbConnection &connection, const QString &providerName, const QString &table, const TFieldDefs &fields,
              TDeltaRow &row);

    // The open connection and its transaction: statements a hook runs are kept or undone with
    // the apply.
    TDbConnection &Connection() const { return m_connection; }
    const QString &ProviderName() const { return m_providerName; }
    // The first table, as the database's catalogue spells it.
    const QString &Table() const { return m_table; }
    TUpdateKind UpdateKind() const { return m_row.UpdateKind; }
    const TFieldDefs &Fields() const { return m_fields; }
    TDeltaRow &Row() const { return m_row; }

    // The value as the row was fetched: null for an insert. Raises Exception "Field 'x' not
    // found" for a name the delta does not have.
    QVariant OldValue(const QString &field) const;
    // The value the row is about to get: the new value when one was sent, else the fetched one.
    QVariant Value(const QString &field) const;
    // True when a new value was sent (or set) for the field.
    bool HasNewValue(const QString &field) const;
    // Sets the value to write. It is written when the field is one of the first table's written
    // columns, and comes back to the client when the apply succeeds.
    void SetNewValue(const QString &field, const QVariant &value);

private:
    int FieldIndex(const QString &field) const;

    TDbConnection &m_connection;
    QString m_providerName;
    QString m_table;
    const TFieldDefs &m_fields;
    TDeltaRow &m_row;
};

// A hook refuses the row by throwing (Exception's message, or what() of another exception,
// becomes the row's error).
using TApplyHook = std::function<void(TApplyRow &row)>;

// A hook that sees every row of a delta, inside the apply's transaction, before any row is
// written or any row hook runs (to take the locks of the whole delta at once). The rows are
// copies: what it sets is not written. It refuses nothing: what it throws fails the whole apply.
using TApplyRowsHook = std::function<void(std::vector<TApplyRow> &rows)>;

// The hooks of the tables, by table name (ignoring case); a table's hooks run in the order they
// were added.
class TApplyHooks
{
public:
    void Add(const QString &table, TApplyHook hook);
    void AddBeforeRows(const QString &table, TApplyRowsHook hook);
    void Clear()
    {
        m_hooks.clear();
        m_beforeRows.clear();
    }
    QList<TApplyHook> HooksOf(const QString &table) const { return m_hooks.value(table.toLower()); }
    QList<TApplyRowsHook> BeforeRowsOf(const QString &table) const { return m_beforeRows.value(table.toLower()); }

private:
    QHash<QString, QList<TApplyHook>> m_hooks;
    QHash<QString, QList<TApplyRowsHook>> m_beforeRows;
};

// A named provider over one SQL text on one connection. The connection is used on its own
// thread only and must outlive the provider.
class TSqlProvider : public IDataProvider
{
public:
    TSqlProvider(TDbConnection &connection, const QString &providerName, const QString &sql);
    ~TSqlProvider() override;

    TSqlProvider(const TSqlProvider &) = delete;
    TSqlProvider &operator=(const TSqlProvider &) = delete;

    // Where the apply writes (and its hooks run).
    TDbConnection &Connection() const { return m_connection; }
    // Where the SQL runs: a connection of its own when one was set (SetReader), so that a text
    // the client sent runs under another login than the apply's statements; Connection() by
    // default. The fields' facts come from Connection()'s catalogue either way.
    TDbConnection &Reader() const { return m_reader ? *m_reader : m_connection; }
    void SetReader(TDbConnection *reader) { m_reader = reader; }
    const QString &ProviderName() const { return m_providerName; }
    const QString &Sql() const { return m_sql; }
    void SetSql(const QString &sql);
    // Not owned; nullptr: no hooks. Must outlive its use by the provider.
    void SetHooks(const TApplyHooks *hooks) { m_hooks = hooks; }

    // Runs the SQL (after the dialect's text step). Raises Exception with the engine's text when
    // the statement fails, and "Field 'x': ..." when a value does not fit its field.
    TDataPacket GetRecords();
    // The same packet as its JSON text, each row written as the query gives it.
    QByteArray GetRecordsJson();
    // See the top of this file. maxErrors: stop after more than that many errors (-1: no limit).
    // Raises Exception when the apply cannot be made at all: the statement reads no table, a
    // field of the delta is not one of the provider's, or the transaction cannot begin or end.
    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors);
    // The delta as the apply reads it (see the top of this file): the same fields in the same
    // order, so the values that come back are read against the client's own. Runs the SQL for
    // its columns, unless the last run of the same text found them. Raises Exception with the
    // refusal.
    TDelta ReadDelta(const TDelta &delta);
    // Runs the SQL on the reader for its columns, unless the last run of the same text found them:
    // what an apply needs, learnt where the caller chooses (a client's text inside its scope).
    void LearnLayout() { CurrentLayout(); }

    // IDataProvider: the name must be this provider's (ignoring case), else Exception
    // "Provider 'x' not found".
    TDataPacket GetRecords(const QString &providerName) override;
    QByteArray GetRecordsJson(const QString &providerName) override;
    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override;

    // What one run of the SQL found out about its columns (defined where it is used).
    struct Layout;

private:
    void RequireName(const QString &providerName) const;
    const Layout &CurrentLayout();
    // Runs the SQL and hands each value of each row, as its field holds it, to the sink
    // (Begin(fields), Value(value) per field, EndRow()); keeps the layout for the next apply.
    // Without rows: the layout alone, the statement ended once its columns are known.
    template <class RowSink>
    void ReadRows(RowSink &&sink, bool rows = true);

    TDbConnection &m_connection;
    TDbConnection *m_reader = nullptr;
    QString m_providerName;
    QString m_sql;
    const TApplyHooks *m_hooks = nullptr;
    // What the last run of m_sql found out about its columns; reused by the next apply.
    std::unique_ptr<Layout> m_layout;
};

// The first table the statement reads (see the top of this file), without brackets or quotes;
// empty when there is none.
QString FirstTableName(const QString &sql);
