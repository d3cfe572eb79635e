#pragma once

// What the files of TDataSet's members share (DataSet.cpp and one DataSet_*.cpp per section of the
// class: fields, values, opening, view, moving, editing). Not for use outside them.

#include "data/DataSet.h"
#include "data/Record_p.h"

inline bool IsEditing(TDataSetState state)
{
    return state == dsEdit || state == dsInsert;
}

// Makes a row the one the fields read for the life of the object, then puts back the one before.
class TDataSet::ActiveOverride
{
public:
    ActiveOverride(const TDataSet &dataSet, TRecord *record) : m_dataSet(dataSet), m_saved(dataSet.m_override)
    {
        dataSet.m_override = record;
        dataSet.TrackActive();
    }
    ~ActiveOverride()
    {
        m_dataSet.m_override = m_saved;
        m_dataSet.TrackActive();
    }
    ActiveOverride(const ActiveOverride &) = delete;
    ActiveOverride &operator=(const ActiveOverride &) = delete;

private:
    const TDataSet &m_dataSet;
    TRecord *m_saved;
};

template <typename Fn>
void TDataSet::Notify(Fn fn, bool always)
{
    if (m_observers.isEmpty() || (m_disableCount > 0 && !always))
        return;
    const QList<TDataSetObserver *> observers = m_observers;
    for (TDataSetObserver *observer : observers) {
        if (m_observers.contains(observer))
            fn(observer);
    }
}
