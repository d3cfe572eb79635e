/*
 * Shows the records of a data set in a table view and turns keys, wheel and mouse into moves,
 * edits and deletions on it. The grid's columns give the model its field names, so column i of the
 * grid is column i of the model, and each rebinding or model reset sizes the sections again. The
 * view's current cell and the data set's current record are tied by a sync object made with each
 * model. Opening an editor by a click is spread over the press, edit and timer handlers, which
 * share the pending cell and the double-click flag.
 */
#include "widgets/DBGridBase.h"

#include "widgets/DBGridBase_Delegate.h"
#include "widgets/DBGridBase_Header.h"
#include "widgets/DBGridBase_Indicator.h"

#include "core/Exception.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

// The grid starts with a model on a null source, so m_model is set from here on and the other
// methods use it unchecked. Headers and model must be in place before SetOptions, which shows,
// hides and configures them.
TxDBGridBase::TxDBGridBase(QWidget *parent)
    : QTableView(parent),
      m_titleFont(font()),
      m_titleFontColor(palette().color(QPalette::ButtonText)),
      m_fixedColor(palette().color(QPalette::Button))
{
    setHorizontalHeader(new TxGridHeader(this));
    setVerticalHeader(new TxGridIndicator(this));
    setItemDelegate(new TxGridDelegate(this));
    UseModel(new TDataSetModel(static_cast<TDataSource *>(nullptr), this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    SetOptions(m_options);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        if (RaisesTitleClick() && OnTitleClick)
            OnTitleClick(*this, logical);
    });
    // A width the user drags is stored in the column and marked as given, which ends the measuring
    // of its values. Sizes set by SetColumnWidths come while m_binding is true and are passed
    // over, and so is the size 0 a section gets when it is hidden.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_binding)
            return;
        if (TxGridColumn *column = Column(logical); column && size > 0) {
            column->m_width = size;
            column->m_widthGiven = true;
        }
    });
}

// The columns are members and are destroyed before the base class deletes the model, so a reset
// that still reached SetColumnWidths would work on columns already gone.
TxDBGridBase::~TxDBGridBase()
{
    // The model goes with the grid's children and tells its last reset then.
    disconnect(m_model, nullptr, this, nullptr);
}

// Changes the source by replacing the whole model; the field names are carried over so that the
// columns stay bound. They are set before UseModel connects the signals, hence the explicit
// SetColumnWidths at the end.
void TxDBGridBase::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    m_source = source;
    TDataSetModel *old = m_model;
    disconnect(old, nullptr, this, nullptr);
    auto *model = new TDataSetModel(source, this);
    model->SetFieldNames(old->FieldNames());
    UseModel(model);
    // Deleted only now: until UseModel has run, the view and its selection model still point to
    // the old one.
    delete old;
    SetColumnWidths();
    Q_EMIT ColumnsChanged();
}

void TxDBGridBase::UseModel(TDataSetModel *model)
{
    m_model = model;
    // setModel gives the view a new selection model but does not delete the one before, so it is
    // kept here and freed afterwards. The cursor sync has to follow setModel, since it is tied to
    // the new selection model.
    QItemSelectionModel *oldSelection = selectionModel();
    setModel(model);
    delete oldSelection;
    new TDataSetCursorSync(model, selectionModel());
    connect(model, &QAbstractItemModel::modelReset, this, &TxDBGridBase::SetColumnWidths);
    // Once more after the code that opened the data set has set how its fields show (a date
    // field's shown form comes after the open), so that the values are measured as shown.
    connect(model, &QAbstractItemModel::modelReset, this, &TxDBGridBase::SetColumnWidths, Qt::QueuedConnection);
    // Picks do not outlive a reset, so a later deletion can't act on records picked in the earlier
    // contents.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_selectedRows.Clear(); });
    // The indicator marks the current row by the data set's state ("*" inserting, "I" editing, the
    // arrow browsing): a move or a change of state paints it again (an inserted row kept its "*"
    // after its save).
    connect(model, &TDataSetModel::CursorRowChanged, this, [this] { verticalHeader()->viewport()->update(); });
}

