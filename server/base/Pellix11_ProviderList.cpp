/*
 * Runs a client's named statements, hands their rows out as JSON packets and writes the client's
 * changes back through the same statement. Each item keeps a template, the command text filled
 * from it, at most one packet fetched ahead, and a TSqlProvider built when first needed. A fetch
 * has the text checked, opens the client's scope and reads through the provider; an apply first
 * learns the columns that way and then writes outside the scope. The database is asked for through
 * a function at each use, so one that was closed and opened again is picked up.
 */
#include "server/base/Pellix11_ProviderList.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/ClientSql.h"
#include "db/DbConnection.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"

#include <QList>

#include <algorithm>

namespace {

// One ":P<n>" of a template.
struct Placeholder
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString number; // the digits, as written
};

// QChar::isDigit would also take the digits of other scripts, which could never equal the
// QString::number text they are compared with.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Finds the placeholders from left to right, in either letter case: "a=:P12" gives start 2, length
// 4, number "12". A ":P" with no digit after it is ordinary text.
QList<Placeholder> FindPlaceholders(const QString &text)
{
    QList<Placeholder> found;
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text.at(i) != u':' || (text.at(i + 1) != u'P' && text.at(i + 1) != u'p') || !IsAsciiDigit(text.at(i + 2)))
            continue;
        qsizetype end = i + 2;
        while (end < text.size() && IsAsciiDigit(text.at(end)))
            ++end;
        found.append({i, end - i, text.mid(i + 2, end - i - 2)});
        // The loop's own ++i then goes on at the first character after the digits.
        i = end - 1;
    }
    return found;
}

// Letters and digits of any script pass, but a digit may not come first, and an empty name fails.
bool IsValidName(const QString &name)
{
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == u'_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

} // namespace

// The n-th value goes to the first placeholder numbered n: "x=:P1 and y=:P2" with "5;7" gives "x=5
// and y=7". Values without a placeholder are dropped. Placeholders are located before anything is
// filled in, so a value that itself holds ":P2" is not filled again.
QString FillProviderParams(const QString &sqlTemplate, const QString &values, bool *complete)
{
    const QList<Placeholder> placeholders = FindPlaceholders(sqlTemplate);
    QList<std::optional<QString>> fills(placeholders.size());
    QString rest = values;
    const TCharSet separator{u';'};
    for (int n = 1; !rest.isEmpty(); ++n) {
        const QString value = CutWord(rest, separator);
        const QString number = QString::number(n);
        for (qsizetype i = 0; i < placeholders.size(); ++i) {
            // Compared as text, so ":P01" does not take the first value.
            if (placeholders[i].number == number) {
                fills[i] = value;
                break;
            }
        }
    }
    QString result;
    qsizetype from = 0;
    bool allFilled = true;
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        // Leaving "from" where it is lets the unfilled placeholder be copied as written, with the
        // next stretch of the template.
        if (!fills[i]) {
            allFilled = false;
            continue;
        }
        result += QStringView(sqlTemplate).mid(from, placeholders[i].start - from);
        result += *fills[i];
        from = placeholders[i].start + placeholders[i].length;
    }
    result += QStringView(sqlTemplate).mid(from);
    if (complete)
        *complete = allFilled;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Tx11ProviderItem
// ---------------------------------------------------------------------------------------------

Tx11ProviderItem::Tx11ProviderItem(Tx11ProviderList &list) : m_list(list), m_connection(list.Connection())
{}

Tx11ProviderItem::~Tx11ProviderItem() = default;

// Both checks come before any change, so a refused name leaves the item as it was.
void Tx11ProviderItem::SetName(const QString &name)
{
    if (name == m_name)
        return;
    if (!IsValidName(name))
        throw Exception(SvrText(TSvrText::IsNotAValidComponentName, name));
    const Tx11ProviderCollection &items = m_list.Providers();
    for (int i = 0; i < items.Count(); ++i) {
        const Tx11ProviderItem &other = items.Items(i);
        // Skipping the item itself allows a change of letter case alone, "orders" to "Orders".
        if (&other != this && other.Name().compare(name, Qt::CaseInsensitive) == 0)
            throw Exception(SvrText(TSvrText::AComponentNamedAlreadyExists, name));
    }
    m_name = name;
    // The provider was built with the old name; the next run builds one with the new.
    m_provider.reset();
}

// Closing first drops rows that belong to the old statement.
void Tx11ProviderItem::SetCommandText(const QString &sql)
{
    Close();
    m_template = sql;
    m_commandText = sql;
}

// The provider is tied to the database it was built on, so it goes. Rows already fetched and the
// open state stay.
void Tx11ProviderItem::SetConnection(TDbConnectionSource source)
{
    m_connection = std::move(source);
    m_provider.reset();
}

// Keeps a reference, so the connection must outlive its use by the item.
void Tx11ProviderItem::SetConnection(TDbConnection &connection)
{
    SetConnection([&connection]() -> TDbConnection & { return connection; });
}

