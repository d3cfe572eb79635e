/*
 * Creates, alters, fills and describes the tables that users design. A design arrives as a JSON
 * packet, becomes a list of fields and then the Schema of a TTable_Operation, from which the
 * CREATE or ALTER statements are built. Made_User_Tables names the tables this code may change,
 * while Table_List keeps their class, lists, parent field and saved design. Bytes of images go to
 * stored files with only the file's name in the row; inside RunAsTableOwner such files wait in a
 * list of the thread until the transaction commits. The table functions commit nothing themselves,
 * so their caller holds the transaction.
 */
#include "server/files/DB_Table_Operation3.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbEngine.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "server/base/Server_Schema.h"
#include "server/files/File_Store.h"
#include "server/files/User_Table_Creation.h"
#include "server/security/User_Accounts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// ADO data-type codes the type map uses.
enum AdoCode : int {
    adSmallInt = 2,
    adInteger = 3,
    adCurrency = 6,
    adDate = 7,
    adBoolean = 11,
    adVarBinary = 128,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adAutoInc = 140,
    adVarChar = 200,
    adLongVarChar = 201,
};

// The length of a designed text field whose size is missing, zero or negative.
const int kDefaultTextLength = 400;
// Also the mark by which UserTableSchema knows a list column again, so another value would stop it
// from recognising the list columns of existing tables.
const int kListLength = 1024;
const int kFieldNameLength = int(ServerLimitDefault(TServerLimit::UserFieldNameChars));

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The designer type's code, length and precision.
void MapDesignerType(const TDesignField &field, TColumnSchemaRow &row)
{
    struct Mapping
    {
        int code;
        int length;
    };
    // The position is the designer's Data_type, 0 to 8: 5 is the auto-increment type and 8 a list,
    // stored as text of kListLength.
    static const Mapping map[] = {
        {adVarChar, 0},   {adInteger, 0},   {adDate, 0},
        {adDBTime, 0},    {adBoolean, 0},   {adAutoInc, 0},
        {adVarBinary, 0}, {adCurrency, 15}, {adVarChar, kListLength},
    };
    // Must come before the lookup, as the number is sent with the design and indexes the array
    // directly.
    if (field.Data_type < 0 || field.Data_type > 8)
        throw Exception(SvrText(TSvrText::FieldHasUnknownType, field.Field_name, field.Data_type));
    const Mapping &m = map[field.Data_type];
    row.DATA_TYPE = m.code;
    // Only type 0 takes its size from the design: an FSize of 50 gives 50, an FSize of 0 gives
    // 400.
    row.CHARACTER_MAXIMUM_LENGTH = field.Data_type == 0 ? (field.FSize > 0 ? field.FSize : kDefaultTextLength)
                                                        : m.length;
    row.NUMERIC_SCALE = 0;
}

QVariant PacketValue(const TDataPacket &packet, const QVariantList &row, const QString &name)
{
    // A column the packet lacks gives an invalid value, which later reads as 0, false or an empty
    // text. That is what makes most columns of a design optional.
    const int index = packet.Fields.IndexOf(name);
    return index < 0 ? QVariant() : row.value(index);
}

bool IsTextCode(int code)
{
    // The bare numbers are the other character types, as AdoTypeName lists them.
    return code == adVarChar || code == adLongVarChar || code == 129 || code == 130 || code == 202 || code == 203;
}

QString UniqueIndexSql(const TSqlDialect &dialect, const QString &table, const QString &column)
{
    // The index name joins table and column: column Plate of table Cars gives Cars_Plate_Ko.
    return QStringLiteral("CREATE UNIQUE INDEX ")
        + dialect.quotedIdentifier(table + u'_' + column + QStringLiteral("_Ko")) + QStringLiteral(" ON ")
        + dialect.quotedIdentifier(table) + QStringLiteral(" (") + dialect.quotedIdentifier(column) + u')';
}

QString ColumnSql(const TSqlDialect &dialect, const TColumnSchemaRow &row)
{
    // Both CREATE and ADD COLUMN take their column text from here, so a new column cannot reach
    // the database with a name that fails the check.
    RequireUserTableName(row.COLUMN_NAME, kFieldNameLength);
    return dialect.quotedIdentifier(row.COLUMN_NAME) + u' ' + ColumnTypeSql(dialect, row);
}

QString NormalType(QString type)
{
    // Makes type texts comparable however they are spelled: "NUMERIC(19, 4)" becomes
    // "numeric(19,4)". ColumnSchemaOf compares against this form.
    return type.remove(u' ').toLower();
}

// The files written inside the transaction of RunAsTableOwner on this thread, which get their
// real names once it commits; none outside it.
thread_local std::vector<std::unique_ptr<TPendingFile>> *CommittingFiles = nullptr;

// Writes the whole file under a temporary name, so that no partial file remains. It gets its
// real name when complete or, inside RunAsTableOwner, once the rows naming it are committed: a
// crash before leaves a temporary file that the next start removes (File_Recovery.h).
void WriteStoredFile(const QString &path, const QByteArray &bytes)
{
    // Outside RunAsTableOwner there is no commit to wait for, so the file takes its real name at
    // once.
    if (!CommittingFiles) {
        const QString failure = CopyStreamToFile(bytes, path, nullptr);
        if (!failure.isEmpty())
            RaiseFileFailure(TSvrText::FileNotStoredSeeLog, QStringLiteral("Cannot write %1: %2").arg(path, failure));
        return;
    }
    auto file = std::make_unique<TPendingFile>(path);
    if (const QString failure = file->write(bytes, nullptr); !failure.isEmpty())
        RaiseFileFailure(TSvrText::FileNotStoredSeeLog, QStringLiteral("Cannot write %1: %2").arg(path, failure));
    // The list owns the file from here on; RunAsTableOwner publishes it after the commit, or lets
    // it go with the list when the work fails.
    CommittingFiles->push_back(std::move(file));
}

// The values of one row to insert, by the destination's column; a later value of a column
// replaces an earlier one.
class TInsertRow
{
public:
    void set(const TDbColumnInfo &column, const QVariant &value)
    {
        // An exact comparison is enough, since the names come from the destination's catalogue and
        // not from the incoming packet.
        const qsizetype at = m_names.indexOf(column.name);
        if (at >= 0) {
            m_values[at] = value;
            return;
        }
        m_names.append(column.name);
        m_values.append(value);
    }

