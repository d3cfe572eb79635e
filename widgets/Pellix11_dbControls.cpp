/*
 * Binds text labels, edits, check boxes, buttons and a tree to a data set through data links. For
 * edits and check boxes, OnDataChange shows the field, user input calls Edit and then Modified,
 * and leaving the control calls UpdateRecord, with OnUpdateData carrying the value into the field.
 * The tree works on all rows at once: it reads them, PlanTree puts parents before children, and
 * the items are built from that plan. The flags m_syncing and Building keep the tree's own work
 * from being taken for a user's choice or a move of the data set.
 */
#include "widgets/Pellix11_dbControls.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTreeWidgetItemIterator>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Check box values
// ---------------------------------------------------------------------------------------------

namespace {

QStringList valueEntries(const QString &values)
{
    // Empty parts are kept, so even an empty list gives one entry and the first() call in
    // DbCheckBoxValue has something to return.
    return values.split(QLatin1Char(';'));
}

bool matchesEntry(const QString &text, const QString &values)
{
    // An empty entry (a list ending in ";", or ";;") stands for no value: an empty field matches
    // none.
    const QStringList entries = values.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
}

} // namespace

bool DbCheckBoxChecked(const TField *field, const QString &valueChecked, const QString &)
{
    if (!field)
        return false;
    // A null Boolean shows unchecked; the value is read only after the null test.
    if (field->DataType() == ftBoolean)
        return !field->IsNull() && field->AsBoolean();
    // A text in neither list, and one in the unchecked list, both show unchecked.
    return matchesEntry(field->Text(), valueChecked);
}

// Writing uses the first entry of a list, while reading accepts each non-empty one: with "Y;Yes"
// as the checked list, a field holding "yes" shows checked, but checking the box writes "Y".
QVariant DbCheckBoxValue(bool booleanField, bool checked, const QString &valueChecked, const QString &valueUnchecked)
{
    if (booleanField)
        return checked;
    return valueEntries(checked ? valueChecked : valueUnchecked).first();
}

// ---------------------------------------------------------------------------------------------
// Tree building
// ---------------------------------------------------------------------------------------------

namespace {

// Why a row that was not placed is left out: its chain of parents ends at a missing key, or
// comes back on a key it passed.
bool chainLoops(const QList<TxTreeRow> &rows, const QHash<int, int> &firstRowOfKey, int row)
{
    // Follows the parent keys upward. For rows 5 (parent 7) and 7 (parent 5), starting at 5: 7 is
    // new, its parent 5 is already in the set, so the result is true. With 5 under a missing 9 the
    // lookup fails and the result is false. The row's own key goes in first, so a row that is its
    // own parent counts as a loop.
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

// Parent 0 marks a root. For the rows (key 2, parent 1), (key 1, parent 0), (key 3, parent 9), key
// 1 becomes node 0, key 2 becomes node 1 under it, and the row with key 3 goes to MissingParent.
// Input order matters only among siblings and among rows that repeat a key.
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
        if (expandedKeys.contains(parentKey))
            return;
        // Key 0 is marked as well, so a row whose own key is 0 does not open the roots a second
        // time.
        expandedKeys.insert(parentKey);
        for (int row : childrenOf.value(parentKey)) {
            if (placed[row])
                continue;
            placed[row] = true;
            plan.Nodes.append({row, parentNode});
            const int node = int(plan.Nodes.size()) - 1;
            // First means first in row order, not in placing order: a later row that repeats a key
            // stays a leaf even if it is placed earlier.
            if (firstRowOfKey.value(rows[row].Key) == row)
                place(rows[row].Key, node);
        }
    };
    place(0, -1);