TDbConnection &Tx11ProviderItem::CurrentConnection() const
{
    if (!m_connection)
        throw Exception(SvrText(TSvrText::ProviderHasNoDatabaseConnection, m_name));
    return m_connection();
}

// Reuses the provider while the source still answers with the same connection object, else builds
// a new one. Statement, hooks and reader are set again on each call because a reused provider
// still has those of the run before.
TSqlProvider &Tx11ProviderItem::ProviderRunning(const QString &sql, TDbConnection *reader)
{
    TDbConnection &connection = CurrentConnection();
    if (!m_provider || &m_provider->Connection() != &connection)
        m_provider = std::make_unique<TSqlProvider>(connection, m_name, sql);
    m_provider->SetSql(sql);
    m_provider->SetHooks(&m_list.Hooks());
    m_provider->SetReader(reader);
    return *m_provider;
}

// The checked text is not stored, so each run has the command text checked anew.
QString Tx11ProviderItem::CheckedText() const
{
    return m_list.CheckClientSql ? m_list.CheckClientSql(m_commandText) : m_commandText;
}

template <class Work>
auto Tx11ProviderItem::WithClientReader(const QString &sql, Work work)
{
    // The text runs where a client's text runs, with its scope taken together with the connection
    // (TClientStatements); on a list given a bare connection, in a scope on that connection.
    const std::unique_ptr<TClientStatements> statements = m_list.OpenClientStatements();
    TSqlProvider &provider = ProviderRunning(sql, statements ? &statements->connection() : nullptr);
    std::optional<TClientSqlScope> scope;
    // A TClientStatements brings its own scope; opening a second one is left to the bare
    // connection.
    if (!statements)
        scope.emplace(provider.Reader(), ServerOnlyTables());
    return work(provider);
}

QByteArray Tx11ProviderItem::ClientRecords()
{
    return WithClientReader(CheckedText(), [](TSqlProvider &provider) { return provider.GetRecordsJson(); });
}

// The item becomes active after the fetch succeeded, so a failing statement leaves a closed item
// closed.
void Tx11ProviderItem::Run()
{
    m_rows = ClientRecords();
    m_active = true;
}

// Opening a closed item fills the template from the default values again, replacing what an
// earlier SetParams filled in. Missing defaults are logged and the statement still runs, with
// those placeholders left in it.
void Tx11ProviderItem::Open()
{
    if (m_active)
        return;
    if (!FindPlaceholders(m_template).isEmpty()) {
        bool complete = false;
        m_commandText = FillProviderParams(m_template, m_defaultValues, &complete);
        if (!complete)
            WriteLog(QStringLiteral("DataSetBeforeOpen: Incorrect parameters values.\r\n"
                                    "Please check [DefaultValues] property."));
    }
    Run();
}

void Tx11ProviderItem::Close()
{
    m_active = false;
    m_rows.reset();
}

// A closed item stays closed. When the fetch throws, the rows held before are kept.
void Tx11ProviderItem::Requery()
{
    if (m_active)
        m_rows = ClientRecords();
}

// Runs the statement at once, so a bad value shows here and not at the next fetch. A failure is
// logged with the name and values, then thrown on with the same message, and the item stays
// closed.
void Tx11ProviderItem::SetParams(const QString &values)
{
    Close();
    try {
        m_commandText = FillProviderParams(m_template, values);
        Run();
    } catch (const std::exception &error) {
        const QString message = ErrorText(error);
        WriteLog(QStringLiteral("\r\nSetParams ('") + m_name + QStringLiteral("', '") + values + QStringLiteral("')")
                 + QStringLiteral("\r\n") + message);
        throw Exception(message);
    }
}

// Each call costs one run of the statement at most. The first call on a closed item opens it and
// hands over the packet that Open fetched; the second finds the item active with no packet and
// runs the same filled text again.
QByteArray Tx11ProviderItem::GetRecordsJson()
{
    Open();
    if (m_rows) {
        QByteArray packet = std::move(*m_rows);
        m_rows.reset();
        return packet;
    }
    return ClientRecords();
}

TDataPacket Tx11ProviderItem::GetRecords()
{
    return TDataPacket::FromJson(GetRecordsJson());
}

// A packet held ahead answers true whatever it contains, since the next fetch then runs no
// statement. Otherwise the text that fetch would use is worked out without changing the item.
bool Tx11ProviderItem::NextFetchFindsNoRows() const
{
    if (m_rows)
        return true;
    // The text an open of a closed item fills its placeholders into.
    const QString text = !m_active && !FindPlaceholders(m_template).isEmpty()
        ? FillProviderParams(m_template, m_defaultValues)
        : m_commandText;
    return ClientStatementFindsNoRows(text);
}

// Also leaves m_provider built for the current connection, which ApplyUpdates and ReadDelta rely
// on when they use it right after.
void Tx11ProviderItem::LearnLayout()
{
    // The text's columns are learnt by running it as a client's text; the apply's own statements
    // then run on the list's connection, outside the client's scope.
    WithClientReader(CheckedText(), [](TSqlProvider &provider) {
        provider.LearnLayout();
        return 0;
    });
}