    void insertInto(TDbConnection &db, const QString &table) const
    {
        // Names and values are parallel lists, so the placeholders follow the number of names:
        // three columns give "?,?,?". Names are quoted into the text because identifiers cannot be
        // bound.
        QStringList quoted;
        for (const QString &name : m_names)
            quoted.append(db.dialect().quotedIdentifier(name));
        db.exec(QStringLiteral("INSERT INTO ") + db.dialect().quotedIdentifier(table) + QStringLiteral(" (")
                    + quoted.join(u',') + QStringLiteral(") VALUES (")
                    + QStringList(m_names.size(), QStringLiteral("?")).join(u',') + u')',
                m_values);
    }

private:
    QStringList m_names;
    QVariantList m_values;
};

// The number after the largest AutoNo of the table.
int NextAutoNo(TDbConnection &db, const QString &table)
{
    // MAX over an empty table is NULL, which reads as 0, so the first number is 1.
    const TSqlDialect &dialect = db.dialect();
    return db.scalar(QStringLiteral("SELECT MAX(") + dialect.quotedIdentifier(QStringLiteral("AutoNo"))
                     + QStringLiteral(") FROM ") + dialect.quotedIdentifier(table))
               .toInt()
        + 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names, packets and the catalogue
// ---------------------------------------------------------------------------------------------

const TDbColumnInfo *TExistingTable::column(const QString &name) const
{
    // The result points into this object's own list, so it is valid only while the TExistingTable
    // lives and its columns stay unchanged.
    for (const TDbColumnInfo &c : columns) {
        if (SameName(c.name, name))
            return &c;
    }
    return nullptr;
}

TExistingTable ReadExistingTable(TDbConnection &connection, const QString &table)
{
    // A snapshot: after a statement that changes the table it must be read again, as
    // UpdateUserTable does between its two steps.
    return {connection.dialect().columns(connection, table), connection.dialect().indexes(connection, table)};
}

QString UserTableNameError(const QString &name, int maxChars)
{
    // Comes first because the digit test below reads the first character.
    if (name.isEmpty())
        return SvrText(TSvrText::UserTableNameEmpty);
    // Characters and bytes are limited separately. An Arabic letter takes two bytes in UTF-8, so
    // 40 of them make 80 bytes and a name may meet one limit but not the other.
    if (name.size() > maxChars || name.toUtf8().size() > kMaxSqlNameBytes)
        return SvrText(TSvrText::UserTableNameTooLong, name, maxChars);
    if (name.at(0).isDigit())
        return SvrText(TSvrText::UserTableNameStartsWithDigit, name);
    // Letters of any script pass. Blanks, quotes and dots do not, nor do the "|" and ";" that
    // separate names in ListFields and in the lists of deletions and renames.
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_')
            return SvrText(TSvrText::UserTableNameLetters, name);
    }
    return QString();
}

void RequireUserTableName(const QString &name, int maxChars)
{
    const QString error = UserTableNameError(name, maxChars);
    if (!error.isEmpty())
        throw Exception(error);
}

QList<TDesignField> DesignFromPacket(const TDataPacket &packet)
{
    // These two have no usable default; any other column may be absent.
    for (const char *required : {"Field_name", "Data_type"}) {
        if (packet.Fields.IndexOf(QString::fromLatin1(required)) < 0)
            throw Exception(SvrText(TSvrText::DesignHasNoColumn, QString::fromLatin1(required)));
    }
    QList<TDesignField> design;
    for (const QVariantList &row : packet.Rows) {
        const auto value = [&](const char *name) { return PacketValue(packet, row, QString::fromLatin1(name)); };
        TDesignField field;
        field.Field_id = value("Field_id").toInt();
        field.Data_type = value("Data_type").toInt();
        const QVariant duplicate = value("Duplicate");
        // Without the column a field allows duplicates; LoadDesignFields makes a field unique when
        // this is 0, so a plain toInt of a missing value would make every field unique.
        field.Duplicate = duplicate.isValid() ? duplicate.toInt() : 1;
        field.Field_name = value("Field_name").toString();
        field.FSize = value("FSize").toInt();
        field.ISIMAge = value("ISIMAge").toBool();
        field.Design_order = value("Design_order").toInt();
        field.ISList = value("ISList").toBool();
        field.List_ID = value("List_ID").toInt();
        field.IsParentF = value("IsParentF").toBool();
        design.append(field);
    }
    // Stable, so that fields with equal Design_order, such as all 0 when the column is absent,
    // keep the order of the packet.
    std::stable_sort(design.begin(), design.end(),
                     [](const TDesignField &a, const TDesignField &b) { return a.Design_order < b.Design_order; });
    return design;
}

TDataPacket SchemaToPacket(const QList<TColumnSchemaRow> &schema)
{
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Field_id"), ftInteger);
    packet.Fields.Add(QStringLiteral("DOMAIN_NAME"), ftString, 60);
    packet.Fields.Add(QStringLiteral("COLUMN_NAME"), ftString, 30);
    packet.Fields.Add(QStringLiteral("DATA_TYPE"), ftString, 30);
    packet.Fields.Add(QStringLiteral("CHARACTER_MAXIMUM_LENGTH"), ftInteger);
    packet.Fields.Add(QStringLiteral("NUMERIC_PRECISION"), ftInteger);
    packet.Fields.Add(QStringLiteral("NUMERIC_SCALE"), ftSmallint);
    for (const char *flag : {"IsImage", "ISUnique", "ISList"})
        packet.Fields.Add(QString::fromLatin1(flag), ftBoolean);
    packet.Fields.Add(QStringLiteral("List_ID"), ftSmallint);
    packet.Fields.Add(QStringLiteral("IsParentF"), ftBoolean);
    for (const TColumnSchemaRow &r : schema) {
        // The values stand in the order in which the fields were added above. DATA_TYPE travels as
        // text, 200 as "200", and SchemaFromPacket turns it back into a number.
        packet.Rows.append({r.Field_id, r.DOMAIN_NAME, r.COLUMN_NAME, QString::number(r.DATA_TYPE),
                            r.CHARACTER_MAXIMUM_LENGTH, r.NUMERIC_PRECISION, r.NUMERIC_SCALE, r.IsImage, r.ISUnique,
                            r.ISList, r.List_ID, r.IsParentF});
    }
    return packet;
}

