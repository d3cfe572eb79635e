/*
 * Converts data packets, deltas and apply results between their structs and JSON, either as
 * objects or as compact text. Writing runs from the ToJsonObject methods down to a per-value step
 * that picks the JSON form by column type; reading runs the mirror path, so a change on one side
 * needs its match on the other. Field descriptions are read first, because rows, changes and named
 * values are interpreted against them. Packet rows are positional arrays, while delta and
 * apply-result values are objects keyed by field name. Input that is refused ends the read with an
 * exception, so the caller gets no half-filled result.
 */
#include "data/DataPacket.h"
#include "data/DataPacket_p.h"
#include "data/PacketJson.h"
#include "data/PacketSink.h"

#include "core/Exception.h"
#include "core/Money.h"
#include "core/Money_Limits.h"
#include "core/Server_Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

[[noreturn]] void InvalidPacket(const QString &detail)
{
    throw Exception(SvrText(TSvrText::DataPacketInvalid, detail));
}

namespace {

// Being noreturn matters here: functions such as UpdateKindFromName end in this call and have no
// return after it.
[[noreturn]] void Invalid(const QString &detail)
{
    InvalidPacket(detail);
}

// ---- Field metadata -------------------------------------------------------------------------

struct FlagName
{
    TProviderFlag Flag;
    const char *Name;
};
// Serves both directions: writing tests the bit, reading compares the name. A renamed entry would
// make the flag vanish silently from JSON written earlier, since reading skips names it does not
// find here.
constexpr FlagName kFlags[] = {{pfInUpdate, "update"}, {pfInWhere, "where"}, {pfInKey, "key"}, {pfHidden, "hidden"}};

QJsonObject FieldToJson(const TFieldDef &def)
{
    QJsonArray flags;
    for (const FlagName &f : kFlags) {
        if (def.ProviderFlags & f.Flag)
            flags.append(QLatin1String(f.Name));
    }
    return QJsonObject{
        {QStringLiteral("name"), def.Name},         {QStringLiteral("type"), FieldTypeName(def.DataType)},
        {QStringLiteral("size"), def.Size},         {QStringLiteral("required"), def.Required},
        {QStringLiteral("readOnly"), def.ReadOnly}, {QStringLiteral("flags"), flags}};
}

// Name and type are mandatory. A missing size reads as 0, and a missing "required" or "readOnly"
// reads as false.
TFieldDef FieldFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        Invalid(QStringLiteral("a field description is not an object"));
    const QJsonObject o = value.toObject();
    TFieldDef def;
    def.Name = o.value(QStringLiteral("name")).toString();
    def.DataType = FieldTypeFromName(o.value(QStringLiteral("type")).toString());
    if (def.Name.isEmpty())
        Invalid(QStringLiteral("a field has no name"));
    if (def.DataType == ftUnknown)
        Invalid(QStringLiteral("field '%1' has an unknown type").arg(def.Name));
    def.Size = o.value(QStringLiteral("size")).toInt();
    def.Required = o.value(QStringLiteral("required")).toBool();
    def.ReadOnly = o.value(QStringLiteral("readOnly")).toBool();
    // Without a "flags" entry the field keeps the ProviderFlags a new TFieldDef starts with. With
    // one, even an empty array, the defaults are cleared first, so the result holds just the
    // listed flags.
    if (o.contains(QStringLiteral("flags"))) {
        def.ProviderFlags = 0;
        for (const QJsonValue &flag : o.value(QStringLiteral("flags")).toArray()) {
            for (const FlagName &f : kFlags) {
                if (flag.toString() == QLatin1String(f.Name))
                    def.ProviderFlags |= f.Flag;
            }
        }
    }
    return def;
}

// ---- Values -----------------------------------------------------------------------------------

