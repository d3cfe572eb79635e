#pragma once

// The named providers of a session: each item pairs a provider name with an SQL template whose
// placeholders ":P1", ":P2", ... are filled from a ";"-separated value list, and the list serves
// the client's "open provider by name" and "apply changes" through TSqlProvider.
//
// Placeholders: ":P" (or ":p") and a decimal number, not followed by another digit, so ":P1"
// never matches the start of ":P10". Values are cut off the list at ";" (a leading ";" is
// dropped, values are not trimmed, ";;" gives an empty value) and the n-th replaces the first
// ":Pn" of the template. The rest of the template keeps its letter case, and the values are
// inserted into the SQL as given: the client sends whole SQL texts by design.
//
// An item is open once its statement has run (by SetParams, Open or the client's first fetch).
// Opening a closed item whose template holds placeholders fills them from DefaultValues first.
// The rows an open fetched go to the next fetch; every later fetch runs the statement again, so
// the client sees the database as it is when it asks.
//
// A list belongs to one session and is used on that session's thread only.

#include "data/Provider.h"
#include "db/SqlProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TClientStatements;
class TDbConnection;
class Tx11AdoConnection;
class Tx11ProviderList;

// Gives the open connection at each use (a connection may be closed and opened again while the
// list lives). Throws Exception when there is none.
using TDbConnectionSource = std::function<TDbConnection &()>;

// The template with its placeholders filled from the values (see the top of this file).
// *complete: false when a placeholder of the template was left unfilled.
QString FillProviderParams(const QString &sqlTemplate, const QString &values, bool *complete = nullptr);

class Tx11ProviderItem
{
public:
    ~Tx11ProviderItem();
    Tx11ProviderItem(const Tx11ProviderItem &) = delete;
    Tx11ProviderItem &operator=(const Tx11ProviderItem &) = delete;

    // The provider name a client opens. Renaming checks the name first: raises Exception
    // "'x' is not a valid component name" unless it is a letter or "_" followed by letters,
    // digits and "_", and "A component named x already exists" when another item of the list
    // has it (ignoring case).
    const QString &Name() const { return m_name; }
    void SetName(const QString &name);

    // The statement: after SetParams or an open, the filled text; after SetCommandText, the new
    // template. Setting it sets the template too and closes the item.
    const QString &CommandText() const { return m_commandText; }
    void SetCommandText(const QString &sql);
    const QString &SqlTemplate() const { return m_template; }

    // The values an open fills the template's placeholders with when nobody filled them.
    const QString &DefaultValues() const { return m_defaultValues; }
    void SetDefaultValues(const QString &values) { m_defaultValues = values; }

    // Where the item's statements run. Items get the list's connection when they are added and
    // whenever the list's connection is set.
    void SetConnection(TDbConnectionSource source);
    void SetConnection(TDbConnection &connection);

    bool Active() const { return m_active; }
    // Runs the statement when the item is closed (filling placeholders from DefaultValues; when
    // some stay unfilled, the trace log gets "DataSetBeforeOpen: Incorrect parameters
    // values.\r\nPlease check [DefaultValues] property." and the engine reports the text).
    // Raises Exception with the engine's text; the item then stays closed.
    void Open();
    void Close();
    // Runs the statement of an open item again; nothing for a closed one. Errors reach the caller.
    void Requery();

    // Fills the placeholders from the values, then opens. On failure the trace log gets
    // "\r\nSetParams ('<name>', '<values>')\r\n<message>" and Exception with the message is raised;
    // the item is then closed.
    void SetParams(const QString &values);

    // What the client gets and sends. The rows travel as the packet's JSON text, written as the
    // statement gives them; GetRecords reads that text back into a packet.
    QByteArray GetRecordsJson();
    TDataPacket GetRecords();
    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors);
    // Whether the next fetch runs no statement whose cost the client's text decides: it hands over
    // the rows an open fetched, or its statement finds no rows whatever the tables hold
    // (ClientStatementFindsNoRows, a layout's query), which the engine answers without reading a row.
    bool NextFetchFindsNoRows() const;
    // The delta as the item's apply reads it (TSqlProvider::ReadDelta), its statement's columns
    // learnt as ApplyUpdates learns them.
    TDelta ReadDelta(const TDelta &delta);

