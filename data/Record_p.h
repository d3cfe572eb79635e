#pragma once

// The row store shared by TDataSet and TClientDataSet: one record per row, with its slot in the
// data set's columns (TDataColumn, which hold the values of the data fields), the original values
// the change log keeps, and the cached values of the calculated and lookup fields.

#include "data/DataPacket.h"

#include <QVariantList>

#include <memory>

// Its id and slot are in TRecordHead (DataSet.h), which the cursor's inline step reads.
struct TRecord : TRecordHead
{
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