QList<TColumnSchemaRow> SchemaFromPacket(const TDataPacket &packet)
{
    // Reads by column name, so the order of the packet's columns does not matter and an absent one
    // leaves a zero, false or empty member.
    QList<TColumnSchemaRow> schema;
    for (const QVariantList &row : packet.Rows) {
        const auto value = [&](const char *name) { return PacketValue(packet, row, QString::fromLatin1(name)); };
        TColumnSchemaRow r;
        r.Field_id = value("Field_id").toInt();
        r.DOMAIN_NAME = value("DOMAIN_NAME").toString();
        r.COLUMN_NAME = value("COLUMN_NAME").toString();
        r.DATA_TYPE = value("DATA_TYPE").toString().toInt();
        r.CHARACTER_MAXIMUM_LENGTH = value("CHARACTER_MAXIMUM_LENGTH").toInt();
        r.NUMERIC_PRECISION = value("NUMERIC_PRECISION").toInt();
        r.NUMERIC_SCALE = value("NUMERIC_SCALE").toInt();
        r.IsImage = value("IsImage").toBool();
        r.ISUnique = value("ISUnique").toBool();
        r.ISList = value("ISList").toBool();
        r.List_ID = value("List_ID").toInt();
        r.IsParentF = value("IsParentF").toBool();
        schema.append(r);
    }
    return schema;
}

TColumnSchemaRow ColumnSchemaOf(const TDbColumnInfo &column, bool autoIncrement)
{
    // Works back from the engine's type text to an ADO code. This loses detail: ColumnTypeSql
    // stores designed dates and times as integers, so they come back as adInteger.
    TColumnSchemaRow row;
    row.COLUMN_NAME = column.name;
    const QString type = NormalType(column.type);
    // For "varchar(400)" the text after the bracket is "400)"; dropping its last character leaves
    // 400.
    const auto length = [&] { return type.mid(type.indexOf(u'(') + 1).chopped(1).toInt(); };
    // Tested before the type text, which for such a column may be a plain integer type and would
    // hide that the engine numbers it.
    if (autoIncrement)
        row.DATA_TYPE = adAutoInc;
    else if (type == u"int" || type == u"integer")
        row.DATA_TYPE = adInteger;
    else if (type == u"smallint")
        row.DATA_TYPE = adSmallInt;
    else if (type.startsWith(u"varchar(")) {
        row.DATA_TYPE = adVarChar;
        row.CHARACTER_MAXIMUM_LENGTH = length();
    } else if (type == u"text")
        row.DATA_TYPE = adLongVarChar;
    else if (type == u"real" || type == u"numeric(19,4)")
        row.DATA_TYPE = adCurrency;
    else if (type == u"bytea" || type == u"blob")
        row.DATA_TYPE = adVarBinary;
    else if (type == u"timestamp")
        row.DATA_TYPE = adDBTimeStamp;
    // Set for both spellings of a money column, so the schema shows 19 digits with 4 decimals even
    // where the engine calls the type real.
    if (row.DATA_TYPE == adCurrency) {
        row.NUMERIC_PRECISION = 19;
        row.NUMERIC_SCALE = 4;
    }
    return row;
}

QList<TColumnSchemaRow> ReadTableSchema(TDbConnection &connection, const QString &table)
{
    const QList<TDbColumnInfo> columns = connection.dialect().columns(connection, table);
    // A table always has columns here, so an empty list is taken to mean that there is no such
    // table.
    if (columns.isEmpty())
        throw Exception(SvrText(TSvrText::TableDoesNotExist, table));
    // The set holds lower-case names, hence the toLower at the lookup.
    const QSet<QString> identity = connection.dialect().autoIncrementColumns(connection, table, columns);
    QList<TColumnSchemaRow> schema;
    for (const TDbColumnInfo &column : columns) {
        TColumnSchemaRow row = ColumnSchemaOf(column, identity.contains(column.name.toLower()));
        // Numbers the fields from 1 in table order: the list still has the size before this row is
        // appended.
        row.Field_id = int(schema.size()) + 1;
        schema.append(row);
    }
    return schema;
}

QString ColumnTypeSql(const TSqlDialect &dialect, const TColumnSchemaRow &row)
{
    const int code = row.DATA_TYPE;
    // Text is settled before the switch because its length chooses the type: a positive length
    // gives a VarChar, 0 the unlimited Text.
    if (IsTextCode(code)) {
        return row.CHARACTER_MAXIMUM_LENGTH > 0 ? dialect.columnType(TDbType::VarChar, row.CHARACTER_MAXIMUM_LENGTH)
                                                : dialect.columnType(TDbType::Text, 0);
    }
    switch (code) {
    case adBoolean:
        return dialect.columnType(TDbType::Bit, 0);
    case adSmallInt:
        return dialect.columnType(TDbType::SmallInt, 0);
    // Dates and times are kept as whole numbers, so these codes share the integer column type.
    case adInteger:
    case adDate:
    case 133:
    case adDBTime:
        return dialect.columnType(TDbType::Integer, 0);
    case adCurrency:
        return dialect.columnType(TDbType::Money, 0);
    case adAutoInc:
        return dialect.autoIncrementColumnType();
    case adVarBinary:
    case 204:
    case 205:
        return dialect.columnType(TDbType::Blob, 0);
    case adDBTimeStamp:
        return dialect.columnType(TDbType::DateTime, 0);
    }
    // A code without a column type stops the statement from being built; the message carries its
    // name from AdoTypeName, "Decimal" for 14.
    throw Exception(
        SvrText(TSvrText::ColumnTypeNotSupported, row.COLUMN_NAME, TTable_Operation::AdoTypeName(qint16(code))));
}

