/*
 * Builds tree nodes from the rows of a self-referencing table and keeps the tree's current node
 * and the data set's current row on the same record. A build copies the rows out of the data set,
 * orders them with PlanTree, which touches no widget, and creates the items from that plan. After
 * that, notifications of the data link select or rename a node, and a change of the current item
 * locates its row. m_syncing is set while the code itself changes the tree, so that selectionMoved
 * does not take the change for the user's.
 */
#include "widgets/Pellix11_dbControls_Tree.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QScopedValueRollback>
#include <QHash>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Tree building
// ---------------------------------------------------------------------------------------------

namespace {

// Why a row that was not placed is left out: its chain of parents ends at a missing key, or
// comes back on a key it passed.
bool chainLoops(const QList<TxTreeRow> &rows, const QHash<int, int> &firstRowOfKey, int row)
{
    // The row's own key is seen from the start, so a row that is its own parent loops at once.
    // With keys 5 (parent 6) and 6 (parent 5), row 5 goes to 6, finds parent 5 there and returns
    // true; a row below them with parent 5 returns true as well.
    QSet<int> seen;
    int key = rows[row].Key;
    int parent = rows[row].Parent;
    seen.insert(key);
    while (parent != 0) {
        if (seen.contains(parent))
            return true;
        const auto found = firstRowOfKey.constFind(parent);
        if (found == firstRowOfKey.constEnd())
            return false;
        seen.insert(parent);
        parent = rows[*found].Parent;
    }
    return false;
}

} // namespace

// For the rows (key 2, parent 1), (1, 0) and (3, 9) the nodes are {1, -1} and {0, 0}, and row 2
// goes to MissingParent because no row has key 9.
TxTreePlan PlanTree(const QList<TxTreeRow> &rows)
{
    QHash<int, QList<int>> childrenOf;
    QHash<int, int> firstRowOfKey;
    for (int i = 0; i < rows.size(); ++i) {
        childrenOf[rows[i].Parent].append(i);
        if (!firstRowOfKey.contains(rows[i].Key))
            firstRowOfKey.insert(rows[i].Key, i);
    }

    TxTreePlan plan;
    QList<bool> placed(rows.size(), false);
    QSet<int> expandedKeys;
    // Depth first, so that a parent's children follow it; a key's children are placed under its
    // first node only, once, which also ends every loop.
    std::function<void(int, int)> place = [&](int parentKey, int parentNode) {
        // Key 0 is expanded first, so a row whose own key is 0 becomes a node but gets no
        // children.
        if (expandedKeys.contains(parentKey))
            return;
        expandedKeys.insert(parentKey);
        for (int row : childrenOf.value(parentKey)) {
            if (placed[row])
                continue;
            placed[row] = true;
            plan.Nodes.append({row, parentNode});
            const int node = int(plan.Nodes.size()) - 1;
            if (firstRowOfKey.value(rows[row].Key) == row)
                place(rows[row].Key, node);
        }
    };
    place(0, -1);

    // A chain that reached 0 would have placed the row above, so a chain that does not loop ends
    // at a missing key.
    for (int i = 0; i < rows.size(); ++i) {
        if (placed[i])
            continue;
        if (chainLoops(rows, firstRowOfKey, i))
            plan.InCycle.append(i);
        else
            plan.MissingParent.append(i);
    }
    return plan;
}

QString TreeNodeText(int key, const QString &name, bool showKey)
{
    return showKey ? QString::number(key) + QStringLiteral(": ") + name : name;
}

// ---------------------------------------------------------------------------------------------
// Tx11dbTreeView
// ---------------------------------------------------------------------------------------------

void Tx11dbTreeDataLink::ActiveChanged()
{
    m_tree->Rebuild();
}

void Tx11dbTreeDataLink::DataSetChanged()
{
    // Changes reported while Rebuild reads rows and adds nodes are ignored; Rebuild selects the
    // current row itself at the end.
    if (!Building)
        m_tree->SelectCurrentRow(true);
}

void Tx11dbTreeDataLink::EditingChanged()
{
    m_tree->RenameCurrentRow();
}

Tx11dbTreeView::Tx11dbTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { RunGuarded([&] { selectionMoved(current); }); });
}

QTreeWidgetItem *Tx11dbTreeView::NodeOf(int key) const
{
    for (QTreeWidgetItemIterator it(const_cast<Tx11dbTreeView *>(this)); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == key)
            return *it;
    }
    return nullptr;
}