// Finds the record number's part of an indicator section, or an empty rectangle when no number is
// shown. With a section from x 0 to 39 and a number width of 25, left is 39 + 1 - 25 = 15, so the
// number takes 15 to 39; right-to-left it takes 0 to 24.
QRect TxDBGridBase::RecordNumberRect(const QRect &section) const
{
    const int width = RecordNumberWidth();
    if (width <= 0)
        return QRect();
    // On the data's side of the indicator: its right part, mirrored in a right-to-left grid.
    const int left = isRightToLeft() ? section.left() : section.right() + 1 - width;
    return QRect(left, section.top(), width, section.height());
}

// The grid owns the column. It is held by pointer, so the address returned stays good when the
// list grows. ColumnCreated runs before the binding, so what it sets on the column already counts
// there.
TxGridColumn *TxDBGridBase::AddColumn()
{
    m_columns.push_back(std::make_unique<TxGridColumn>(this));
    TxGridColumn *column = m_columns.back().get();
    ColumnCreated(*column);
    BindColumns();
    return column;
}

TxGridColumn *TxDBGridBase::AddColumn(const QString &field, const QString &titleArabic, const QString &titleEnglish)
{
    TxGridColumn *column = AddColumn();
    column->SetFieldName_a(field);
    column->SetFieldName_e(field);
    column->SetTitleCaption_a(titleArabic);
    column->SetTitleCaption_e(titleEnglish);
    return column;
}

// Gives null for an index out of range, among them the -1 that SelectedIndex returns when no cell
// is current, so callers test the result.
TxGridColumn *TxDBGridBase::Column(int index) const
{
    return index >= 0 && index < ColumnCount() ? m_columns[size_t(index)].get() : nullptr;
}

int TxDBGridBase::ColumnOf(const TxGridColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column)
            return int(i);
    }
    return -1;
}

void TxDBGridBase::SetOptions(TxDBGridOptions options)
{
    m_options = options;
    horizontalHeader()->setVisible(HasOption(dgTitles));
    // The indicator also carries the record numbers, so it stays visible for them without
    // dgIndicator.
    verticalHeader()->setVisible(HasOption(dgIndicator) || RecordNumberWidth() > 0);
    // Qt has one switch for the lines in both directions, so either option turns it on.
    setShowGrid(HasOption(dgColLines) || HasOption(dgRowLines));
    setSelectionBehavior(HasOption(dgRowSelect) ? SelectRows : SelectItems);
    horizontalHeader()->setSectionResizeMode(HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(HasOption(dgTabs));
    // The edit triggers depend on dgEditing too, so they are worked out again from the new
    // options.
    SetReadOnly(m_readOnly);
}

void TxDBGridBase::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Editing needs both a grid that is not read-only and dgEditing; with either missing no user
    // action opens an editor.
    setEditTriggers(readOnly || !HasOption(dgEditing)
                        ? NoEditTriggers
                        : EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked));
}

int TxDBGridBase::SelectedIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

void TxDBGridBase::SetSelectedIndex(int index)
{
    MoveToColumn(index);
}

// Moves within the current record: the row comes from the data set's cursor, not from the view's
// current cell. Without a current record, or with a column out of range, nothing moves.
void TxDBGridBase::MoveToColumn(int index)
{
    const int row = m_model->CursorRow();
    if (row < 0 || index < 0 || index >= m_model->columnCount())
        return;
    RunGuarded([&] { setCurrentIndex(m_model->index(row, index)); });
}

TField *TxDBGridBase::SelectedField() const
{
    return m_model->Field(SelectedIndex());
}

int TxDBGridBase::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TxDBGridBase::SetTitleFont(const QFont &font)
{
    m_titleFont = font;
    horizontalHeader()->viewport()->update();
}

void TxDBGridBase::SetTitleFontColor(const QColor &color)
{
    m_titleFontColor = color;
    horizontalHeader()->viewport()->update();
}

