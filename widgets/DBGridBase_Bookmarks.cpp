/*
 * Keeps the picked records of a grid as a set of bookmarks, and checks them against the data set
 * only when they are counted or deleted. The grid is asked for its data set on every call, so a
 * changed source is noticed, and picks that alter the set repaint both cells and indicator.
 */
#include "widgets/DBGridBase_Bookmarks.h"

#include "widgets/DBGridBase.h"

#include <QHeaderView>

#include <algorithm>
#include <memory>
#include <utility>

int TxBookmarkList::Count() const
{
    const TDataSet *dataSet = m_grid->DataSet();
    if (!dataSet)
        return 0;
    // Bookmarks of vanished records stay in the set and are skipped here: three picked, one since
    // deleted, gives 2.
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [dataSet](const TBookmark &bookmark) { return dataSet->BookmarkValid(bookmark); }));
}

void TxBookmarkList::Select(const TBookmark &bookmark, bool on)
{
    // A default-constructed bookmark names no record, so it never enters the set.
    if (bookmark == TBookmark())
        return;
    if (on)
        m_rows.insert(bookmark);
    else
        m_rows.remove(bookmark);
    Repaint();
}

void TxBookmarkList::Repaint()
{
    // The picked rows' cells and their marks in the indicator.
    m_grid->viewport()->update();
    m_grid->verticalHeader()->viewport()->update();
}

bool TxBookmarkList::CurrentRowSelected() const
{
    const TDataSet *dataSet = m_grid->DataSet();
    return dataSet && !dataSet->IsEmpty() && Find(dataSet->GetBookmark());
}

void TxBookmarkList::SetCurrentRowSelected(bool on)
{
    const TDataSet *dataSet = m_grid->DataSet();
    if (dataSet && !dataSet->IsEmpty())
        Select(dataSet->GetBookmark(), on);
}

void TxBookmarkList::Clear()
{
    if (m_rows.isEmpty())
        return;
    m_rows.clear();
    Repaint();
}

void TxBookmarkList::Delete()
{
    TDataSet *dataSet = m_grid->DataSet();
    // Emptying the member first leaves the list empty even if a delete throws, and the loop walks
    // a copy nothing else can change.
    const QSet<TBookmark> rows = std::exchange(m_rows, {});
    if (!dataSet)
        return;
    dataSet->DisableControls();
    // The controls come back however the deletes end.
    const std::unique_ptr<TDataSet, void (*)(TDataSet *)> enable(dataSet, [](TDataSet *set) { set->EnableControls(); });
    for (const TBookmark &bookmark : rows) {
        if (!dataSet->BookmarkValid(bookmark))
            continue;
        dataSet->GotoBookmark(bookmark);
        dataSet->Delete();
    }
}
