#pragma once

// The common read of a data field, inline for the field reads: the column of the field at the
// active row's slot (a walk reads every field of every row through here).

#include "data/DataColumn_p.h"
#include "data/DataSet.h"
#include "data/Record_p.h"

inline const void *TDataSet::FieldData(const TField &field, QMetaType type) const
{
    if (field.m_kind != fkData || field.m_slot < 0)
        return nullptr;
    const TRecord *record = ActiveRecord();
    return record ? m_columns[size_t(field.m_slot)].Data(record->Slot, type) : nullptr;
}