void TxDBGridBase::SetFixedColor(const QColor &color)
{
    m_fixedColor = color;
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

// Without a level delimiter the title is as high as one row. With one, the captions of all columns
// go into the level count, because the header has a single height for all of them.
int TxDBGridBase::TitleHeight() const
{
    const QChar delimiter = LevelDelimiter();
    if (delimiter.isNull())
        return DefaultRowHeight();
    QStringList captions;
    for (const auto &column : m_columns)
        captions.append(TitleText(*column));
    return TitleRowHeight(DefaultRowHeight(), TitleLevels(captions, delimiter));
}

QColor TxDBGridBase::DefaultColumnColor(int) const
{
    return palette().color(QPalette::Base);
}

QColor TxDBGridBase::DefaultTitleColor(int) const
{
    return m_fixedColor;
}

QColor TxDBGridBase::CellColor(const TxGridColumn &column, int) const
{
    return column.Color();
}

bool TxDBGridBase::AcceptTotal(TxGridColumn &)
{
    return false;
}

void TxDBGridBase::BiDiModeChanged(TBiDiMode)
{
    if (FollowsReadingOrder())
        ApplyLanguage();
}

void TxDBGridBase::ApplyLanguage()
{
    for (const auto &column : m_columns) {
        column->ApplyColumnLanguage();
        column->ApplyTitleLanguage();
    }
}

void TxDBGridBase::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiMode());
}

void TxDBGridBase::ColumnsLayoutChanged()
{
    BindColumns();
    Q_EMIT ColumnsChanged();
}

// Passes the columns' field names to the model in column order, which keeps the two indexes equal.
// A grid without columns leaves the model's field names alone.
void TxDBGridBase::BindColumns()
{
    if (m_columns.empty())
        return;
    QStringList names;
    for (const auto &column : m_columns)
        names.append(column->FieldName());
    m_model->SetFieldNames(names);
    SetColumnWidths();
}

namespace {
// The rows a column given no width is measured over: more than a window shows at first.
constexpr int kRowsMeasured = 100;
} // namespace

int TxDBGridBase::ShownColumnWidth(const TxGridColumn &column) const
{
    QString title = TitleText(column);
    // In a title of several levels only the last one belongs to this column alone, so the levels
    // above do not widen it.
    if (!LevelDelimiter().isNull())
        title = title.section(LevelDelimiter(), -1);
    const QFontMetrics metrics(column.Title().Font);
    int needed = 0;
    // Each line as the header draws it, blanks included (a title ending in a blank is cut by
    // the blank's width otherwise).
    for (const QString &line : title.split(u'\n'))
        needed = std::max(needed, metrics.horizontalAdvance(line));
    // The title's margins (3 pixels each side) and the line between titles.
    const int width = needed > 0 ? std::max(column.Width(), needed + 8) : column.Width();
    if (column.m_widthGiven || column.AutoSize() || column.BoolAsCheckbox())
        return width;
    // The values of the rows a window shows at first, as the grid's cells lay them out (their
    // font and the style's margins), and the line between cells.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int modelColumn = column.Index();
    int widest = 0;
    // The cap keeps a large data set from being read through for its widths; a longer value beyond
    // these rows is elided.
    for (int row = 0; row < std::min(m_model->rowCount(), kRowsMeasured); ++row)
        widest = std::max(widest, itemDelegate()->sizeHint(option, m_model->index(row, modelColumn)).width());
    return widest > 0 ? std::max(width, widest + 1) : width;
}

void TxDBGridBase::SetColumnWidths()
{
    // Tells the sectionResized handler that these sizes are computed. Otherwise each would be
    // stored as the user's width and the column would never be measured again.
    m_binding = true;
    // The model and the column list can differ in length, so only indexes present in both are
    // touched.
    for (int i = 0; i < std::min(ColumnCount(), m_model->columnCount()); ++i) {
        const TxGridColumn *column = Column(i);
        setColumnHidden(i, !column->Visible());
        if (column->Visible())
            horizontalHeader()->resizeSection(i, ShownColumnWidth(*column));
    }
    m_binding = false;
    horizontalHeader()->updateGeometry();
    viewport()->update();
}