// ---------------------------------------------------------------------------------------------
// TTable_Operation
// ---------------------------------------------------------------------------------------------

QString TTable_Operation::AdoTypeName(qint16 code)
{
    // Codes 128, 204 and 205 share the name "varbinary(max)", and UpgradeUserTableImages finds the
    // columns to convert by that text, so changing it here would stop the conversion.
    static const QHash<int, QString> names = {
        {0, "Empty"},
        {2, "SmallInt"},
        {3, "Integer"},
        {4, "Single"},
        {5, "numeric"},
        {6, "MONEY"},
        {7, "Date"},
        {8, "BSTR"},
        {9, "IDispatch"},
        {10, "Error"},
        {11, "Boolean"},
        {12, "Variant"},
        {13, "IUnknown"},
        {14, "Decimal"},
        {16, "TinyInt"},
        {17, "numeric"},
        {18, "UnsignedSmallInt"},
        {19, "UnsignedInt"},
        {20, "BigInt"},
        {21, "UnsignedBigInt"},
        {64, "FileTime"},
        {72, "GUID"},
        {128, "varbinary(max)"},
        {129, "Char"},
        {130, "WChar"},
        {131, "Numeric"},
        {132, "UserDefined"},
        {133, "Date"},
        {134, "Time"},
        {135, "Time"},
        {136, "Chapter"},
        {137, "DBFileTime"},
        {138, "PropVariant"},
        {139, "VarNumeric"},
        {140, "AutoInc"},
        {200, "VarChar"},
        {201, "LongVarChar"},
        {202, "VarWChar"},
        {203, "LongVarWChar"},
        {204, "varbinary(max)"},
        {205, "varbinary(max)"},
    };
    return names.value(code, QStringLiteral("<Unknown>"));
}

QString TTable_Operation::NewTempFileName(const QString &extension, bool withPath)
{
    // Without a path the result is the bare name and the extension is not used; callers put their
    // storage root in front. With a path the temporary folder is created first if needed.
    const QString digits = NewGuidFileName();
    if (!withPath)
        return digits;
    QDir().mkpath(TempFolder());
    return TempFolder() + u'/' + digits + extension;
}

bool TTable_Operation::IsNeverAltered(const QString &column)
{
    // BuildAlterTableSql skips these names altogether: they are not added, retyped or given an
    // index, whatever the design says.
    static const QStringList names = {"AutoNo",   "Card_Date",   "Print_Card_Before_Expire",
                                      "Exp_date", "Print_count", "User_Id"};
    return names.contains(column, Qt::CaseInsensitive);
}

void TTable_Operation::LoadDesignFields(const QList<TDesignField> &design)
{
    // Appends to Schema and ListFields without clearing them, so each design needs a fresh
    // TTable_Operation, as the callers here make.
    for (const TDesignField &field : design) {
        TColumnSchemaRow row;
        row.COLUMN_NAME = field.Field_name;
        MapDesignerType(field, row);
        // List fields are also noted as name;list pairs: Colour with list 3 and Size with list 7
        // give "Colour;3|Size;7", the form UserTableSchema splits again. If several are marked as
        // parent, the last one is kept.
        if (field.Data_type == 8) {
            if (!ListFields.isEmpty())
                ListFields += u'|';
            ListFields += field.Field_name + u';' + QString::number(field.List_ID);
            row.ISList = true;
            row.List_ID = field.List_ID;
            row.IsParentF = field.IsParentF;
            if (field.IsParentF)
                ParentField = field.Field_name;
        }
        row.Field_id = field.Field_id;
        row.IsImage = field.ISIMAge;
        row.ISUnique = field.Duplicate == 0;
        Schema.append(row);
    }
}

void TTable_Operation::SaveSchemaXml()
{
    // The content is the JSON of the schema packet, although the name ends in .Xml.
    SchemaFileName = NewTempFileName(QStringLiteral(".Xml"), true);
    WriteStoredFile(SchemaFileName, SchemaToPacket(Schema).ToJson());
}

void TTable_Operation::FindFieldIndex(const TExistingTable &table, QString &indexName, bool &unique,
                                      const QString &column)
{
    // Reset first, so that a column without an index of its own leaves an empty name and false.
    indexName.clear();
    unique = false;
    // Counts the columns of the primary key. A column is unique through the key only when it is
    // the whole key; in a key of two columns, either may repeat.
    const auto key = std::count_if(table.columns.begin(), table.columns.end(),
                                   [](const TDbColumnInfo &c) { return c.keyPosition > 0; });
    const TDbColumnInfo *info = table.column(column);
    if (info && key == 1 && info->keyPosition == 1) {
        indexName = QStringLiteral("PRIMARY");
        unique = true;
        return;
    }
    // Indexes over several columns are passed over for the same reason: they do not make one
    // column unique.
    for (const TDbIndexInfo &index : table.indexes) {
        if (index.keys.size() == 1 && SameName(index.keys.first(), column)) {
            indexName = index.name;
            unique = index.unique;
            return;
        }
    }
}

QStringList TTable_Operation::BuildCreateTableSql(const TSqlDialect &dialect, const QString &table) const
{
    // An empty list tells the caller that the design had no fields; CreateUserTable turns it into
    // an error.
    if (Schema.isEmpty())
        return {};
    RequireUserTableName(table);
    QStringList columns;
    QStringList indexes;
    for (const TColumnSchemaRow &row : Schema) {
        columns.append(ColumnSql(dialect, row));
        // The auto-increment column gets no unique index even when the design marks it unique.
        if (row.ISUnique && row.DATA_TYPE != adAutoInc)
            indexes.append(UniqueIndexSql(dialect, table, row.COLUMN_NAME));
    }
    // The table's statement leads, since the indexes after it need the table to exist.
    return QStringList{QStringLiteral("CREATE TABLE ") + dialect.quotedIdentifier(table) + QStringLiteral(" (")
                       + columns.join(QStringLiteral(", ")) + u')'}
    + indexes;
}

