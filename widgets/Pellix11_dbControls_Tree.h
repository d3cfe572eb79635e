#pragma once

// The data-aware tree view over a self-referencing table (see widgets/Pellix11_dbControls.h).

#include "data/DataSource.h"

#include <QList>
#include <QString>
#include <QTreeWidget>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Tree building
// ---------------------------------------------------------------------------------------------

// A row of a self-referencing table: its key, its parent's key (0: a top-level row) and the text
// of its node.
struct TxTreeRow
{
    int Key = 0;
    int Parent = 0;
    QString Text;
};

// One node to add: the row it shows (an index into the rows) and its parent node (an index into
// the nodes before it; -1 at the top level).
struct TxTreeNode
{
    int Row = 0;
    int ParentNode = -1;

    bool operator==(const TxTreeNode &) const = default;
};

// The nodes in the order to add them, and the rows left out (indexes into the rows): those whose
// chain of parents reaches a key no row has, and those whose chain comes back on itself.
struct TxTreePlan
{
    QList<TxTreeNode> Nodes;
    QList<int> MissingParent;
    QList<int> InCycle;
};

// Every row whose parent is present becomes a node under the first row with that key, whatever
// the order of the rows; parents come before their children and siblings keep the rows' order.
// The children of a key are placed once, so repeated or looping keys never loop.
TxTreePlan PlanTree(const QList<TxTreeRow> &rows);

// The text of a node: "<key>: <name>" with showKey, else the name.
QString TreeNodeText(int key, const QString &name, bool showKey);

// ---------------------------------------------------------------------------------------------
// Tx11dbTreeView
// ---------------------------------------------------------------------------------------------

class Tx11dbTreeView;

// The tree's link: the data set opening (or closing) builds the tree again, a change of the
// current row selects its node, editing starting or ending renames it.
class Tx11dbTreeDataLink : public TDataLink
{
public:
    explicit Tx11dbTreeDataLink(Tx11dbTreeView *tree) : m_tree(tree) {}

    QString Node_id;
    QString Parent_id;
    QString NodeText_a;
    QString NodeText_e;
    bool Building = false;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    Tx11dbTreeView *m_tree;
};

// A tree over a self-referencing table: each row (key Node_id, parent key Parent_id, 0 at the
// top level) is a node with the key as its data (Qt::UserRole) and the text of NodeText_a while
// the tree reads right-to-left, NodeText_e otherwise, after "<key>: " with ShowKey. The tree is
// built when the data set opens (PlanTree: rows whose parent is missing or that loop are left
// out and written to the trace log) and fully expanded; the data set's cursor does not move and
// the node of its current row is selected.
// Selecting a node moves the data set to its row and then runs OnChange; moving the data set
// selects the node of the current row and runs OnChange too when that node was not selected
// (building the tree runs no OnChange).
class Tx11dbTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit Tx11dbTreeView(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &Node_id() const { return m_link.Node_id; }
    void SetNode_id(const QString &name) { m_link.Node_id = name; }
    const QString &Parent_id() const { return m_link.Parent_id; }
    void SetParent_id(const QString &name) { m_link.Parent_id = name; }
    const QString &NodeText_a() const { return m_link.NodeText_a; }
    void SetNodeText_a(const QString &name) { m_link.NodeText_a = name; }
    const QString &NodeText_e() const { return m_link.NodeText_e; }
    void SetNodeText_e(const QString &name) { m_link.NodeText_e = name; }
    bool ShowKey() const { return m_showKey; }
    void SetShowKey(bool on) { m_showKey = on; }

    // Selects the first node whose key is the given one; false when there is none.
    bool SelectNodeByData(int key);
    // The first node with the key; nullptr when there is none.
    QTreeWidgetItem *NodeOf(int key) const;

    // Runs after a selection made by the user has moved the data set, and after a move of the
    // data set has selected another node.
    std::function<void()> OnChange;

private:
    friend class Tx11dbTreeDataLink;

    void Rebuild();
    QList<TxTreeRow> readRows(const TDataSet &dataSet) const;
    void logLeftOut(const QList<TxTreeRow> &rows, const TxTreePlan &plan) const;
    void addNodes(const QList<TxTreeRow> &rows, const TxTreePlan &plan);
    // Selects the current row's node; with notify, a node newly selected so runs OnChange.
    void SelectCurrentRow(bool notify = false);
    void RenameCurrentRow();
    QString nameColumn() const;
    // The data set is open and holds rows.
    bool hasRows() const;
    int currentKey() const;
    void selectionMoved(QTreeWidgetItem *current);

    Tx11dbTreeDataLink m_link{this};
    bool m_showKey = false;
    bool m_syncing = false;
};