// ---- Keys and mouse -------------------------------------------------------------------------

void TxDBGridBase::EnterKey()
{
    // Hidden columns are skipped: with columns 0 to 3 and 2 hidden, Enter goes from 1 to 3, and
    // from 3 to the first visible column of the next record. With no current cell the search
    // starts at 0.
    int next = SelectedIndex() + 1;
    while (next < m_model->columnCount() && isColumnHidden(next))
        ++next;
    if (next < m_model->columnCount()) {
        MoveToColumn(next);
        return;
    }
    // As Tab on the last column: the first column of the next record.
    int first = 0;
    while (first < m_model->columnCount() && isColumnHidden(first))
        ++first;
    const int row = m_model->CursorRow();
    // On the last record Enter stays where it is; no record is appended.
    if (row < 0 || row + 1 >= m_model->rowCount())
        return;
    RunGuarded([&] { setCurrentIndex(m_model->index(row + 1, first)); });
}

void TxDBGridBase::OpenLookupList()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // This is not a click edit, so the editor opens at once and can be looked up right after. If
    // it is not a combo box, it just stays open without a list.
    edit(current);
    if (auto *combo = qobject_cast<QComboBox *>(indexWidget(current) ? indexWidget(current) : focusWidget()))
        combo->showPopup();
}

// Deletes the picked records, or the current one when none is picked. Three picks bring the plural
// question; one pick brings the single question but is still deleted through the picks, because it
// may not be the current record. A read-only grid and an empty or unmodifiable data set are left
// alone.
void TxDBGridBase::DeleteRecord()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || m_readOnly || !dataSet->CanModify() || dataSet->IsEmpty())
        return;
    // Picked records are deleted all together (one picked: that one, not the current record).
    const int picked = HasOption(dgMultiSelect) ? m_selectedRows.Count() : 0;
    const QString question = picked > 1
        ? BiText(QStringLiteral("حذف كل السجلات المحددة؟"), QStringLiteral("Delete all selected records?"))
        : BiText(QStringLiteral("حذف السجل؟"), QStringLiteral("Delete record?"));
    if (HasOption(dgConfirmDelete) && !SelectYes(question, false))
        return;
    RunGuarded([&] {
        if (picked > 0)
            m_selectedRows.Delete();
        else
            dataSet->Delete();
    });
}

// Picks are kept as bookmarks rather than row numbers, so they stay with their records when rows
// shift.
bool TxDBGridBase::RowPicked(int row) const
{
    return HasOption(dgMultiSelect) && m_selectedRows.Find(m_model->RowBookmark(row));
}

// Ctrl turns the pick of one row over, Shift adds every row between the current record and the
// clicked one, and a plain click drops all picks. With the cursor on row 2, Shift on row 5 picks 2
// to 5 and Shift on row 0 picks 0 to 2. Ctrl wins when both are held, and Shift keeps the earlier
// picks.
void TxDBGridBase::PickRows(int row, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        const TBookmark bookmark = m_model->RowBookmark(row);
        m_selectedRows.Select(bookmark, !m_selectedRows.Find(bookmark));
    } else if (modifiers & Qt::ShiftModifier) {
        const int from = std::max(m_model->CursorRow(), 0);
        for (int r = std::min(from, row); r <= std::max(from, row); ++r)
            m_selectedRows.Select(m_model->RowBookmark(r), true);
    } else {
        m_selectedRows.Clear();
    }
}

// Only the current cell has the button, and none has it under dgRowSelect, where the whole row is
// the selection.
bool TxDBGridBase::MemoButtonShown(const QModelIndex &index) const
{
    const TxGridColumn *column = Column(index.column());
    return column && column->HasMemoButton() && index == currentIndex() && !HasOption(dgRowSelect);
}