bool Tx11dbTreeView::SelectNodeByData(int key)
{
    QTreeWidgetItem *node = NodeOf(key);
    if (!node)
        return false;
    // This emits currentItemChanged when the node was not current, so a call made while m_syncing
    // is false also moves the data set and runs OnChange.
    setCurrentItem(node);
    return true;
}

QString Tx11dbTreeView::nameColumn() const
{
    return BiDiModeOf(this) == bdRightToLeft ? m_link.NodeText_a : m_link.NodeText_e;
}

bool Tx11dbTreeView::hasRows() const
{
    const TDataSet *dataSet = m_link.DataSet();
    return m_link.Active() && dataSet && !dataSet->IsEmpty();
}

int Tx11dbTreeView::currentKey() const
{
    return m_link.DataSet()->FieldByName(m_link.Node_id)->AsInteger();
}

void Tx11dbTreeView::Rebuild()
{
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        clear();
    }
    if (!hasRows())
        return;
    {
        const QScopedValueRollback<bool> building(m_link.Building, true);
        const QList<TxTreeRow> rows = readRows(*m_link.DataSet());
        const TxTreePlan plan = PlanTree(rows);
        logLeftOut(rows, plan);
        addNodes(rows, plan);
    }
    // The view makes a node current by itself when it first gets the focus; the current row's
    // node is made current here, so that this never moves the data set.
    SelectCurrentRow();
}

QList<TxTreeRow> Tx11dbTreeView::readRows(const TDataSet &dataSet) const
{
    const TField *key = dataSet.FieldByName(m_link.Node_id);
    const TField *parent = dataSet.FieldByName(m_link.Parent_id);
    const TField *name = dataSet.FieldByName(nameColumn());
    QList<TxTreeRow> rows;
    for (int row = 0; row < dataSet.RowCount(); ++row)
        dataSet.WithRow(row, [&] { rows.append({key->AsInteger(), parent->AsInteger(), name->AsString()}); });
    return rows;
}

void Tx11dbTreeView::logLeftOut(const QList<TxTreeRow> &rows, const TxTreePlan &plan) const
{
    for (int row : plan.MissingParent)
        WriteLog(QStringLiteral("Tx11dbTreeView %1: row %2 left out, its parent %3 is missing")
                     .arg(objectName())
                     .arg(rows[row].Key)
                     .arg(rows[row].Parent));
    for (int row : plan.InCycle)
        WriteLog(QStringLiteral("Tx11dbTreeView %1: row %2 left out, its parents loop")
                     .arg(objectName())
                     .arg(rows[row].Key));
}

void Tx11dbTreeView::addNodes(const QList<TxTreeRow> &rows, const TxTreePlan &plan)
{
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    QList<QTreeWidgetItem *> nodes;
    // ParentNode can index nodes directly because PlanTree puts a parent before its children. The
    // new items belong to the tree or to their parent item, which deletes them.
    for (const TxTreeNode &planned : plan.Nodes) {
        const TxTreeRow &row = rows[planned.Row];
        auto *node = planned.ParentNode < 0 ? new QTreeWidgetItem(this)
                                            : new QTreeWidgetItem(nodes[planned.ParentNode]);
        node->setText(0, TreeNodeText(row.Key, row.Text, m_showKey));
        node->setData(0, Qt::UserRole, row.Key);
        nodes.append(node);
    }
    expandAll();
}

void Tx11dbTreeView::SelectCurrentRow(bool notify)
{
    if (!hasRows() || m_syncing)
        return;
    const QTreeWidgetItem *before = currentItem();
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        // A current row that was left out of the tree has no node; the selection then stays and
        // OnChange does not run.
        SelectNodeByData(currentKey());
    }
    // m_syncing is released by now, so a handler that selects another node moves the data set as a
    // user would.
    if (notify && currentItem() != before && OnChange)
        OnChange();
}

// Changes the text only: a row given another parent keeps its place in the tree until the next
// Rebuild.
void Tx11dbTreeView::RenameCurrentRow()
{
    if (!hasRows())
        return;
    const int key = currentKey();
    if (QTreeWidgetItem *node = NodeOf(key))
        node->setText(0, TreeNodeText(key, m_link.DataSet()->FieldByName(nameColumn())->AsString(), m_showKey));
}

void Tx11dbTreeView::selectionMoved(QTreeWidgetItem *current)
{
    if (m_syncing || !current)
        return;
    const int key = current->data(0, Qt::UserRole).toInt();
    // With unique keys, a move that comes back through DataSetChanged finds the node already
    // current, so SelectCurrentRow runs no second OnChange.
    if (hasRows() && currentKey() != key)
        m_link.DataSet()->Locate(m_link.Node_id, key);
    if (OnChange)
        OnChange();
}
