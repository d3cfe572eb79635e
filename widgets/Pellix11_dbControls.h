#pragma once

// The data-aware bilingual controls of the detail screens: a label showing the Arabic or the
// English column by its reading order, an entry edit and an edit with a "..." button bound to a
// field, a check box bound to a Boolean or a text field, the library's three data-action
// buttons, and a tree view over a self-referencing table.
//
// Each control holds its own link to its data source (data/DataSource.h): the source or the
// control going away unlinks them. An edit writes its text into its field when it is left and,
// at the latest, when the record is posted, so a Save button never posts without the text just
// typed.

#include "data/DataSource.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Label.h"

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QVariant>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Check box values
// ---------------------------------------------------------------------------------------------

// The state a data-aware check box shows for the field: unchecked without a field; a Boolean
// field's value; otherwise checked when the field's text equals (ignoring case) one of the
// ";"-separated entries of valueChecked, and unchecked in every other case.
bool DbCheckBoxChecked(const TField *field, const QString &valueChecked, const QString &valueUnchecked);

// The value a data-aware check box writes: the checked state into a Boolean field, else the
// first ";"-separated entry of valueChecked or valueUnchecked as text.
QVariant DbCheckBoxValue(bool booleanField, bool checked, const QString &valueChecked, const QString &valueUnchecked);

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
// Tx11dbText
// ---------------------------------------------------------------------------------------------

// A label showing the display text of a field: DataField_a while it reads right-to-left,
// DataField_e otherwise (a blank name keeps the column shown). Without a field it shows nothing.
class Tx11dbText : public Tx11CustomLabel
{
    Q_OBJECT

public:
    explicit Tx11dbText(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField_a() const { return m_dataField_a; }
    void SetDataField_a(const QString &name);
    const QString &DataField_e() const { return m_dataField_e; }
    void SetDataField_e(const QString &name);
    TField *Field() const { return m_link.Field(); }

    void BiDiModeChanged(TBiDiMode mode) override;

private:
    void followReadingOrder();

    TFieldDataLink m_link;
    QString m_dataField_a;
    QString m_dataField_e;
};

// ---------------------------------------------------------------------------------------------
// Tx11dbEdit, Tx11dbEditButton
// ---------------------------------------------------------------------------------------------

// The caption a user reads for the control, as shown now: the label whose focus control or
// buddy it is, else the label before it in its row of a grid layout (or its form layout label),
// looked for around the control and around the cells that hold it; empty when there is none.
QString FieldCaptionOf(const QWidget *control);

// An entry edit bound to a field (fixed widths, colours and Up, Down and Enter as Tx11Edit).
// Typing puts the data set into edit (through the source's AutoEdit); a field that cannot be
// modified keeps its text. Number fields take only the characters of a number. Leaving the edit
// writes its text into the field; a text the field refuses shows the field's message and gives
// the edit the focus back; a text too long for the field keeps its text in the edit and names
// it by its caption (FieldCaptionOf). Without a data source it keeps what is typed, as a plain edit.
class Tx11dbEdit : public Tx11CustomEdit
{
    Q_OBJECT

public:
    explicit Tx11dbEdit(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }

protected:
    bool AcceptsChar(const QString &text, QChar c) const override;
    void DoExit() override;

private:
    void showField();
    void edited();

    TFieldDataLink m_link;
};

// A bound edit with the "..." button (TxEditButton).
class Tx11dbEditButton : public Tx11dbEdit, public TxEditButton
{
    Q_OBJECT

public:
    explicit Tx11dbEditButton(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// ---------------------------------------------------------------------------------------------
// Tx11dbCheckBox
// ---------------------------------------------------------------------------------------------

// A check box bound to a field (DbCheckBoxChecked, DbCheckBoxValue). A click toggles it only
// when the data set can be put into edit. Leaving it writes the record's value; when that fails
// the message is shown and the box keeps the focus.
class Tx11dbCheckBox : public Tx11CheckBox
{
    Q_OBJECT

public:
    explicit Tx11dbCheckBox(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    bool Readonly() const { return m_link.ReadOnly(); }
    void SetReadonly(bool on) { m_link.SetReadOnly(on); }
    // Both show the field again when set.
    const QString &ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString &values);
    const QString &ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString &values);

protected:
    void nextCheckState() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();

    TFieldDataLink m_link;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
};

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

// The library's data buttons share the skinned buttons' protocol, actions and link.
using Tx11dbButtonDataLink = TdsdbButtonDataLinkMod;

// Moves the focus off the editor before acting; a failed Cancel is ignored.
class Tx11dbSpeedButton : public Tx11SpeedButton, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbSpeedButton(QWidget *parent = nullptr);
};

// Acts without moving the focus first; a failed Cancel is shown like any failure.
class Tx11dbIconButton : public Tx11IconButton, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbIconButton(QWidget *parent = nullptr);
};

// Moves the focus off the editor before acting; a failed Cancel is ignored. A failed action
// keeps its dialog open.
class Tx11dbBitBtn : public Tx11BitBtn, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbBitBtn(QWidget *parent = nullptr);
};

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