TApplyResult Tx11ProviderItem::ApplyUpdates(const TDelta &delta, int maxErrors)
{
    // Rows fetched before the write would be out of date; the next GetRecordsJson reads them anew.
    m_rows.reset();
    LearnLayout();
    return m_provider->ApplyUpdates(delta, maxErrors);
}

TDelta Tx11ProviderItem::ReadDelta(const TDelta &delta)
{
    LearnLayout();
    return m_provider->ReadDelta(delta);
}

// ---------------------------------------------------------------------------------------------
// Tx11ProviderCollection
// ---------------------------------------------------------------------------------------------

Tx11ProviderItem &Tx11ProviderCollection::Add(const QString &name)
{
    // The item is named before it joins the collection, so a refused name throws and adds nothing.
    std::unique_ptr<Tx11ProviderItem> item(new Tx11ProviderItem(m_list));
    if (!name.isEmpty())
        item->SetName(name);
    m_items.push_back(std::move(item));
    return *m_items.back();
}

// An empty name matches the first unnamed item, which is why ItemNamed and NextFetchFindsNoRows
// refuse empty names themselves.
int Tx11ProviderCollection::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[std::size_t(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Tx11ProviderList
// ---------------------------------------------------------------------------------------------

Tx11ProviderList::Tx11ProviderList() : m_providers(*this)
{}

Tx11ProviderList::~Tx11ProviderList() = default;

void Tx11ProviderList::SetConnection(TDbConnectionSource source)
{
    // Otherwise clients' texts would go on running on the connection set before.
    m_clientStatements = nullptr;
    m_connection = std::move(source);
    for (int i = 0; i < m_providers.Count(); ++i)
        m_providers.Items(i).SetConnection(m_connection);
}

void Tx11ProviderList::SetConnection(TDbConnection &connection)
{
    SetConnection([&connection]() -> TDbConnection & { return connection; });
}

void Tx11ProviderList::SetConnection(Tx11AdoConnection &connection)
{
    SetConnection([&connection]() -> TDbConnection & { return connection.connection(); });
    // Must follow the SetConnection call above, which clears this function.
    m_clientStatements = [&connection] { return std::make_unique<TClientStatements>(connection); };
}

// An unknown name is logged and gives false; a statement that fails throws from the item instead.
bool Tx11ProviderList::SetParams(const QString &providerName, const QString &values)
{
    const int index = m_providers.IndexOfName(providerName);
    if (index < 0) {
        WriteLog(QStringLiteral("\r\nSetParams: Provider name (") + providerName + QStringLiteral(") not found."));
        return false;
    }
    m_providers.Items(index).SetParams(values);
    return true;
}

void Tx11ProviderList::RequeryProvider(const QString &providerName)
{
    for (int i = 0; i < m_providers.Count(); ++i) {
        Tx11ProviderItem &item = m_providers.Items(i);
        if (item.Name().compare(providerName, Qt::CaseInsensitive) == 0)
            item.Requery();
    }
}

// Null on a list given a bare connection, which tells WithClientReader to open the scope itself.
std::unique_ptr<TClientStatements> Tx11ProviderList::OpenClientStatements() const
{
    return m_clientStatements ? m_clientStatements() : nullptr;
}

Tx11ProviderItem &Tx11ProviderList::ItemNamed(const QString &providerName)
{
    const int index = m_providers.IndexOfName(providerName);
    if (index < 0 || providerName.isEmpty())
        throw Exception(SvrText(TSvrText::ProviderNotFound, providerName));
    return m_providers.Items(index);
}

TDataPacket Tx11ProviderList::GetRecords(const QString &providerName)
{
    return ItemNamed(providerName).GetRecords();
}

QByteArray Tx11ProviderList::GetRecordsJson(const QString &providerName)
{
    return ItemNamed(providerName).GetRecordsJson();
}

TDelta Tx11ProviderList::ReadDelta(const QString &providerName, const TDelta &delta)
{
    return ItemNamed(providerName).ReadDelta(delta);
}

// Unlike the fetching methods, answers false for an unknown name instead of throwing.
bool Tx11ProviderList::NextFetchFindsNoRows(const QString &providerName) const
{
    const int index = m_providers.IndexOfName(providerName);
    return index >= 0 && !providerName.isEmpty() && m_providers.Items(index).NextFetchFindsNoRows();
}

TApplyResult Tx11ProviderList::ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors)
{
    Tx11ProviderItem &item = ItemNamed(providerName);
    const TApplyResult result = item.ApplyUpdates(delta, maxErrors);
    // The handler hears of the errors once the whole apply has ended, so it can report them but
    // not change the result.
    if (OnUpdateError) {
        for (const TUpdateError &error : result.Errors)
            OnUpdateError(item, error);
    }
    return result;
}