QStringList TTable_Operation::BuildDropRenameSql(const TSqlDialect &dialect, const TExistingTable &existing,
                                                 const QString &table, const QString &renames, const QString &deletions)
{
    RequireUserTableName(table);
    const QString alter = QStringLiteral("ALTER TABLE ") + dialect.quotedIdentifier(table);
    // Deletions go before renames, so a column can be renamed to a name that a dropped column
    // held.
    QStringList statements;
    for (const QString &piece : deletions.split(u'|')) {
        const TDbColumnInfo *column = existing.column(piece.trimmed());
        // A name the table does not have is passed over, so deleting a column already gone is no
        // error. A rename of an unknown column, further down, throws instead.
        if (!column)
            continue;
        // An index on a dropped column would keep the file engine from dropping it.
        for (const TDbIndexInfo &index : existing.indexes) {
            if (index.keys.contains(column->name.toLower()))
                statements.append(QStringLiteral("DROP INDEX ") + dialect.quotedIdentifier(index.name));
        }
        statements.append(alter + QStringLiteral(" DROP COLUMN ") + dialect.quotedIdentifier(column->name));
    }
    for (const QString &piece : renames.split(u'|')) {
        if (piece.trimmed().isEmpty())
            continue;
        // "Old.New" splits into Old and New at the first dot. Without a dot the whole piece is the
        // old name and the new one is empty, which RequireUserTableName refuses.
        const qsizetype dot = piece.indexOf(u'.');
        const QString oldName = piece.left(dot).trimmed();
        const QString newName = dot < 0 ? QString() : piece.mid(dot + 1).trimmed();
        const TDbColumnInfo *column = existing.column(oldName);
        if (!column)
            throw Exception(SvrText(TSvrText::TableHasNoColumnToRename, table, oldName));
        RequireUserTableName(newName, kFieldNameLength);
        statements.append(alter + QStringLiteral(" RENAME COLUMN ") + dialect.quotedIdentifier(column->name)
                          + QStringLiteral(" TO ") + dialect.quotedIdentifier(newName));
    }
    return statements;
}

QStringList TTable_Operation::BuildAlterTableSql(const TSqlDialect &dialect, const TExistingTable &existing,
                                                 const QString &table) const
{
    RequireUserTableName(table);
    const QString alter = QStringLiteral("ALTER TABLE ") + dialect.quotedIdentifier(table);
    QStringList statements;
    QStringList indexes;
    // Walks the design, not the table: a column the design does not mention is left as it is,
    // since columns are dropped through BuildDropRenameSql.
    for (const TColumnSchemaRow &row : Schema) {
        if (IsNeverAltered(row.COLUMN_NAME))
            continue;
        const TDbColumnInfo *current = existing.column(row.COLUMN_NAME);
        if (!current) {
            statements.append(alter + QStringLiteral(" ADD COLUMN ") + ColumnSql(dialect, row));
        } else if (row.DATA_TYPE != adAutoInc) {
            const QString type = ColumnTypeSql(dialect, row);
            // Both sides are normalised so that a difference in case or blanks alone does not
            // alter a column. The table's own spelling of the name is used, as the design may
            // differ in case.
            if (NormalType(type) != NormalType(current->type))
                statements.append(dialect.alterColumnTypeSql(table, current->name, type));
        }
        QString indexName;
        bool unique = false;
        FindFieldIndex(existing, indexName, unique, row.COLUMN_NAME);
        // A column already unique, by an index or as the sole primary key, gets no second index.
        if (row.ISUnique && !unique && row.DATA_TYPE != adAutoInc)
            indexes.append(UniqueIndexSql(dialect, table, row.COLUMN_NAME));
    }
    // Indexes come last because one may be on a column that a statement before it adds.
    return statements + indexes;
}

void TTable_Operation::MigrateTableRows(TDbConnection &connection, const QString &table, const TDataPacket &source,
                                        bool tableExists, int userId, const std::function<void(int)> &progress,
                                        const QString &storageRoot)
{
    RequireUserTableName(table);
    const TSqlDialect &dialect = connection.dialect();
    const TExistingTable destination = ReadExistingTable(connection, table);
    const TDbColumnInfo *autoNo = destination.column(QStringLiteral("AutoNo"));
    // Rows are added to an existing table under new numbers, so it needs the column; a table just
    // created may do without it.
    if (tableExists && !autoNo)
        throw Exception(SvrText(TSvrText::TableHasNoAutoNo, table));
    // Rows are numbered from here by their position: with 57 as the largest number, the first row
    // is 58 and the third 60.
    const int base = autoNo ? NextAutoNo(connection, table) : 1;
    int reported = 0;
    for (int i = 0; i < source.Rows.size(); ++i) {
        TInsertRow values;
        const auto set = [&](const TDbColumnInfo &column, const QVariant &value) { values.set(column, value); };
        const QVariantList &row = source.Rows.at(i);
        for (int f = 0; f < source.Fields.Count(); ++f) {
            const QString name = source.Fields[f].Name;
            // The numbers of the source could clash with rows already in the table, so they are
            // not copied. A table just created keeps them.
            if (tableExists && name == u"AutoNo")
                continue;
            const TDbColumnInfo *fileColumn = destination.column(name + QStringLiteral("_1"));
            // Bytes of a field Photo become a file when the table has a column Photo_1. A row with
            // several such fields sets AutoNo several times, to the same number, and TInsertRow
            // keeps one.
            if (tableExists && source.Fields[f].DataType == ftBlob && fileColumn && autoNo) {
                set(*autoNo, base + i);
                // An empty picture writes no file and leaves the file column out of the INSERT.
                if (row.at(f).isNull())
                    continue;
                const QString stored = NewTempFileName(QString(), false);
                // Root and name are joined as they are, so storageRoot must end with its
                // separator. The row gets the name alone, without the root.
                WriteStoredFile(storageRoot + stored, row.at(f).toByteArray());
                // Noted so that RemoveWrittenFiles can take the file away if a later row fails.
                WrittenFiles.append(storageRoot + stored);
                set(*fileColumn, stored);
                continue;
            }
            const TDbColumnInfo *column = destination.column(name);
            if (!column)
                throw Exception(SvrText(TSvrText::TableHasNoColumn, table, name));
            // NULL is passed on unchanged, since converting it to Money would turn a missing
            // amount into a default one. Other amounts take the form the dialect binds.
            const QVariant value = source.Fields[f].DataType == ftCurrency && !row.at(f).isNull()
                ? dialect.moneyParam(row.at(f).value<Money>())
                : row.at(f);
            set(*column, value);
        }
        // Set after the copied fields, so the importing user, today's date and a print count of 0
        // replace what the source held. A table without one of these columns skips it.
        const std::pair<const char *, QVariant> stamps[] = {
            {"User_ID", userId}, {"Card_Date", DateToDateInt(QDateTime::currentDateTime())}, {"Print_count", 0}};
        for (const auto &[name, value] : stamps) {
            if (const TDbColumnInfo *column = destination.column(QString::fromLatin1(name)))
                set(*column, value);
        }
        values.insertInto(connection, table);
        // Each call passes the rows since the last call, not a running total: 250 rows give 0, 100
        // and 100, at rows 0, 100 and 200.
        if (i % 100 == 0 && progress) {
            progress(i - reported);
            reported = i;
        }
    }
}