QJsonValue ValueToJson(const TFieldDef &def, const QVariant &value)
{
    // Null means an invalid variant. An empty string is still valid, is written as "" and comes
    // back as an empty string, so the two stay distinct.
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        return value.toString();
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
        // Written as a 64-bit integer rather than a double, which could not hold values beyond
        // 2^53 exactly.
        return QJsonValue(value.toLongLong());
    case ftBoolean:
        return value.toBool();
    case ftFloat:
        return value.toDouble();
    case ftCurrency:
        // Money travels as text so that it never passes through a binary double;
        // PacketValueFromText parses it back.
        return value.value<Money>().toString();
    case ftDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case ftBlob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case ftUnknown:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// Accepts whole numbers from low to high, both included. toInteger gives 0 for a number with a
// fraction, so 1.5 yields n = 0, and comparing 0 with 1.5 refuses it. A large value such as
// 9007199254740993 still passes: both sides of the comparison round to the same double, and the
// exact n is returned.
qint64 IntegerFromJson(const TFieldDef &def, const QJsonValue &value, qint64 low, qint64 high)
{
    const double d = value.toDouble();
    const qint64 n = value.toInteger();
    if (!value.isDouble() || double(n) != d || n < low || n > high)
        Invalid(QStringLiteral("field '%1' holds a value that is not a valid %2")
                    .arg(def.Name, FieldTypeName(def.DataType)));
    return n;
}

// Writes exactly one value per field. A row shorter than the field list is filled up with nulls,
// because RowFromJson refuses an array of another length; values beyond the last field are left
// out.
QJsonArray RowToJson(const TFieldDefs &fields, const QVariantList &row)
{
    QJsonArray out;
    for (int i = 0; i < fields.Count(); ++i)
        out.append(ValueToJson(fields[i], i < row.size() ? row[i] : QVariant()));
    return out;
}

QVariantList RowFromJson(const TFieldDefs &fields, const QJsonValue &value, int rowNumber)
{
    const QJsonArray array = value.toArray();
    // toArray turns something that is not an array into an empty one, so the type is tested too;
    // otherwise it would pass as a row when there are no fields. rowNumber counts from 0 and the
    // message from 1.
    if (!value.isArray() || array.size() != fields.Count())
        Invalid(QStringLiteral("row %1 does not have %2 values").arg(rowNumber + 1).arg(fields.Count()));
    QVariantList row;
    row.reserve(array.size());
    for (int i = 0; i < fields.Count(); ++i)
        row.append(PacketValueFromJson(fields[i], array[i]));
    return row;
}

QJsonObject NamedValuesToJson(const TFieldDefs &fields, const QList<TDeltaValue> &values)
{
    QJsonObject out;
    for (const TDeltaValue &v : values) {
        // An index outside the field list has no name to be written under, so that value is
        // skipped.
        if (v.Field >= 0 && v.Field < fields.Count())
            out.insert(fields[v.Field].Name, ValueToJson(fields[v.Field], v.Value));
    }
    return out;
}

[[noreturn]] void NamedTwice(const QString &name)
{
    throw Exception(SvrText(TSvrText::TheChangesNameTheFieldTwice, name));
}

// The field a row's name names: the field of that name (letter case aside), else the one whose
// spelling it is (DeltaColumnKey); -1 for none.
int FieldOfName(const TFieldDefs &fields, const QString &name)
{
    // The name as written goes first, so a field whose own name contains brackets is found before
    // they are stripped. If "[Name]" matches no field that way, its key "name" leads to the field
    // Name.
    const int index = fields.IndexOf(name);
    if (index >= 0)
        return index;
    const QString key = DeltaColumnKey(name);
    for (int i = 0; i < fields.Count(); ++i) {
        if (DeltaColumnKey(fields[i].Name) == key)
            return i;
    }
    return -1;
}

// Each name once, whatever its spelling: a second name of one field is refused.
QList<TDeltaValue> NamedValuesFromJson(const TFieldDefs &fields, const QJsonValue &value)
{
    // An absent entry counts as an empty list, but an explicit null or another JSON type is
    // refused.
    if (!value.isObject() && !value.isUndefined())
        Invalid(QStringLiteral("a list of named values is not an object"));
    QList<TDeltaValue> out;
    const QJsonObject o = value.toObject();
    // Tracked by field index, not by text: "Id" and "[ID]" are different JSON keys yet reach the
    // same field, and the second one is refused.
    QList<bool> named(fields.Count(), false);
    for (auto it = o.begin(); it != o.end(); ++it) {
        const int index = FieldOfName(fields, it.key());
        if (index < 0)
            Invalid(QStringLiteral("field '%1' is not described").arg(it.key()));
        if (named[index])
            NamedTwice(it.key());
        named[index] = true;
        out.append({index, PacketValueFromJson(fields[index], it.value())});
    }
    // QJsonObject iterates by key, not by field position. With fields Zip (0) and Age (1) the loop
    // yields 1, 0, and sorting gives 0, 1. The order counts because TDeltaRow's comparison goes
    // through the lists element by element. Indexes are unique here, so ties cannot occur.
    std::sort(out.begin(), out.end(), [](const TDeltaValue &a, const TDeltaValue &b) { return a.Field < b.Field; });
    return out;
}

QByteArray Compact(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Entry point for the text form of deltas and apply results; packets take another route
// (TDataPacket::FromJson). Valid JSON with an array at its root is refused as well.
QJsonObject Parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Invalid(error.errorString());
    if (!doc.isObject())
        Invalid(QStringLiteral("the text is not a JSON object"));
    return doc.object();
}

// ---- Kinds and statuses -------------------------------------------------------------------------

TUpdateKind UpdateKindFromName(const QString &name)
{
    // Compares with the names UpdateKindName writes, so both directions share one spelling. The
    // match is case-sensitive, and a missing kind arrives as an empty string and is refused.
    for (TUpdateKind kind : {ukModify, ukInsert, ukDelete}) {
        if (UpdateKindName(kind) == name)
            return kind;
    }
    Invalid(QStringLiteral("unknown update kind '%1'").arg(name));
}

QString StatusName(TUpdateStatus status)
{
    switch (status) {
    case usModified:
        return QStringLiteral("modified");
    case usInserted:
        return QStringLiteral("inserted");
    case usDeleted:
        return QStringLiteral("deleted");
    case usUnmodified:
        break;
    }
    return QStringLiteral("unmodified");
}

TUpdateStatus StatusFromName(const QString &name)
{
    // usUnmodified is left out on purpose of the accepted set: a change entry has to say modified,
    // inserted or deleted, and the text "unmodified" raises.
    for (TUpdateStatus status : {usModified, usInserted, usDeleted}) {
        if (StatusName(status) == name)
            return status;
    }
    Invalid(QStringLiteral("unknown change status '%1'").arg(name));
}

qint64 RowIdFromJson(const QJsonValue &value)
{
    // Without this test a missing id would turn into 0 and be taken for the row numbered 0.
    if (!value.isDouble())
        Invalid(QStringLiteral("a row has no id"));
    return value.toInteger();
}

} // namespace