private:
    friend class Tx11ProviderCollection;
    void LearnLayout();

    // The provider's packet text, its SQL run as a client statement (TClientSqlScope).
    QByteArray ClientRecords();
    // The item's provider running the text, read on the reader (nullptr: on its connection).
    TSqlProvider &ProviderRunning(const QString &sql, TDbConnection *reader);
    // The command text as the list's check gave it back.
    QString CheckedText() const;
    // The work on the item's provider running the text as a client's text, inside its scope.
    template <class Work>
    auto WithClientReader(const QString &sql, Work work);
    explicit Tx11ProviderItem(Tx11ProviderList &list);

    void Run();
    TDbConnection &CurrentConnection() const;

    Tx11ProviderList &m_list;
    QString m_name;
    QString m_template;
    QString m_commandText;
    QString m_defaultValues;
    TDbConnectionSource m_connection;
    std::unique_ptr<TSqlProvider> m_provider;
    bool m_active = false;
    // The packet text the last open fetched, until the next fetch takes it.
    std::optional<QByteArray> m_rows;
};

class Tx11ProviderCollection
{
public:
    explicit Tx11ProviderCollection(Tx11ProviderList &list) : m_list(list) {}

    // A new item with the name (checked as SetName does, before anything is added; an empty
    // name is left for later) and the list's connection.
    Tx11ProviderItem &Add(const QString &name = QString());
    int Count() const { return int(m_items.size()); }
    Tx11ProviderItem &Items(int index) { return *m_items.at(std::size_t(index)); }
    const Tx11ProviderItem &Items(int index) const { return *m_items.at(std::size_t(index)); }
    // The first item with the name, ignoring case; -1 when there is none.
    int IndexOfName(const QString &name) const;

private:
    Tx11ProviderList &m_list;
    std::vector<std::unique_ptr<Tx11ProviderItem>> m_items;
};

class Tx11ProviderList : public IDataProvider
{
public:
    Tx11ProviderList();
    ~Tx11ProviderList() override;
    Tx11ProviderList(const Tx11ProviderList &) = delete;
    Tx11ProviderList &operator=(const Tx11ProviderList &) = delete;

    Tx11ProviderCollection &Providers() { return m_providers; }
    const Tx11ProviderCollection &Providers() const { return m_providers; }

    // Sets the connection of the list and of every item.
    void SetConnection(TDbConnectionSource source);
    void SetConnection(TDbConnection &connection);
    // The server connection's open database at each use; the items' SQL (the clients' text) runs
    // on its connection for client SQL (Tx11AdoConnection::clientConnection), their applies on
    // the open database.
    void SetConnection(Tx11AdoConnection &connection);
    const TDbConnectionSource &Connection() const { return m_connection; }
    // Where the items' SQL runs, with its scope (TClientStatements); nullptr for a list given a
    // bare connection, whose items' SQL runs on Connection().
    std::unique_ptr<TClientStatements> OpenClientStatements() const;

    // The hooks every item's apply runs, by table.
    TApplyHooks &Hooks() { return m_hooks; }
    const TApplyHooks &Hooks() const { return m_hooks; }

    // Called with each client statement of an item before it runs (an open, a fetch, a requery,
    // an apply); it refuses the statement by raising, or gives back the text that runs in its
    // place (the statement as the check read it). Nothing when unset: the text runs as it is.
    std::function<QString(const QString &sql)> CheckClientSql;

    // Called for each refused row of an apply through any item, after the apply was rolled back.
    std::function<void(Tx11ProviderItem &item, const TUpdateError &error)> OnUpdateError;

    // Fills the placeholders of the first item with the name (Tx11ProviderItem::SetParams; its
    // failure raises Exception). False, after writing "\r\nSetParams: Provider name (<name>) not
    // found." to the trace log, when no item has the name.
    bool SetParams(const QString &providerName, const QString &values);
    // Requeries every open item with the name (ignoring case); errors reach the caller.
    void RequeryProvider(const QString &providerName);

    // IDataProvider, by the first item with the name; Exception "Provider 'x' not found" when
    // there is none.
    TDataPacket GetRecords(const QString &providerName) override;
    QByteArray GetRecordsJson(const QString &providerName) override;
    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override;
    // The delta as the apply of the first item with the name reads it (Tx11ProviderItem::ReadDelta);
    // Exception "Provider 'x' not found" when there is none, or with the delta's refusal.
    TDelta ReadDelta(const QString &providerName, const TDelta &delta);
    // Tx11ProviderItem::NextFetchFindsNoRows of the first item with the name; false when there is
    // none.
    bool NextFetchFindsNoRows(const QString &providerName) const;

private:
    Tx11ProviderItem &ItemNamed(const QString &providerName);

    Tx11ProviderCollection m_providers;
    TDbConnectionSource m_connection;
    std::function<std::unique_ptr<TClientStatements>()> m_clientStatements;
    TApplyHooks m_hooks;
};
