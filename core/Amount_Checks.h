#pragma once

// The amounts no row may hold below 0 (a unit's rent price, an estate's requested amount, the
// cost of a lease's service, damage or maintenance), with the captions the screens show them
// under: the screens refuse such a value before they save, and the server on every path that
// writes one (a provider's apply checks the value; client text never sets these columns). The
// lease's rent and insurance have checks of their own (core/Lease_Checks).

#include <QList>
#include "core/Server_Texts.h"

#include <QString>
#include <QStringList>

struct TNonNegativeAmount
{
    const char *table;
    const char *column;
    TSvrText caption; // the column's caption, in the server's texts
};

const QList<TNonNegativeAmount> &NonNegativeAmounts();

// The table's columns of NonNegativeAmounts, in lower case (letter case and one pair of
// brackets of the table's name ignored); empty for a table without one.
QStringList NonNegativeAmountColumns(const QString &table);

// The entry of the table's column, or nullptr.
const TNonNegativeAmount *NonNegativeAmountOf(const QString &table, const QString &column);

// "'<caption>' cannot be negative." in the language of the reading order.
QString NegativeAmountText(const TNonNegativeAmount &amount);