// Shared by packets and deltas. The array must be present but may be empty, which gives an empty
// field list. A repeated name is refused because lookups by name give a single index, so the
// second field could not be addressed.
TFieldDefs FieldDefsFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        Invalid(QStringLiteral("\"fields\" is missing"));
    TFieldDefs fields;
    for (const QJsonValue &field : value.toArray()) {
        const TFieldDef def = FieldFromJson(field);
        if (fields.IndexOf(def.Name) >= 0)
            Invalid(QStringLiteral("field '%1' appears twice").arg(def.Name));
        fields.Append(def);
    }
    return fields;
}

namespace {

// Gives the same message as IntegerFromJson, so a bad value reads alike whichever check caught it.
// The value readers rely on it not returning.
[[noreturn]] void WrongValue(const TFieldDef &def)
{
    Invalid(
        QStringLiteral("field '%1' holds a value that is not a valid %2").arg(def.Name, FieldTypeName(def.DataType)));
}

} // namespace

// Handles the column types whose JSON form is a string. Text for another type is refused, not
// converted: "12" is no valid value for an ftInteger column.
QVariant PacketValueFromText(const TFieldDef &def, const QString &text)
{
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        return text;
    case ftCurrency: {
        bool ok = false;
        // Parsing comes before the check on decimals, so text that is no amount gets the general
        // error, and a readable amount with too many decimals, such as one with five, gets the
        // more specific one.
        const Money money = Money::fromString(text, &ok);
        if (!ok)
            WrongValue(def);
        // An amount is never rounded on its way in: the value a client sends is the value kept.
        if (HasMoreThanFourDecimals(text))
            throw Exception(TooManyDecimalsText(text, def.Name));
        return QVariant::fromValue(money);
    }
    case ftDateTime: {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            WrongValue(def);
        return dt;
    }
    case ftBlob: {
        // The abort option is needed because the default decoding skips characters outside the
        // base64 alphabet, which would turn damaged text into wrong bytes without an error.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            WrongValue(def);
        return decoded.decoded;
    }
    default:
        break;
    }
    WrongValue(def);
}

