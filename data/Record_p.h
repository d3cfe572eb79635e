#pragma once

// The row store shared by TDataSet and TClientDataSet: one record per row, with its slot in the
// data set's columns (TDataColumn, which hold the values of the data fields), the original values
// the change log keeps, and the cached values of the calculated and lookup fields.

#include "data/DataPacket.h"

#include <QVariantList>

#include <memory>

struct TRecord
{
    // Unique in its data set for the data set's life; bookmarks and deltas name rows by it.
    quint64 Id = 0;
    // Where the data fields' values are in the data set's columns.
    int Slot = -1;
    // The values as fetched or last applied, kept while the row is modified or deleted.
    QVariantList Original;
    TUpdateStatus Status = usUnmodified;
    // When the row entered the change log (0: it is not in it); deltas keep this order.
    quint64 ChangeSeq = 0;
    // Calculated and lookup field values, valid while CalcValid.
    QVariantList Calc;
    bool CalcValid = false;
};

using TRecordPtr = std::shared_ptr<TRecord>;