void TTable_Operation::RemoveWrittenFiles()
{
    // Inside RunAsTableOwner the files do not have these names yet, so nothing is found here and
    // the pending files go with their list. Clearing the list makes a second call do nothing.
    for (const QString &file : std::as_const(WrittenFiles))
        QFile::remove(file);
    WrittenFiles.clear();
}

// ---------------------------------------------------------------------------------------------
// The work of the user-table methods
// ---------------------------------------------------------------------------------------------

namespace {

// Takes one bound value, the table's name, and ignores case as SameName does.
const QString kTableByName = QStringLiteral(" WHERE lower(Table_Name) = lower(?)");

bool IsRegistered(TDbConnection &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Table_List") + kTableByName, {table}).toInt() > 0;
}

bool IsMadeUserTable(TDbConnection &db, const QString &table)
{
    // Tells whether the table may be changed through these functions, which a row in Table_List
    // does not: IsRegistered asks about that one separately.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM Made_User_Tables WHERE lower(Table_Name) = lower(?)");
    return db.scalar(sql, {table}).toInt() > 0;
}

// A new user table's name: plain, not a table of the system nor an engine's own name, and free.
void RequireNewUserTable(TDbConnection &db, const QString &table)
{
    RequireUserTableName(table);
    // The name tests come before the question to the database, which is asked only for a name that
    // passes them.
    if (IsSchemaTable(table) || table.startsWith(QStringLiteral("pg_"), Qt::CaseInsensitive)
        || table.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive) || db.dialect().tableExists(db, table))
        throw Exception(SvrText(TSvrText::TheTableCannotBeMadeThe, table));
}

void RecordMadeUserTable(TDbConnection &db, const QString &table)
{
    db.exec(QStringLiteral("INSERT INTO Made_User_Tables (Table_Name) VALUES (?)"), {table});
}

} // namespace

void RequireMadeUserTable(TDbConnection &db, const QString &table)
{
    // Functions that alter, describe or convert a user table begin with this, before any statement
    // on that table is built.
    RequireUserTableName(table);
    if (!IsMadeUserTable(db, table))
        throw Exception(SvrText(TSvrText::TheTableIsNotOneOf, table));
}

void RunAsTableOwner(TDbConnection &owner, const std::function<void(TDbConnection &)> &work)
{
    std::vector<std::unique_ptr<TPendingFile>> files; // unless published, removed when they go
    // The previous list is put back at the end, so a nested call on the same thread collects its
    // own files and leaves the outer ones alone.
    std::vector<std::unique_ptr<TPendingFile>> *const outer = std::exchange(CommittingFiles, &files);
    // Runs on an exception as well; otherwise the thread's pointer would go on naming a list that
    // no longer exists.
    const auto restore = qScopeGuard([outer] { CommittingFiles = outer; });
    TDbTransaction transaction(owner);
    work(owner);
    // Files take their names only after this. If the work or the commit throws, the loop below is
    // never reached and the list removes its files as it goes.
    transaction.commit();
    for (const auto &file : files) {
        // A file that cannot take its name keeps the temporary one: the rows name it, so the next
        // start gives it its name.
        if (const QString failure = file->publish(); !failure.isEmpty()) {
            file->keep();
            WriteLogLine(QStringLiteral("User table files:") + failure);
        }
    }
}

int RegisterUserTable(TDbConnection &db, const QString &table, std::optional<int> classId)
{
    if (table.trimmed().isEmpty())
        throw Exception(SvrText(TSvrText::TableNameIsEmpty));
    // Where the dialect gives a locking statement it must run before the MAX below, or two
    // sessions could read the same highest number and both insert it. An empty text means there is
    // nothing to run.
    const QString lock = db.dialect().lockForNextKeySql(QStringLiteral("Table_List"));
    if (!lock.isEmpty())
        db.exec(lock);
    const int id = db.scalar(QStringLiteral("SELECT MAX(Table_id) FROM Table_List")).toInt() + 1;
    // The name also serves as the display name at first; without a class the column is stored as
    // NULL.
    db.exec(QStringLiteral("INSERT INTO Table_List (Table_id, Class_ID, Table_Name, Table_Display_Name) "
                           "VALUES (?, ?, ?, ?)"),
            {id, classId ? QVariant(*classId) : QVariant(), table, table});
    return id;
}

void RecordUserTableSchema(TDbConnection &db, const QString &table, const QByteArray &design, const QString &lists,
                           const QString &parentField, std::optional<int> classId)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT Table_id FROM Table_List") + kTableByName, {table});
    // No row in Table_List means there is nowhere to record the design, so the call quietly does
    // nothing. The table must therefore be registered first.
    if (!id.isValid())
        return;
    // An empty parent field, empty lists or a missing class leave the stored values alone; they
    // cannot be cleared through this function.
    if (!parentField.isEmpty())
        db.exec(QStringLiteral("UPDATE Table_List SET ParentField = ? WHERE Table_id = ?"), {parentField, id});
    if (!lists.isEmpty())
        db.exec(QStringLiteral("UPDATE Table_List SET Lists = ? WHERE Table_id = ?"), {lists, id});
    if (classId)
        db.exec(QStringLiteral("UPDATE Table_List SET Class_ID = ? WHERE Table_id = ?"), {*classId, id});
    // Unlike the values above, the design is always written: an empty one stores NULL, typed as
    // bytes to match the column's other values.
    db.exec(QStringLiteral("UPDATE Table_List SET TableSchema = ? WHERE Table_id = ?"),
            {design.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(design), id});
}