    // What the walk from key 0 did not reach is sorted by cause. A row hanging below a loop counts
    // as InCycle although it is not part of the loop itself.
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

// Key 12 with the name "Cash" gives "12: Cash" when keys are shown, else "Cash".
QString TreeNodeText(int key, const QString &name, bool showKey)
{
    return showKey ? QString::number(key) + QStringLiteral(": ") + name : name;
}

// ---------------------------------------------------------------------------------------------
// Tx11dbText
// ---------------------------------------------------------------------------------------------

Tx11dbText::Tx11dbText(QWidget *parent) : Tx11CustomLabel(parent)
{
    SetAutoSize(false);
    SetShowAccelChar(false);
    m_link.OnDataChange = [this](TFieldDataLink &link) {
        ShowCaption(link.Field() ? link.Field()->DisplayText() : QString());
    };
}

void Tx11dbText::SetDataField_a(const QString &name)
{
    m_dataField_a = name;
    // The name is stored in either case but reaches the link only when it belongs to the current
    // order; otherwise it waits for followReadingOrder.
    if (BiDiModeOf(this) == bdRightToLeft)
        m_link.SetFieldName(name);
}

void Tx11dbText::SetDataField_e(const QString &name)
{
    m_dataField_e = name;
    // The two mixed reading orders count as English here, as they do in followReadingOrder.
    if (BiDiModeOf(this) != bdRightToLeft)
        m_link.SetFieldName(name);
}

void Tx11dbText::BiDiModeChanged(TBiDiMode mode)
{
    Tx11CustomLabel::BiDiModeChanged(mode);
    followReadingOrder();
}

void Tx11dbText::followReadingOrder()
{
    const QString &name = BiDiModeOf(this) == bdRightToLeft ? m_dataField_a : m_dataField_e;
    // A blank name leaves the link as it is, so a control given a field for one language only
    // keeps showing that field in the other.
    if (!IsBlank(name))
        m_link.SetFieldName(name);
}

// ---------------------------------------------------------------------------------------------
// The caption of a control
// ---------------------------------------------------------------------------------------------

namespace {

// Reduces a label to the bare words for use in a message: "&Name :" loses the ampersand, then the
// colon, then the space before it, and gives "Name". The loop also removes repeated colons. A
// widget that is no label gives an empty text.
QString ShownCaption(const QWidget *label)
{
    QString text;
    if (const auto *own = qobject_cast<const Tx11CustomLabel *>(label))
        text = own->Caption();
    else if (const auto *plain = qobject_cast<const QLabel *>(label))
        text = plain->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text = text.chopped(1).trimmed();
    return text;
}

bool IsLabel(const QWidget *widget)
{
    return qobject_cast<const Tx11CustomLabel *>(widget) || qobject_cast<const QLabel *>(widget);
}

// The label nearest before the widget in its row of a grid layout.
QString GridRowCaption(const QGridLayout &grid, const QWidget *widget)
{
    // A widget that is not placed directly in this grid has index -1 and gets no caption here.
    const int at = grid.indexOf(widget);
    if (at < 0)
        return QString();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid.getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    // Grid columns are logical and Qt mirrors them only on screen, so the preceding column is the
    // right one in both reading directions.
    for (int before = column - 1; before >= 0; --before) {
        QLayoutItem *item = grid.itemAtPosition(row, before);
        // An empty cell gives a null item, and a spacer or nested layout a null widget;
        // qobject_cast turns null into null, so both are passed over.
        if (item && IsLabel(item->widget()))
            return ShownCaption(item->widget());
    }
    return QString();
}

QString LayoutCaption(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return QString();
    if (const auto *grid = qobject_cast<const QGridLayout *>(parent->layout()))
        return GridRowCaption(*grid, widget);
    if (const auto *form = qobject_cast<const QFormLayout *>(parent->layout())) {
        // labelForField takes a non-const pointer although it only looks the widget up, hence the
        // cast.
        if (QWidget *label = form->labelForField(const_cast<QWidget *>(widget)))
            return ShownCaption(label);
    }
    return QString();
}

} // namespace

// Goes from the explicit ties to the weaker one: a label whose FocusControl is the control, then a
// QLabel buddy, then the position in a layout. The first tied label decides, even if its text is
// empty; only the layout search goes on past empty captions.
QString FieldCaptionOf(const QWidget *control)
{
    if (!control)
        return QString();
    const QWidget *window = control->window();
    for (const Tx11CustomLabel *label : window->findChildren<const Tx11CustomLabel *>()) {
        if (label->FocusControl() == control)
            return ShownCaption(label);
    }
    for (const QLabel *label : window->findChildren<const QLabel *>()) {
        if (label->buddy() == control)
            return ShownCaption(label);
    }
    // The control, or the cell that holds it with its unit or button, beside its label.
    for (const QWidget *placed = control; placed && placed != window; placed = placed->parentWidget()) {
        // An edit that shares a small container with a button finds no label in there; the next
        // round looks for the container itself in the outer layout, where the label stands. The
        // window ends the climb.
        const QString caption = LayoutCaption(placed);
        if (!caption.isEmpty())
            return caption;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Tx11dbEdit
// ---------------------------------------------------------------------------------------------

Tx11dbEdit::Tx11dbEdit(QWidget *parent) : Tx11CustomEdit(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink &) { showField(); };
    m_link.OnUpdateData = [this](TFieldDataLink &link) {
        try {
            link.Field()->SetText(text());
        } catch (const EFieldTooLong &tooLong) {
            // The caption search goes through the labels of the whole window, so it runs only when
            // the text was too long. The error is thrown again to reach whoever asked for the
            // update.
            throw tooLong.WithCaption(FieldCaptionOf(this));
        }
    };
    // textEdited is emitted for the user's typing but not for setText, so showing a field never
    // starts an edit.
    connect(this, &QLineEdit::textEdited, this, [this] { RunGuarded([this] { edited(); }); });
}

bool Tx11dbEdit::AcceptsChar(const QString &text, QChar c) const
{
    const TField *field = m_link.Field();
    // Control characters, such as Backspace or Enter, have to pass whatever the field's type is,
    // and so does everything when no field is bound.
    if (!field || c.isNull() || c.category() == QChar::Other_Control)
        return true;
    // A field that reads its own text judges what is typed (a date integer shown and typed as
    // "16/12/2026").
    if (field->OnSetText)
        return true;
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
        // The test looks at the character alone and not at the text so far, so a sign passes at
        // any position. isDigit is true for Arabic-Indic digits too.
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    case ftFloat:
    case ftCurrency:
        // The list holds a point and no comma, whatever the locale's decimal separator is.
        return c.isDigit() || QStringLiteral("+-.eE").contains(c);
    default:
        return true;
    }
}

void Tx11dbEdit::showField()
{
    const TField *field = m_link.Field();
    // While editing, the edit holds the field's plain Text, because OnUpdateData hands the content
    // back to SetText; otherwise it shows the DisplayText. Without a field it is cleared.
    setText(field ? (m_link.Editing() ? field->Text() : field->DisplayText()) : QString());
}

void Tx11dbEdit::edited()
{
    // Bound to no data source, the edit is a plain one: what is typed stays.
    if (!m_link.DataSource())
        return;
    if (!m_link.Editing()) {
        // Putting an empty data set into edit inserts a row and shows it: keep what was typed.
        const QString typed = text();
        const int cursor = cursorPosition();
        // When editing is refused, the link is reset instead of marked modified, and the typed
        // text is not put back.
        if (!m_link.Edit()) {
            m_link.Reset();
            return;
        }
        // setText moves the cursor to the end, so the saved position is restored after it;
        // otherwise typing in the middle of a text would jump at the first character.
        setText(typed);
        setCursorPosition(cursor);
    }
    // Runs after each change by the user, also when editing was already on; the value itself is
    // written when the edit is left.
    m_link.Modified();
}

void Tx11dbEdit::DoExit()
{
    try {
        m_link.UpdateRecord();
    } catch (const Exception &error) {
        ReportExitError(error.message(), error.message());
        // Returning here skips OnExit, so its handler does not run on a value that the field
        // refused.
        return;
    }
    if (OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------------------------------------
// Tx11dbEditButton
// ---------------------------------------------------------------------------------------------

Tx11dbEditButton::Tx11dbEditButton(QWidget *parent) : Tx11dbEdit(parent), TxEditButton(this)
{}

void Tx11dbEditButton::resizeEvent(QResizeEvent *event)
{
    Tx11dbEdit::resizeEvent(event);
    // The base class handles the event first, so the button is placed after the edit's own layout
    // work.
    placeButton();
}

void Tx11dbEditButton::changeEvent(QEvent *event)
{
    Tx11dbEdit::changeEvent(event);
    // A new direction or style can arrive without a resize, so resizeEvent alone would leave the
    // button where it was.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        placeButton();
}

// ---------------------------------------------------------------------------------------------
// Tx11dbCheckBox
// ---------------------------------------------------------------------------------------------

Tx11dbCheckBox::Tx11dbCheckBox(QWidget *parent) : Tx11CheckBox(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink &) { showField(); };
    m_link.OnUpdateData = [this](TFieldDataLink &link) {
        TField *field = link.Field();
        // A Boolean field receives a bool, other fields the first text of the list that matches
        // the box.
        field->SetAsVariant(
            DbCheckBoxValue(field->DataType() == ftBoolean, isChecked(), m_valueChecked, m_valueUnchecked));
    };
}

void Tx11dbCheckBox::SetValueChecked(const QString &values)
{
    m_valueChecked = values;
    // The field's text may match the new list where it did not match the old one, so the box is
    // brought up to date at once.
    showField();
}

void Tx11dbCheckBox::SetValueUnchecked(const QString &values)
{
    m_valueUnchecked = values;
    showField();
}

void Tx11dbCheckBox::showField()
{
    SetChecked(DbCheckBoxChecked(m_link.Field(), m_valueChecked, m_valueUnchecked));
}

// Qt calls this on a click to change the state, so returning early leaves the box as it was. Edit
// has to come before the toggle: it may show the field again, and showField would overwrite a
// state already changed.
void Tx11dbCheckBox::nextCheckState()
{
    bool editing = false;
    // If Edit throws, RunGuarded deals with the error and editing stays false, so the click has no
    // effect.
    RunGuarded([&] { editing = m_link.Edit(); });
    if (!editing)
        return;
    Tx11CheckBox::nextCheckState();
    m_link.Modified();
}

void Tx11dbCheckBox::focusOutEvent(QFocusEvent *event)
{
    Tx11CheckBox::focusOutEvent(event);
    // Going to another window or opening a pop-up is not leaving the control, so nothing is
    // written yet.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        m_link.UpdateRecord();
    } catch (const Exception &error) {
        // The focus is taken back before the error is shown, which keeps the user at the value
        // that was refused.
        setFocus(Qt::OtherFocusReason);
        ShowError(error.message(), this);
    }
}

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

Tx11dbSpeedButton::Tx11dbSpeedButton(QWidget *parent) : Tx11SpeedButton(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] { ActionStep(); });
}