QVariant PacketValueFromJson(const TFieldDef &def, const QJsonValue &value)
{
    // Null is accepted for each column type, and def.Required is not consulted; a caller that
    // needs a value has to check that itself.
    if (value.isNull() || value.isUndefined())
        return QVariant();
    // Strings are settled here, so the switch below sees numbers, booleans, arrays and objects. A
    // number sent for a string or currency column lands in the default branch and is refused.
    if (value.isString())
        return PacketValueFromText(def, value.toString());
    switch (def.DataType) {
    case ftSmallint:
        // The range check makes the cast to int lossless, and the cast makes the variant hold an
        // int instead of a qint64. A value of 40000 is refused here but fits an ftInteger column.
        return int(IntegerFromJson(def, value, -32768, 32767));
    case ftInteger:
    case ftAutoInc:
        return int(IntegerFromJson(def, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case ftLargeint:
        return IntegerFromJson(def, value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case ftBoolean:
        // The numbers 0 and 1 do not count as booleans.
        if (!value.isBool())
            WrongValue(def);
        return value.toBool();
    case ftFloat:
        // JSON text has no notation for infinity or NaN, but a QJsonValue built in memory can
        // carry one, and the object form is read without passing through text.
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            WrongValue(def);
        return value.toDouble();
    default:
        break;
    }
    WrongValue(def);
}

QJsonArray FieldDefsToJson(const TFieldDefs &fields)
{
    QJsonArray out;
    for (const TFieldDef &def : fields)
        out.append(FieldToJson(def));
    return out;
}

// These names are the wire form and are what UpdateKindFromName compares with, so changing one
// makes deltas and results written earlier unreadable.
QString UpdateKindName(TUpdateKind kind)
{
    switch (kind) {
    case ukInsert:
        return QStringLiteral("insert");
    case ukDelete:
        return QStringLiteral("delete");
    case ukModify:
        break;
    }
    return QStringLiteral("modify");
}

// ---- TDataPacket ----------------------------------------------------------------------------------

QByteArray TDataPacket::ToJson() const
{
    return Compact(ToJsonObject());
}

// Reads through ReadPacketJson, which feeds the builder, and not through Parse and FromJsonObject.
// A rule changed in FromJsonObject therefore does not reach packet text by itself.
TDataPacket TDataPacket::FromJson(QByteArrayView json)
{
    TPacketBuilder builder;
    ReadPacketJson(json, builder);
    return builder.Take();
}

QJsonObject TDataPacket::ToJsonObject() const
{
    QJsonArray rows;
    for (const QVariantList &row : Rows)
        rows.append(RowToJson(Fields, row));
    QJsonObject root{{QStringLiteral("fields"), FieldDefsToJson(Fields)}, {QStringLiteral("rows"), rows}};
    // A packet without a change log gets no "changes" entry; reading takes the absence as an empty
    // list.
    if (!Changes.isEmpty()) {
        QJsonArray changes;
        for (const TPacketChange &change : Changes) {
            QJsonObject entry{{QStringLiteral("row"), change.Row},
                              {QStringLiteral("status"), StatusName(change.Status)}};
            // An inserted row was never fetched, so it has no original values. ReadPacketChanges
            // makes the same distinction and demands "original" for the other statuses.
            if (change.Status != usInserted)
                entry.insert(QStringLiteral("original"), RowToJson(Fields, change.Original));
            changes.append(entry);
        }
        root.insert(QStringLiteral("changes"), changes);
    }
    return root;
}

TDataPacket TDataPacket::FromJsonObject(const QJsonObject &root)
{
    TDataPacket packet;
    // The order is fixed: rows are checked against Fields, and the change log needs the number of
    // rows to check its indexes.
    packet.Fields = FieldDefsFromJson(root.value(QStringLiteral("fields")));
    const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
    packet.Rows.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        packet.Rows.append(RowFromJson(packet.Fields, rows[i], i));
    packet.Changes = ReadPacketChanges(packet.Fields, packet.Rows.size(), root.value(QStringLiteral("changes")));
    return packet;
}

// Allows each row at most one change. With rowCount 3 the valid indexes are 0 to 2; an entry for
// row 3, or a second entry for row 1, raises.
QList<TPacketChange> ReadPacketChanges(const TFieldDefs &fields, qsizetype rowCount, const QJsonValue &changes)
{
    QList<TPacketChange> out;
    QList<bool> seen(rowCount, false);
    for (const QJsonValue &value : changes.toArray()) {
        const QJsonObject o = value.toObject();
        TPacketChange change;
        // The default of -1 makes a missing or non-numeric row fail the range test below instead
        // of passing as row 0.
        change.Row = o.value(QStringLiteral("row")).toInt(-1);
        change.Status = StatusFromName(o.value(QStringLiteral("status")).toString());
        // The range tests must stay ahead of seen[change.Row], which would otherwise be indexed
        // out of bounds.
        if (change.Row < 0 || change.Row >= rowCount || seen[change.Row])
            Invalid(QStringLiteral("a change names row %1, which is missing or already changed").arg(change.Row));
        seen[change.Row] = true;
        if (change.Status != usInserted)
            change.Original = RowFromJson(fields, o.value(QStringLiteral("original")), change.Row);
        out.append(change);
    }
    return out;
}

// ---- TDelta ---------------------------------------------------------------------------------------

const QVariant *TDeltaRow::NewValue(int field) const
{
    // Keeps two cases apart: nullptr means the column was not sent, while a pointer to an invalid
    // variant means it was set to null. The pointer refers into NewValues, so it must not be used
    // after that list changes.
    for (const TDeltaValue &value : NewValues) {
        if (value.Field == field)
            return &value.Value;
    }
    return nullptr;
}

QByteArray TDelta::ToJson() const
{
    return Compact(ToJsonObject());
}

TDelta TDelta::FromJson(const QByteArray &json)
{
    return FromJsonObject(Parse(json));
}

QJsonObject TDelta::ToJsonObject() const
{
    QJsonArray rows;
    for (const TDeltaRow &row : Rows) {
        QJsonObject entry{{QStringLiteral("id"), row.RowId}, {QStringLiteral("kind"), UpdateKindName(row.UpdateKind)}};
        // An insert is written without "old" and a delete without "new". "old" names each field of
        // the delta, with null where OldValues is shorter than the field list.
        if (row.UpdateKind != ukInsert) {
            QJsonObject old;
            for (int i = 0; i < Fields.Count(); ++i)
                old.insert(Fields[i].Name,
                           ValueToJson(Fields[i], i < row.OldValues.size() ? row.OldValues[i] : QVariant()));
            entry.insert(QStringLiteral("old"), old);
        }
        if (row.UpdateKind != ukDelete)
            entry.insert(QStringLiteral("new"), NamedValuesToJson(Fields, row.NewValues));
        rows.append(entry);
    }
    return QJsonObject{{QStringLiteral("fields"), FieldDefsToJson(Fields)}, {QStringLiteral("rows"), rows}};
}

QString DeltaColumnKey(const QString &name)
{
    // For example, " [Order]]No] " is trimmed, loses its outer brackets to give "Order]]No", then
    // has the doubled bracket joined, and ends as "order]no". Blanks inside the brackets are kept.
    QString key = name.trimmed();
    // A lone quote character is its own first and last character; the length test keeps it from
    // being taken for a pair.
    if (key.size() >= 2) {
        const QChar open = key.front();
        const QChar close = key.back();
        if ((open == u'[' && close == u']') || (open == u'"' && close == u'"')) {
            key = key.mid(1, key.size() - 2);
            key.replace(QString(2, close), QString(close));
        }
    }
    return key.toLower();
}

TDelta TDelta::FromJsonObject(const QJsonObject &root)
{
    TDelta delta;
    // This pass runs before FieldDefsFromJson so that a repeated column gets the "twice" message,
    // and so that spellings such as "Id" and "[id]" are recognised as one column. Entries with an
    // empty key are let through, so two nameless fields are reported as having no name and not as
    // duplicates.
    QSet<QString> keys;
    for (const QJsonValue &field : root.value(QStringLiteral("fields")).toArray()) {
        const QString name = field.toObject().value(QStringLiteral("name")).toString();
        const QString key = DeltaColumnKey(name);
        if (!key.isEmpty() && keys.contains(key))
            NamedTwice(name);
        keys.insert(key);
    }
    delta.Fields = FieldDefsFromJson(root.value(QStringLiteral("fields")));
    for (const QJsonValue &value : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = value.toObject();
        TDeltaRow row;
        row.RowId = RowIdFromJson(o.value(QStringLiteral("id")));
        row.UpdateKind = UpdateKindFromName(o.value(QStringLiteral("kind")).toString());
        if (row.UpdateKind != ukInsert) {
            // Checked here because NamedValuesFromJson would accept a missing "old" as an empty
            // list.
            if (!o.value(QStringLiteral("old")).isObject())
                Invalid(QStringLiteral("row %1 has no original values").arg(row.RowId));
            // Starts with one null per field and fills in the named ones, so OldValues can be
            // indexed by field. With three fields and "old" naming just the second as 5, the
            // result is null, 5, null.
            QVariantList old(delta.Fields.Count());
            for (const TDeltaValue &v : NamedValuesFromJson(delta.Fields, o.value(QStringLiteral("old"))))
                old[v.Field] = v.Value;
            row.OldValues = old;
        }
        // A delete's "new" is ignored, as is an insert's "old" above. For the other kinds a
        // missing "new" gives an empty list.
        if (row.UpdateKind != ukDelete)
            row.NewValues = NamedValuesFromJson(delta.Fields, o.value(QStringLiteral("new")));
        delta.Rows.append(row);
    }
    return delta;
}

// ---- TApplyResult ---------------------------------------------------------------------------------

QByteArray TApplyResult::ToJson(const TFieldDefs &fields) const
{
    return Compact(ToJsonObject(fields));
}

TApplyResult TApplyResult::FromJson(const QByteArray &json, const TFieldDefs &fields)
{
    return FromJsonObject(Parse(json), fields);
}

// The field list is needed because applied values hold column indexes while the JSON carries
// names. Reading with a different list could refuse a name or give it another index.
QJsonObject TApplyResult::ToJsonObject(const TFieldDefs &fields) const
{
    QJsonArray errors;
    for (const TUpdateError &e : Errors) {
        errors.append(QJsonObject{{QStringLiteral("id"), e.RowId},
                                  {QStringLiteral("kind"), UpdateKindName(e.UpdateKind)},
                                  {QStringLiteral("message"), e.Message}});
    }
    QJsonArray applied;
    for (const TAppliedRow &row : Applied) {
        applied.append(QJsonObject{{QStringLiteral("id"), row.RowId},
                                   {QStringLiteral("values"), NamedValuesToJson(fields, row.Values)}});
    }
    return QJsonObject{{QStringLiteral("errorCount"), ErrorCount},
                       {QStringLiteral("errors"), errors},
                       {QStringLiteral("applied"), applied}};
}

TApplyResult TApplyResult::FromJsonObject(const QJsonObject &root, const TFieldDefs &fields)
{
    TApplyResult result;
    // Taken as sent and not compared with the length of "errors"; a missing count reads as 0.
    result.ErrorCount = root.value(QStringLiteral("errorCount")).toInt();
    for (const QJsonValue &value : root.value(QStringLiteral("errors")).toArray()) {
        const QJsonObject o = value.toObject();
        result.Errors.append({RowIdFromJson(o.value(QStringLiteral("id"))),
                              UpdateKindFromName(o.value(QStringLiteral("kind")).toString()),
                              o.value(QStringLiteral("message")).toString()});
    }
    for (const QJsonValue &value : root.value(QStringLiteral("applied")).toArray()) {
        const QJsonObject o = value.toObject();
        // Each applied row needs an id, but "values" may be absent, which means the server
        // reported none for it.
        result.Applied.append({RowIdFromJson(o.value(QStringLiteral("id"))),
                               NamedValuesFromJson(fields, o.value(QStringLiteral("values")))});
    }
    return result;
}
