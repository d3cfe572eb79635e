#pragma once

// Data packets, deltas and apply results: what travels between a client data set and a
// provider, and what a client data set saves to a file. The JSON forms are described in
// docs/data-packets.md. Each has a text form (a file, a test) and an object form, which the wire
// embeds in its messages as it is, so a packet is turned into JSON text once each way.
//
// Values are the variants fields hold (FieldTypeMetaType of the column's type; null is an
// invalid QVariant). Reading JSON checks every value against its column and raises Exception
// "Invalid data packet: ..." for anything that does not fit.

#include "data/FieldDefs.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QVariant>

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind { ukModify, ukInsert, ukDelete };

QString UpdateKindName(TUpdateKind kind);

// The "fields" array of a packet or delta.
QJsonArray FieldDefsToJson(const TFieldDefs &fields);

// A change-log entry of a saved data set: the row (an index into TDataPacket::Rows) and, for a
// modified or deleted row, its values as they were fetched.
struct TPacketChange
{
    int Row = 0;
    TUpdateStatus Status = usModified;
    QVariantList Original;

    bool operator==(const TPacketChange &) const = default;
};

struct TDataPacket
{
    TFieldDefs Fields;
    // One list of values per row, in Fields order. A saved data set also keeps its deleted rows
    // here (with their last values), marked as deleted in Changes.
    QList<QVariantList> Rows;
    // Only in a saved data set: its change log, oldest change first.
    QList<TPacketChange> Changes;

    QByteArray ToJson() const;
    static TDataPacket FromJson(QByteArrayView json);
    QJsonObject ToJsonObject() const;
    static TDataPacket FromJsonObject(const QJsonObject &root);
};

// One value of a delta or apply result: the column (index into the field list) and its value.
struct TDeltaValue
{
    int Field = 0;
    QVariant Value;

    bool operator==(const TDeltaValue &) const = default;
};

struct TDeltaRow
{
    // The client's number for the row; errors and server-assigned values come back with it.
    qint64 RowId = 0;
    TUpdateKind UpdateKind = ukModify;
    // Modify and delete: every column's value as the row was fetched (in field order). Insert:
    // empty.
    QVariantList OldValues;
    // Insert: every column that has a value. Modify: the changed columns and the key columns.
    // Delete: empty.
    QList<TDeltaValue> NewValues;

    // The new value of the column, or nullptr when it was not sent.
    const QVariant *NewValue(int field) const;
    bool operator==(const TDeltaRow &) const = default;
};

// The column a delta names, whatever its spelling: without the blanks around the name and one pair
// of [brackets] or "quotes" around it ("]]" or "\"\"" inside standing for one), in lower case. Two
// names of one column give the same key; a name in `backquotes` is a name of its own (no column's).
QString DeltaColumnKey(const QString &name);

// A delta's JSON names each column once, in the field list and in each row's "old" and "new",
// whatever its spelling (DeltaColumnKey): a field list or a row that names one twice is refused
// whole ("The changes name the field 'x' twice"), and a row's name is read as the field whose key
// it has.
struct TDelta
{
    TFieldDefs Fields;
    // In the order the rows first changed.
    QList<TDeltaRow> Rows;

    QByteArray ToJson() const;
    static TDelta FromJson(const QByteArray &json);
    QJsonObject ToJsonObject() const;
    static TDelta FromJsonObject(const QJsonObject &root);
};

struct TUpdateError
{
    qint64 RowId = 0;
    TUpdateKind UpdateKind = ukModify;
    QString Message;

    bool operator==(const TUpdateError &) const = default;
};

// Values the server gave a row it wrote (an auto-increment key, a default).
struct TAppliedRow
{
    qint64 RowId = 0;
    QList<TDeltaValue> Values;

    bool operator==(const TAppliedRow &) const = default;
};

// The answer to an apply. It is all or nothing: with any error nothing was written and Applied
// is empty; without errors every row was written.
struct TApplyResult
{
    int ErrorCount = 0;
    QList<TUpdateError> Errors;
    QList<TAppliedRow> Applied;

    // The value columns of Applied are read against the delta's fields.
    QByteArray ToJson(const TFieldDefs &fields) const;
    static TApplyResult FromJson(const QByteArray &json, const TFieldDefs &fields);
    QJsonObject ToJsonObject(const TFieldDefs &fields) const;
    static TApplyResult FromJsonObject(const QJsonObject &root, const TFieldDefs &fields);
};
