#include "db/SqlProvider.h"
#include "db/SqlProvider_p.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "core/Money_Limits.h"
#include "core/Server_Texts.h"
#include "data/FieldValue.h"
#include "data/PacketJson.h"
#include "db/DbConnection.h"
#include "db/DbRawRows.h"
#include "db/DbSchemaGeneration.h"
#include "db/SqlText.h"

#include <QHash>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

QString ProviderNotFoundText(const QString &name)
{
    return SvrText(TSvrText::ProviderNotFound, name);
}

// ---------------------------------------------------------------------------------------------
// The first table of a statement
// ---------------------------------------------------------------------------------------------

struct SqlToken
{
    enum Kind { Word, Name, Punct, Other } kind = Other;
    QString text;
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@';
}

void AppendCodeTokens(QStringView code, QList<SqlToken> &tokens)
{
    for (qsizetype i = 0; i < code.size();) {
        const QChar c = code.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (IsWordChar(c)) {
            qsizetype end = i;
            while (end < code.size() && IsWordChar(code.at(end)))
                ++end;
            tokens.append({SqlToken::Word, code.mid(i, end - i).toString()});
            i = end;
        } else {
            tokens.append({SqlToken::Punct, QString(c)});
            ++i;
        }
    }
}

// The name inside "...", with doubled quotes undone.
QString UnquotedName(QStringView quoted)
{
    QString name = quoted.mid(1, quoted.size() - 2).toString();
    name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

QList<SqlToken> SqlTokens(const QString &sql)
{
    QList<SqlToken> tokens;
    for (const TSqlSegment &segment : ScanSql(sql)) {
        const QStringView text = QStringView(sql).mid(segment.start, segment.length);
        switch (segment.kind) {
        case TSqlSegmentKind::Code:
            AppendCodeTokens(text, tokens);
            break;
        case TSqlSegmentKind::QuotedName:
            tokens.append({SqlToken::Name, UnquotedName(text)});
            break;
        case TSqlSegmentKind::BracketName:
            tokens.append({SqlToken::Name, SqlNameWithoutBrackets(text.toString())});
            break;
        case TSqlSegmentKind::LineComment:
        case TSqlSegmentKind::BlockComment:
            break;
        case TSqlSegmentKind::Literal:
        case TSqlSegmentKind::DollarQuoted:
            tokens.append({SqlToken::Other, QString()});
            break;
        }
    }
    return tokens;
}

bool IsWord(const SqlToken &token, const char *word)
{
    return token.kind == SqlToken::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsPunct(const SqlToken &token, char16_t c)
{
    return token.kind == SqlToken::Punct && token.text.at(0) == c;
}

// The index of the first FROM outside parentheses; -1 when there is none.
qsizetype OuterFromIndex(const QList<SqlToken> &tokens)
{
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (IsPunct(tokens[i], u'('))
            ++depth;
        else if (IsPunct(tokens[i], u')'))
            depth = std::max(0, depth - 1);
        else if (depth == 0 && IsWord(tokens[i], "FROM"))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Column types and values
// ---------------------------------------------------------------------------------------------

// The numbers in the parentheses of a declared type ("varchar(50)", "numeric(19,4)").
QList<int> TypeArguments(const QString &type)
{
    QList<int> numbers;
    const qsizetype open = type.indexOf(u'(');
    const qsizetype close = type.indexOf(u')', open);
    if (open < 0 || close < 0)
        return numbers;
    for (const QString &part : type.mid(open + 1, close - open - 1).split(u','))
        numbers.append(part.trimmed().toInt());
    return numbers;
}

// The field type of a column the catalogue declares (in the dialect's spelling); ftUnknown when
// the declared type says nothing the packet knows.
TFieldType CatalogueFieldType(const TSqlDialect &dialect, const QString &declared, int &size)
{
    const QString type = declared.toLower().remove(u' ');
    if (type == dialect.columnType(TDbType::Money, 0).toLower().remove(u' '))
        return ftCurrency;
    const QString base = type.left(type.indexOf(u'('));
    const QList<int> arguments = TypeArguments(type);
    static const QStringList strings{"varchar", "char", "character", "charactervarying", "nvarchar", "nchar"};
    if (strings.contains(base) && !arguments.isEmpty() && arguments[0] > 0) {
        size = arguments[0];
        return ftString;
    }
    if (strings.contains(base) || base == u"text" || base == u"clob" || base == u"ntext")
        return ftMemo;
    if (base == u"int" || base == u"integer" || base == u"int4" || base == u"mediumint")
        return ftInteger;
    if (base == u"smallint" || base == u"int2" || base == u"tinyint")
        return ftSmallint;
    if (base == u"bigint" || base == u"int8")
        return ftLargeint;
    if (base == u"numeric" || base == u"decimal")
        return arguments.value(1) <= 4 ? ftCurrency : ftFloat;
    if (base == u"real" || base == u"float" || base == u"float4" || base == u"float8" || base == u"double"
        || base == u"doubleprecision")
        return ftFloat;
    if (base.startsWith(u"timestamp") || base == u"datetime" || base == u"date")
        return ftDateTime;
    if (base == u"boolean" || base == u"bool")
        return ftBoolean;
    if (base == u"bytea" || base == u"blob")
        return ftBlob;
    return ftUnknown;
}

// The field type of a column the catalogue does not describe (a computed column), from what the
// engine reports. Fractional numbers are amounts: the system keeps no other kind.
TFieldType ReportedFieldType(const QSqlField &field)
{
    return FieldTypeOfMetaType(field.metaType().id());
}

// The engine's value as the packet writes it in the field's column: a text, a whole number or a
// fraction of the field's own type straight from the engine's bytes; any other as EnginePacketValue
// turns the value Qt's driver would have given.
void WriteRawValue(TPacketJsonWriter &writer, const TFieldDef &def, const TDbRawRows &rows, int column)
{
    switch (rows.Kind(column)) {
    case TDbRawRows::NullValue:
        writer.Null();
        return;
    case TDbRawRows::TextValue:
        if (def.DataType == ftString || def.DataType == ftMemo) {
            writer.Utf8Text(rows.Text(column));
            return;
        }
        break;
    case TDbRawRows::IntegerValue:
        if (def.DataType == ftLargeint) {
            writer.Integer(rows.Integer(column));
            return;
        }
        if (def.DataType == ftInteger || def.DataType == ftSmallint || def.DataType == ftAutoInc) {
            if (const qint64 n = rows.Integer(column);
                n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) {
                writer.Integer(n);
                return;
            }
        }
        break;
    case TDbRawRows::FloatValue:
        if (def.DataType == ftFloat) {
            writer.Float(rows.Float(column));
            return;
        }
        break;
    case TDbRawRows::OtherValue:
        break;
    }
    writer.Value(EnginePacketValue(def, rows.Value(column)));
}

// ---------------------------------------------------------------------------------------------
// The catalogue of the tables a statement reads
// ---------------------------------------------------------------------------------------------

const TDbColumnInfo *FindColumn(const QList<TDbColumnInfo> &columns, const QString &name)
{
    for (const TDbColumnInfo &column : columns) {
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

QString CatalogueTableName(TDbConnection &connection, const QString &name)
{
    if (name.isEmpty())
        return QString();
    for (const QString &table : connection.catalogue().tableNames()) {
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return QString();
}

// The lower-case names of the columns the engine numbers itself on insert. The catalogue does
// not say which they are, so this asks each engine in its own terms: the file engine's lone
// INTEGER PRIMARY KEY is the row id; the server engine's are identity columns and serial ones
// (a nextval default).
QSet<QString> AutoIncrementColumns(TDbConnection &connection, const QString &table)
{
    return connection.catalogue().autoIncrementColumns(table);
}

// The first table's key: its primary key, else its first unique index (by name) on plain
// columns, when every column of it is among `present` (lower-case names); else empty.
QStringList KeyColumns(TDbConnection &connection, const QString &table, const QList<TDbColumnInfo> &columns,
                       const QSet<QString> &present)
{
    QList<const TDbColumnInfo *> primary;
    for (const TDbColumnInfo &column : columns) {
        if (column.keyPosition > 0)
            primary.append(&column);
    }
    std::sort(primary.begin(), primary.end(),
              [](const TDbColumnInfo *a, const TDbColumnInfo *b) { return a->keyPosition < b->keyPosition; });
    QStringList key;
    for (const TDbColumnInfo *column : primary)
        key.append(column->name.toLower());
    auto usable = [&](const QStringList &names) {
        return !names.isEmpty() && std::all_of(names.begin(), names.end(), [&](const QString &name) {
            return present.contains(name) && FindColumn(columns, name);
        });
    };
    if (usable(key))
        return key;
    for (const TDbIndexInfo &index : connection.catalogue().indexes(table)) {
        if (index.unique && usable(index.keys))
            return index.keys;
    }
    return {};
}

// A column default written as a whole number ("0", "(1)", "-5"): that number, as the engine
// would give it back; invalid for any other default.
QVariant WholeNumberDefault(const QString &text)
{
    QStringView number = QStringView(text).trimmed();
    if (number.size() > 2 && number.startsWith(u'(') && number.endsWith(u')'))
        number = number.sliced(1, number.size() - 2).trimmed();
    bool ok = false;
    const qlonglong value = number.toLongLong(&ok);
    return ok ? QVariant(value) : QVariant();
}

QString UniqueFieldName(const QString &name, const TFieldDefs &fields)
{
    QString unique = name;
    for (int n = 1; fields.IndexOf(unique) >= 0; ++n)
        unique = name + u'_' + QString::number(n);
    return unique;
}

// The columns' names and types as the engine reports them.
QList<std::pair<QString, int>> ReportedColumns(const QSqlRecord &record)
{
    QList<std::pair<QString, int>> columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), record.field(i).metaType().id()});
    return columns;
}

// The layouts earlier runs found, by connection and text, for the thread that uses the connection
// (one thread at a time does); a change of the schema by this process makes them stale. A few
// dozen are kept: a session's screens open the same texts again and again.
class TKnownLayouts
{
public:
    std::shared_ptr<const TSqlProvider::Layout> find(const QString &key) const
    {
        const auto found = m_layouts.constFind(key);
        if (found == m_layouts.constEnd() || (*found)->Generation != DbSchemaGeneration())
            return nullptr;
        return *found;
    }

    void keep(const QString &key, const TSqlProvider::Layout &layout)
    {
        if (m_layouts.size() >= kKept && !m_layouts.contains(key))
            m_layouts.clear();
        m_layouts.insert(key, std::make_shared<const TSqlProvider::Layout>(layout));
    }

private:
    static constexpr qsizetype kKept = 64;
    QHash<QString, std::shared_ptr<const TSqlProvider::Layout>> m_layouts;
};

TKnownLayouts &KnownLayouts()
{
    thread_local TKnownLayouts layouts;
    return layouts;
}

// Builds the layout of a statement's columns from the engine's description of its result.
class LayoutBuilder
{
public:
    LayoutBuilder(TDbConnection &connection, const QString &sql) : m_connection(connection)
    {
        m_layout.Sql = sql;
        m_layout.Generation = DbSchemaGeneration();
        m_layout.Table = CatalogueTableName(connection, FirstTableName(sql));
        if (!m_layout.Table.isEmpty()) {
            m_tableColumns = connection.catalogue().columns(m_layout.Table);
            m_autoColumns = AutoIncrementColumns(connection, m_layout.Table);
        }
    }

    TSqlProvider::Layout Build(const QSqlRecord &record) &&;

private:
    const QList<TDbColumnInfo> &ColumnsOf(const QString &table)
    {
        const QString key = table.toLower();
        auto it = m_catalogue.find(key);
        if (it == m_catalogue.end())
            it = m_catalogue.insert(key, m_connection.catalogue().columns(table));
        return *it;
    }

    void AddField(const QSqlField &field);
    void MarkKey();

    TDbConnection &m_connection;
    TSqlProvider::Layout m_layout;
    QList<TDbColumnInfo> m_tableColumns;
    QSet<QString> m_autoColumns;
    QHash<QString, QList<TDbColumnInfo>> m_catalogue;
};

void LayoutBuilder::AddField(const QSqlField &field)
{
    const QString origin = field.tableName();
    const bool ofFirst = !m_layout.Table.isEmpty() && origin.compare(m_layout.Table, Qt::CaseInsensitive) == 0;
    const TDbColumnInfo *info = nullptr;
    if (ofFirst)
        info = FindColumn(m_tableColumns, field.name());
    else if (!origin.isEmpty())
        info = FindColumn(ColumnsOf(origin), field.name());

    TFieldDef def;
    def.Name = UniqueFieldName(field.name(), m_layout.Fields);
    def.DataType = info ? CatalogueFieldType(m_connection.dialect(), info->type, def.Size) : ftUnknown;
    if (def.DataType == ftUnknown)
        def.DataType = ReportedFieldType(field);
    const bool written = ofFirst && info;
    const bool autoIncrement = written && m_autoColumns.contains(info->name.toLower());
    if (autoIncrement) {
        def.DataType = ftAutoInc;
        def.ReadOnly = true;
        def.ProviderFlags = pfInWhere;
    } else if (written) {
        def.Required = info->notNull && info->defaultValue.isEmpty();
        def.ProviderFlags = pfInUpdate | pfInWhere;
    } else {
        def.ReadOnly = true;
        def.ProviderFlags = 0;
    }
    m_layout.Fields.Append(def);
    m_layout.TableColumns.append(written ? info->name : QString());
    const QVariant known = written && !autoIncrement ? WholeNumberDefault(info->defaultValue) : QVariant();
    m_layout.KnownDefaults.append(known);
    m_layout.EngineFills.append(autoIncrement || (written && !info->defaultValue.isEmpty() && !known.isValid()));
}

void LayoutBuilder::MarkKey()
{
    QSet<QString> present;
    for (const QString &column : std::as_const(m_layout.TableColumns)) {
        if (!column.isEmpty())
            present.insert(column.toLower());
    }
    if (present.isEmpty())
        return;
    const QStringList key = KeyColumns(m_connection, m_layout.Table, m_tableColumns, present);
    for (int i = 0; i < m_layout.Fields.Count(); ++i) {
        if (key.contains(m_layout.TableColumns[i].toLower()))
            m_layout.Fields[i].ProviderFlags |= pfInKey;
    }
}

TSqlProvider::Layout LayoutBuilder::Build(const QSqlRecord &record) &&
{
    for (int i = 0; i < record.count(); ++i)
        AddField(record.field(i));
    MarkKey();
    m_layout.Reported = ReportedColumns(record);
    return std::move(m_layout);
}

} // namespace

QVariant EnginePacketValue(const TFieldDef &def, QVariant raw)
{
    if (raw.isNull())
        return QVariant();
    if (def.DataType == ftCurrency) {
        try {
            return QVariant::fromValue(MoneyFromDbValue(raw));
        } catch (const Exception &error) {
            throw Exception(SvrText(TSvrText::FieldError, def.Name, error.message()));
        }
    }
    const int type = FieldTypeMetaType(def.DataType);
    // The values the engines give most often, already of their field's type (or a whole number
    // that fits it), pass as they are: a list of many rows reads little else.
    switch (raw.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::Double:
        if (raw.typeId() == type)
            return raw;
        break;
    case QMetaType::LongLong:
        if (type == QMetaType::LongLong)
            return raw;
        if (const qint64 n = raw.toLongLong();
            type == QMetaType::Int && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(int(n));
        break;
    default:
        break;
    }
    QVariant value = std::move(raw);
    if (value.typeId() == QMetaType::QDate)
        value = value.toDate().startOfDay();
    return ConvertFieldValue(value, type, def.Name, FieldValueTypeName(value.userType()));
}

// ---------------------------------------------------------------------------------------------
// TSqlProvider
// ---------------------------------------------------------------------------------------------

TSqlProvider::TSqlProvider(TDbConnection &connection, const QString &providerName, const QString &sql)
    : m_connection(connection),
      m_providerName(providerName),
      m_sql(sql)
{}

TSqlProvider::~TSqlProvider() = default;

void TSqlProvider::SetSql(const QString &sql)
{
    m_sql = sql;
}

void TSqlProvider::RequireName(const QString &providerName) const
{
    if (providerName.compare(m_providerName, Qt::CaseInsensitive) != 0)
        throw Exception(ProviderNotFoundText(providerName));
}

template <class RowSink>
void TSqlProvider::ReadRows(RowSink &&sink, bool rows)
{
    TDbConnection &reader = Reader();
    // The rows stream from the engine as they are read (the file engine steps through them; the
    // server engine's are read in pieces), unless the server engine's rows come on the
    // provider's own connection: the layout's catalogue reads run there, and would end a stream
    // on it, so that its result is read whole. The columns' tables of a streamed result are read
    // through the provider's connection (streamedRecord).
    const bool streamed = reader.engine() != DbEngine::Postgres || &reader != &m_connection;
    QSqlQuery query = streamed ? reader.execStreamed(m_sql) : reader.exec(m_sql);
    const QString key = m_connection.connectionName() + u'\n' + m_sql;
    const std::shared_ptr<const Layout> known = KnownLayouts().find(key);
    std::unique_ptr<Layout> layout;
    if (known && known->Reported == ReportedColumns(query.record())) {
        layout = std::make_unique<Layout>(*known);
    } else {
        const QSqlRecord record = streamed ? reader.streamedRecord(query, m_connection) : query.record();
        layout = std::make_unique<Layout>(LayoutBuilder(m_connection, m_sql).Build(record));
        KnownLayouts().keep(key, *layout);
    }
    if (!rows) {
        query.finish();
        m_layout = std::move(layout);
        return;
    }
    sink.Begin(layout->Fields);
    const int count = layout->Fields.Count();
    // A sink that writes the engine's values as they come reads them through the engine's own
    // interface, where the engine and the columns allow.
    if constexpr (requires(TDbRawRows & raw) { sink.RawValue(raw, 0, layout->Fields[0]); }) {
        TDbRawRows raw(reader, query);
        if (raw.Usable() && raw.Columns() == count) {
            while (raw.Next()) {
                for (int i = 0; i < count; ++i)
                    sink.RawValue(raw, i, layout->Fields[i]);
                sink.EndRow();
            }
            m_layout = std::move(layout);
            return;
        }
    }
    // A read the engine could not finish (a statement stopped at its limit) is an error, never
    // fewer rows.
    while (reader.nextRow(query)) {
        for (int i = 0; i < count; ++i)
            sink.Value(EnginePacketValue(layout->Fields[i], query.value(i)));
        sink.EndRow();
    }
    m_layout = std::move(layout);
}

TDataPacket TSqlProvider::GetRecords()
{
    struct PacketSink
    {
        TDataPacket packet;
        QVariantList row;
        void Begin(const TFieldDefs &fields) { packet.Fields = fields; }
        void Value(QVariant value) { row.append(std::move(value)); }
        void EndRow()
        {
            packet.Rows.append(std::move(row));
            row = QVariantList();
            row.reserve(packet.Fields.Count());
        }
    } sink;
    ReadRows(sink);
    return std::move(sink.packet);
}

QByteArray TSqlProvider::GetRecordsJson()
{
    // The text is written as the rows come: no row is kept.
    struct TextSink
    {
        TFieldDefs fields;
        std::optional<TPacketJsonWriter> writer;
        void Begin(const TFieldDefs &defs)
        {
            fields = defs;
            writer.emplace(fields);
        }
        void Value(const QVariant &value) { writer->Value(value); }
        void RawValue(const TDbRawRows &rows, int column, const TFieldDef &def)
        {
            WriteRawValue(*writer, def, rows, column);
        }
        void EndRow() { writer->EndRow(); }
    } sink;
    ReadRows(sink);
    return sink.writer->Finish();
}

const TSqlProvider::Layout &TSqlProvider::CurrentLayout()
{
    if (!m_layout || m_layout->Sql != m_sql) {
        // Its rows are not read: only what ReadRows would find of its columns.
        struct NoRows
        {
            void Begin(const TFieldDefs &) {}
            void Value(const QVariant &) {}
            void EndRow() {}
        };
        ReadRows(NoRows(), false);
    }
    return *m_layout;
}

TDataPacket TSqlProvider::GetRecords(const QString &providerName)
{
    RequireName(providerName);
    return GetRecords();
}

QByteArray TSqlProvider::GetRecordsJson(const QString &providerName)
{
    RequireName(providerName);
    return GetRecordsJson();
}

TApplyResult TSqlProvider::ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors)
{
    RequireName(providerName);
    return ApplyUpdates(delta, maxErrors);
}

// ---------------------------------------------------------------------------------------------

QString FirstTableName(const QString &sql)
{
    const QList<SqlToken> tokens = SqlTokens(sql);
    qsizetype i = OuterFromIndex(tokens);
    if (i < 0)
        return QString();
    ++i;
    while (i < tokens.size() && IsPunct(tokens[i], u'('))
        ++i;
    auto isName = [&](qsizetype at) {
        return at < tokens.size() && (tokens[at].kind == SqlToken::Word || tokens[at].kind == SqlToken::Name);
    };
    if (!isName(i) || IsWord(tokens[i], "SELECT") || IsWord(tokens[i], "VALUES"))
        return QString();
    QString name = tokens[i].text;
    while (i + 2 < tokens.size() && IsPunct(tokens[i + 1], u'.') && isName(i + 2)) {
        i += 2;
        name = tokens[i].text;
    }
    return name;
}