Tx11dbIconButton::Tx11dbIconButton(QWidget *parent)
    : Tx11IconButton(parent),
      TxDataActionButton(this, Options{false, true})
{
    ::OnClick(this, [this] { ActionStep(); });
}

Tx11dbBitBtn::Tx11dbBitBtn(QWidget *parent) : Tx11BitBtn(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] {
        // Unlike the two buttons above, this one uses the result: a false from ActionStep calls
        // AbortClick.
        if (!ActionStep())
            AbortClick();
    });
}

// ---------------------------------------------------------------------------------------------
// Tx11dbTreeView
// ---------------------------------------------------------------------------------------------

void Tx11dbTreeDataLink::ActiveChanged()
{
    // Of the link's three events only this one builds the nodes anew; the others move the
    // selection or change one text.
    m_tree->Rebuild();
}

void Tx11dbTreeDataLink::DataSetChanged()
{
    // Building is set while Rebuild reads the rows and adds the nodes. Events raised meanwhile are
    // ignored, since the node to select may not exist yet.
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
    // Walks the whole tree from the top, so the cost grows with the number of nodes, and of
    // several nodes with the same key the topmost is returned. The iterator wants a non-const
    // tree, hence the cast.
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
    // Unless m_syncing is set, changing the current item runs selectionMoved, so a call from
    // outside can move the data set as well.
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

// Call only after hasRows has returned true: the data set is used without a null test and its
// current row is read.
int Tx11dbTreeView::currentKey() const
{
    return m_link.DataSet()->FieldByName(m_link.Node_id)->AsInteger();
}

void Tx11dbTreeView::Rebuild()
{
    {
        // Clearing may change the current item, which must not count as a choice by the user. The
        // flag is released again with the scope, because SelectCurrentRow does nothing while it is
        // set.
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        clear();
    }
    if (!hasRows())
        return;
    {
        // The rollback object resets the flag even if reading a field throws; otherwise the tree
        // would stop following the data set.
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
    // The fields are looked up once, and inside WithRow they give the values of the row being
    // visited.
    const TField *key = dataSet.FieldByName(m_link.Node_id);
    const TField *parent = dataSet.FieldByName(m_link.Parent_id);
    const TField *name = dataSet.FieldByName(nameColumn());
    QList<TxTreeRow> rows;
    for (int row = 0; row < dataSet.RowCount(); ++row)
        dataSet.WithRow(row, [&] { rows.append({key->AsInteger(), parent->AsInteger(), name->AsString()}); });
    return rows;
}

// A row left out has no node, so when the data set moves to it the previous node stays current;
// the log says why.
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
    // Runs parallel to plan.Nodes. A parent stands before its children there, so
    // nodes[planned.ParentNode] exists by the time a child needs it.
    QList<QTreeWidgetItem *> nodes;
    for (const TxTreeNode &planned : plan.Nodes) {
        const TxTreeRow &row = rows[planned.Row];
        auto *node = planned.ParentNode < 0 ? new QTreeWidgetItem(this)
                                            : new QTreeWidgetItem(nodes[planned.ParentNode]);
        node->setText(0, TreeNodeText(row.Key, row.Text, m_showKey));
        // The key is stored apart from the text, which may not show it; NodeOf and selectionMoved
        // read it from here.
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
        // With m_syncing set, selectionMoved stays silent, so OnChange is left to the test below.
        // If no node has the key, the current item stays the same and OnChange is not raised.
        SelectNodeByData(currentKey());
    }
    if (notify && currentItem() != before && OnChange)
        OnChange();
}

void Tx11dbTreeView::RenameCurrentRow()
{
    if (!hasRows())
        return;
    const int key = currentKey();
    // Only the text changes. A row whose key has no node is passed over, and a changed parent does
    // not move the node until the next Rebuild.
    if (QTreeWidgetItem *node = NodeOf(key))
        node->setText(0, TreeNodeText(key, m_link.DataSet()->FieldByName(nameColumn())->AsString(), m_showKey));
}

void Tx11dbTreeView::selectionMoved(QTreeWidgetItem *current)
{
    if (m_syncing || !current)
        return;
    const int key = current->data(0, Qt::UserRole).toInt();
    // The comparison spares a Locate when the data set is already on the row. After a move,
    // SelectCurrentRow finds this node already current and does not raise OnChange, so with unique
    // keys the handler runs once, from below.
    if (hasRows() && currentKey() != key)
        m_link.DataSet()->Locate(m_link.Node_id, key);
    if (OnChange)
        OnChange();
}