bool TxDBGridBase::MemoButtonHeld(const QModelIndex &index) const
{
    return m_memoPress.isValid() && m_memoPress == index && m_memoInside;
}

bool TxDBGridBase::OnMemoButton(const QModelIndex &index, const QPoint &point) const
{
    return index.isValid() && MemoButtonShown(index)
        && MemoButtonRect(visualRect(index), isRightToLeft()).contains(point);
}

void TxDBGridBase::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With dgRowSelect there is no cell to move on from, so Enter is left to the table view.
    if (enter && event->modifiers() == Qt::NoModifier && !HasOption(dgRowSelect)) {
        EnterKey();
        return;
    }
    const TxGridColumn *column = Column(SelectedIndex());
    const TField *field = SelectedField();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && IsLookupField(field)
        && !(column && column->ReadOnly()) && !m_readOnly) {
        OpenLookupList();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        DeleteRecord();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TxDBGridBase::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    TDataSet *dataSet = DataSet();
    // One wheel event moves the current record by one, whatever its size: 120 goes to the record
    // before, -240 to the next one. The move goes through the data set, and the view follows the
    // cursor.
    if (delta != 0 && dataSet)
        RunGuarded([&] { dataSet->MoveBy(delta > 0 ? -1 : 1); });
    // Accepted even when nothing moved, so that a scrolling parent does not take the wheel over.
    event->accept();
}

// Changes the check box field of the current record. If the record is already being edited or
// inserted, the value turns over at once. Otherwise AutoEdit must be on: the click starts the edit
// and turns the value over only with ImmediateToggle, so without it a second click is needed. The
// value is set only after Edit, as a browsing data set takes no field changes.
void TxDBGridBase::CheckBoxClicked(int modelColumn)
{
    const TxGridColumn *column = Column(modelColumn);
    TField *field = m_model->Field(modelColumn);
    TDataSet *dataSet = DataSet();
    if (!column || !field || !dataSet || !column->BoolAsCheckbox() || column->ReadOnly() || !field->CanModify())
        return;
    const auto toggle = [field] { field->SetAsVariant(ToggledCheckValue(field->DataType(), field->AsVariant())); };
    RunGuarded([&] {
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
            toggle();
            return;
        }
        if (m_source && m_source->AutoEdit()) {
            m_source->Edit();
            if (column->ImmediateToggle())
                toggle();
        }
    });
}

// Drops the click edit still waiting and makes edit refuse further click edits until the next
// mouse press clears the flag.
void TxDBGridBase::DoubleClickTaken()
{
    m_clickEditTimer.stop();
    m_clickEdit = QPersistentModelIndex();
    m_doubleClicked = true;
}

// Delays the editor a click on the selected cell asks for by the double-click interval, so that a
// double click can still cancel it. Other triggers, and calls while an editor is open, go straight
// to the table view.
bool TxDBGridBase::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != SelectedClicked || !(editTriggers() & SelectedClicked) || state() == EditingState) {
        const bool taken = QTableView::edit(index, trigger, event);
        // A key typed (or a double click) after a click on the cell opened its editor at once:
        // the click's own edit, still to come, would open the cell again once this edit ends.
        if (taken && state() == EditingState) {
            m_clickEditTimer.stop();
            m_clickEdit = QPersistentModelIndex();
        }
        return taken;
    }
    if (m_doubleClicked)
        return false;
    m_clickEdit = index;
    m_clickEditTimer.start(QApplication::doubleClickInterval(), this);
    // Reported as taken although no editor is open yet; timerEvent opens it later.
    return true;
}