void CreateUserTable(TDbConnection &db, const QString &table, const QByteArray &design, std::optional<int> classId)
{
    RequireNewUserTable(db, table);
    TTable_Operation operation;
    // The whole design is read and the statements are built before the first one runs, so an
    // unknown field type or bad name fails with no table made.
    operation.LoadDesignFields(DesignFromPacket(TDataPacket::FromJson(design)));
    const QStringList statements = operation.BuildCreateTableSql(db.dialect(), table);
    if (statements.isEmpty())
        throw Exception(SvrText(TSvrText::DesignHasNoFields, table));
    for (const QString &statement : statements)
        db.exec(statement);
    RecordMadeUserTable(db, table);
    // Must precede RecordUserTableSchema, which updates the row inserted here.
    RegisterUserTable(db, table, classId);
    RecordUserTableSchema(db, table, design, operation.ListFields, operation.ParentField, classId);
}

void UpdateUserTable(TDbConnection &db, const QString &table, const QByteArray &design, const QString &deletions,
                     const QString &renames, std::optional<int> classId)
{
    RequireMadeUserTable(db, table);
    TTable_Operation operation;
    // Read before any change, so that a design that cannot be parsed leaves the table as it was.
    operation.LoadDesignFields(DesignFromPacket(TDataPacket::FromJson(design)));
    if (!db.dialect().tableExists(db, table))
        throw Exception(SvrText(TSvrText::TableDoesNotExist, table));
    for (const QString &statement :
         TTable_Operation::BuildDropRenameSql(db.dialect(), ReadExistingTable(db, table), table, renames, deletions))
        db.exec(statement);
    // The table is read again because the statements above changed it. With the earlier snapshot a
    // renamed column would seem to be missing and would be added a second time.
    for (const QString &statement : operation.BuildAlterTableSql(db.dialect(), ReadExistingTable(db, table), table))
        db.exec(statement);
    RecordUserTableSchema(db, table, design, operation.ListFields, operation.ParentField, classId);
}

void MigrateUserTable(TDbConnection &db, const QString &table, const QString &creation, const QByteArray &rows,
                      int userId, const std::function<void(int)> &progress, const QString &storageRoot,
                      std::optional<int> classId)
{
    RequireUserTableName(table);
    // Taken before the table is created, as it later tells MigrateTableRows whether the rows join
    // an existing table or fill a new one.
    const bool made = IsMadeUserTable(db, table);
    if (!made) {
        RequireNewUserTable(db, table);
        for (const QString &statement : UserTableCreationSql(db.dialect(), table, creation))
            db.exec(statement);
        // The creation text comes from the caller, so it is checked afterwards that it really made
        // a table of this name.
        if (!db.dialect().tableExists(db, table))
            throw Exception(SvrText(TSvrText::TheCreationTextDoesNotMake, table));
        RecordMadeUserTable(db, table);
    }
    TTable_Operation operation;
    try {
        // Without rows the call still creates and registers the table.
        if (!rows.isEmpty())
            operation.MigrateTableRows(db, table, TDataPacket::FromJson(rows), made, userId, progress, storageRoot);
        if (!IsRegistered(db, table))
            RegisterUserTable(db, table, classId);
    } catch (...) {
        // A rollback does not reach files already on disk, so they are removed here before the
        // error goes on to the caller.
        operation.RemoveWrittenFiles();
        throw;
    }
}

QList<TColumnSchemaRow> UserTableSchema(TDbConnection &db, const QString &table)
{
    RequireMadeUserTable(db, table);
    // The catalogue gives columns and types; what it cannot tell, such as lists, parent field and
    // images, is added below from Table_List and from the lengths.
    QList<TColumnSchemaRow> schema = ReadTableSchema(db, table);
    QString parent;
    QList<QPair<QString, int>> lists;
    QSqlQuery query = db.exec(QStringLiteral("SELECT ParentField, Lists FROM Table_List") + kTableByName, {table});
    if (query.next()) {
        parent = query.value(0).toString();
        // "Colour;3|Size;7" gives Colour with list 3 and Size with list 7, the form
        // LoadDesignFields writes.
        for (const QString &pair : query.value(1).toString().split(u'|', Qt::SkipEmptyParts))
            lists.append({pair.section(u';', 0, 0), pair.section(u';', 1).toInt()});
    }
    const TExistingTable existing = ReadExistingTable(db, table);
    for (TColumnSchemaRow &row : schema) {
        const int length = row.CHARACTER_MAXIMUM_LENGTH;
        // An image is told by the length of its text column; 2048 is the length ConvertImageColumn
        // gives the column for file names.
        row.IsImage = IsTextCode(row.DATA_TYPE) && (length == 2048 || length == 254);
        QString indexName;
        TTable_Operation::FindFieldIndex(existing, indexName, row.ISUnique, row.COLUMN_NAME);
        for (const auto &[name, listId] : lists) {
            // Name and length must both match, so a column whose name is still in the lists but
            // whose length has changed is not shown as a list.
            if (length == kListLength && SameName(name, row.COLUMN_NAME)) {
                row.ISList = true;
                row.List_ID = listId;
            }
        }
        row.IsParentF = length == kListLength && SameName(parent, row.COLUMN_NAME);
        // Here the designer's own type number replaces the ADO code, so such a row cannot go to
        // ColumnTypeSql, which refuses 8. It is done last because the image test above needs the
        // ADO code.
        if (row.ISList)
            row.DATA_TYPE = 8;
    }
    return schema;
}

