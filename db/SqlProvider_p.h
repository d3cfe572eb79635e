#pragma once

// What the reader of a named provider (SqlProvider.cpp) and its delta writer
// (SqlProvider_Writer.cpp) share: the layout one run of the SQL found, which the reader builds and
// the writer writes by, and the engine's values as the packet's fields hold them.

#include "db/SqlProvider.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// What one run of the SQL found out about its columns, in packet order.
struct TSqlProvider::Layout
{
    QString Sql;
    // The schema it was read under, and the columns' names and types as the engine reported
    // them: a later run of the same text that reports the same columns has the same layout.
    quint64 Generation = 0;
    QList<std::pair<QString, int>> Reported;
    // The first table as the catalogue spells it; empty when the statement reads none.
    QString Table;
    TFieldDefs Fields;
    // Per field: the first table's column it shows (catalogue spelling), or empty.
    QStringList TableColumns;
    // Per field: the engine gives the column a value of its own on insert that only it knows (it
    // numbers it, or its default is an expression); any other column an insert leaves out gets
    // its KnownDefault, or stays null.
    QList<bool> EngineFills;
    // Per field: the whole number a column's default is written as; invalid for none or another.
    QVariantList KnownDefaults;
    // The insert statements written so far, by the fields they set and then (after a -1) the
    // fields they return: a client saves rows of the same shape again and again.
    mutable QHash<QList<int>, QString> InsertTexts;
};

// A value as the engine returned it, as the field holds it.
QVariant EnginePacketValue(const TFieldDef &def, QVariant raw);