void TxDBGridBase::timerEvent(QTimerEvent *event)
{
    // The view runs timers of its own, which must still reach the base class.
    if (event->timerId() != m_clickEditTimer.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    // A basic timer repeats until it is stopped, and this one is meant to fire once.
    m_clickEditTimer.stop();
    const QModelIndex index = m_clickEdit;
    m_clickEdit = QPersistentModelIndex();
    // The stored cell turns invalid if its row is gone, and the edit is also dropped when the
    // current cell has moved on. The base class is called directly, because the click has already
    // had its delay.
    if (index.isValid() && index == currentIndex())
        QTableView::edit(index, AllEditTriggers, nullptr);
}

// Closes an editor as usual unless the delegate has refused its value; then the editor stays open
// and the grid goes back to its cell. RevertModelCache means the input is given up, so it closes
// even a refused editor and the refusal is forgotten.
void TxDBGridBase::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    auto *delegate = qobject_cast<TxGridDelegate *>(itemDelegate());
    if (!delegate || !editor || delegate->RefusedEditor() != editor
        || hint == QAbstractItemDelegate::RevertModelCache) {
        if (delegate && delegate->RefusedEditor() == editor)
            delegate->ForgetRefusal();
        QTableView::closeEditor(editor, hint);
        return;
    }
    // Back to the refused cell once the move that left it has ended.
    const QPersistentModelIndex cell = indexAt(editor->geometry().center());
    delegate->HoldRefusal(true);
    const QPointer<TxGridDelegate> held(delegate);
    // Runs once control is back in the event loop, and not at all if the editor is deleted first,
    // since the editor is the timer's context. The refusal is held until the current cell is back,
    // and only then does the editor get the focus again.
    QTimer::singleShot(0, editor, [this, editor, cell, held] {
        if (cell.isValid() && currentIndex() != cell)
            setCurrentIndex(cell);
        if (held)
            held->HoldRefusal(false);
        editor->setFocus(Qt::OtherFocusReason);
    });
}

void TxDBGridBase::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Cancelled before the base class sees the double click, which may open the editor itself; the
    // waiting click edit would come on top of it.
    m_clickEditTimer.stop();
    m_clickEdit = QPersistentModelIndex();
    QTableView::mouseDoubleClickEvent(event);
}

void TxDBGridBase::mousePressEvent(QMouseEvent *event)
{
    m_doubleClicked = false;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // A press on the memo button ends here, so the table view neither changes the selection nor
    // starts an edit for it.
    if (event->button() == Qt::LeftButton && OnMemoButton(index, point)) {
        m_memoPress = index;
        m_memoInside = true;
        viewport()->update(visualRect(index));
        return;
    }
    // The picks come before the base class handles the press, because that moves the current
    // record and a Shift range starts from where it was.
    if (event->button() == Qt::LeftButton && index.isValid() && HasOption(dgMultiSelect))
        PickRows(index.row(), event->modifiers());
    QTableView::mousePressEvent(event);
}

void TxDBGridBase::mouseMoveEvent(QMouseEvent *event)
{
    // While the memo button is held, moves are kept from the table view, which would otherwise
    // drag a selection.
    if (!m_memoPress.isValid()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // The held button shows pressed while the pointer is on it and raised while it is away.
    const QPoint point = event->position().toPoint();
    const bool inside = indexAt(point) == m_memoPress && OnMemoButton(m_memoPress, point);
    if (inside != m_memoInside) {
        m_memoInside = inside;
        viewport()->update(visualRect(m_memoPress));
    }
}

void TxDBGridBase::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (m_memoPress.isValid()) {
        // It counts as a click only if the left button is released over the same memo button; any
        // other release just ends the press.
        const bool clicked = event->button() == Qt::LeftButton && index == m_memoPress && OnMemoButton(index, point);
        viewport()->update(visualRect(m_memoPress));
        // Cleared before the handler is called, so that a window opened there does not leave the
        // button shown as held. The repaint above needs the cell and so comes first.
        m_memoPress = QPersistentModelIndex();
        if (clicked && OnEditButtonClick)
            OnEditButtonClick(*this);
        return;
    }
    QTableView::mouseReleaseEvent(event);
    // Checked after the base class is done and only on the cursor's row: the field belongs to the
    // current record, so if the move to the clicked row failed, another record's value would be
    // changed.
    if (event->button() == Qt::LeftButton && index.isValid() && !m_readOnly && index.row() == m_model->CursorRow())
        CheckBoxClicked(index.column());
}