int NumberRowsWithoutAutoNo(TDbConnection &db, const QString &table, const std::function<void(const QString &)> &notify)
{
    RequireMadeUserTable(db, table);
    const TSqlDialect &dialect = db.dialect();
    const QString tableSql = dialect.quotedIdentifier(table);
    const QString autoNo = dialect.quotedIdentifier(QStringLiteral("AutoNo"));
    // Rows without a number have no key to name them by, so the dialect's own expression for a
    // row's place identifies them.
    const QString locator = dialect.rowLocatorSql();
    QStringList rows;
    QSqlQuery query = db.exec(QStringLiteral("SELECT ") + locator + QStringLiteral(" FROM ") + tableSql
                              + QStringLiteral(" WHERE ") + autoNo + QStringLiteral(" IS NULL"));
    // All rows are collected before the first update, so the updates do not change the table under
    // a result still being read.
    while (query.next())
        rows.append(query.value(0).toString());
    // The listener hears the total first and then one step per row: three rows give "Reset:3" and
    // three times "Update:1".
    if (notify)
        notify(QStringLiteral("Reset:") + QString::number(rows.size()));
    // Read once, then counted up: with 10 as the largest number, three rows become 11, 12 and 13.
    const int base = NextAutoNo(db, table);
    for (int k = 0; k < rows.size(); ++k) {
        if (notify)
            notify(QStringLiteral("Update:1"));
        db.exec(QStringLiteral("UPDATE ") + tableSql + QStringLiteral(" SET ") + autoNo + QStringLiteral(" = ? WHERE ")
                    + locator + QStringLiteral(" = ?"),
                {base + k, rows.at(k)});
    }
    return int(rows.size());
}

namespace {

// Stores the values of the bytes column as files (see UpgradeUserTableImages), appending each file
// written to the list.
void ConvertImageColumn(TDbConnection &db, const QString &table, const QString &column, const QString &storageRoot,
                        const std::function<void(int)> &progress, QStringList &written)
{
    const TSqlDialect &dialect = db.dialect();
    const QString tableSql = dialect.quotedIdentifier(table);
    const QString alter = QStringLiteral("ALTER TABLE ") + tableSql;
    const QString fileColumn = column + QStringLiteral("_1");
    // Checked again because the suffix can take a name that was just within the limit over it.
    RequireUserTableName(fileColumn);
    // Each column is added only when absent, so a table that already has its file column or AutoNo
    // is converted too.
    if (!dialect.columnExists(db, table, fileColumn))
        db.exec(alter + QStringLiteral(" ADD COLUMN ") + dialect.quotedIdentifier(fileColumn) + u' '
                + dialect.columnType(TDbType::VarChar, 2048));
    if (!dialect.columnExists(db, table, QStringLiteral("AutoNo")))
        db.exec(alter + QStringLiteral(" ADD COLUMN ") + dialect.quotedIdentifier(QStringLiteral("AutoNo")) + u' '
                + dialect.columnType(TDbType::Integer, 0));
    NumberRowsWithoutAutoNo(db, table, {});
    const QString locator = dialect.rowLocatorSql();
    const QString blob = dialect.quotedIdentifier(column);
    QList<QPair<QString, QByteArray>> values;
    // Read after the numbering, whose updates could change the locators on an engine that uses a
    // row's physical place. NULL values are left out, so those rows get no file name.
    QSqlQuery query = db.exec(QStringLiteral("SELECT ") + locator + u',' + blob + QStringLiteral(" FROM ") + tableSql
                              + QStringLiteral(" WHERE ") + blob + QStringLiteral(" IS NOT NULL"));
    while (query.next())
        values.append({query.value(0).toString(), query.value(1).toByteArray()});
    int reported = 0;
    // Counts from 1, so progress is first called after 100 files; 250 values give two calls of
    // 100.
    for (int i = 1; i <= values.size(); ++i) {
        const QString stored = TTable_Operation::NewTempFileName(QString(), false);
        WriteStoredFile(storageRoot + stored, values.at(i - 1).second);
        // Goes to the caller's list straight away, so that a failure in the next statement still
        // has this file removed.
        written.append(storageRoot + stored);
        // Each row is updated once, so it does not matter if the update itself gives the row
        // another locator.
        db.exec(QStringLiteral("UPDATE ") + tableSql + QStringLiteral(" SET ") + dialect.quotedIdentifier(fileColumn)
                    + QStringLiteral(" = ? WHERE ") + locator + QStringLiteral(" = ?"),
                {stored, values.at(i - 1).first});
        if (i % 100 == 0 && progress) {
            progress(i - reported);
            reported = i;
        }
    }
    // Indexes on the column go first, as in BuildDropRenameSql, since one left behind can keep the
    // column from being dropped.
    for (const TDbIndexInfo &index : dialect.indexes(db, table)) {
        if (index.keys.contains(column.toLower()))
            db.exec(QStringLiteral("DROP INDEX ") + dialect.quotedIdentifier(index.name));
    }
    // The bytes are dropped last, when each value has its file and the row names it.
    db.exec(alter + QStringLiteral(" DROP COLUMN ") + blob);
}

} // namespace

bool UpgradeUserTableImages(TDbConnection &db, const QString &table, const QString &storageRoot,
                            const std::function<void(int)> &progress, std::optional<int> classId)
{
    RequireMadeUserTable(db, table);
    // A table that is not registered, or is named Employee in any case, is left as it is, and
    // false tells the caller that nothing was converted.
    if (!IsRegistered(db, table) || SameName(table, QStringLiteral("Employee")))
        return false;
    QStringList written;
    bool converted = false;
    try {
        // The list of columns is read once, before any conversion, so the file columns added on
        // the way are not visited.
        for (const TColumnSchemaRow &column : ReadTableSchema(db, table)) {
            if (TTable_Operation::AdoTypeName(qint16(column.DATA_TYPE)) != u"varbinary(max)")
                continue;
            ConvertImageColumn(db, table, column.COLUMN_NAME, storageRoot, progress, written);
            converted = true;
        }
        // The empty design clears the saved one, which described the columns before the
        // conversion; the empty lists and parent field leave theirs in place.
        if (converted)
            RecordUserTableSchema(db, table, QByteArray(), QString(), QString(), classId);
    } catch (...) {
        // Covers the files of the columns already converted as well as the one that failed, since
        // all of them share this list.
        for (const QString &file : std::as_const(written))
            QFile::remove(file);
        throw;
    }
    return converted;
}
