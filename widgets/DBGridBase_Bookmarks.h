#pragma once

#include "data/DataSet.h"

#include <QSet>

class TxDBGridBase;

// The records picked with dgMultiSelect, held by bookmark so that they stay picked while rows come
// and go or change places. A record deleted meanwhile no longer counts.
class TxBookmarkList
{
public:
    explicit TxBookmarkList(TxDBGridBase *grid) : m_grid(grid) {}
    int Count() const;
    bool Find(const TBookmark &bookmark) const { return m_rows.contains(bookmark); }
    void Select(const TBookmark &bookmark, bool on);
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool on);
    void Clear();
    // Deletes every picked record that is still there; the list is empty afterwards.
    void Delete();

private:
    void Repaint();
    TxDBGridBase *m_grid;
    QSet<TBookmark> m_rows;
};
