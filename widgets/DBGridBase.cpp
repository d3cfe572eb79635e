#include "widgets/DBGridBase.h"

#include "core/Exception.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <qdrawutil.h>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

int GridOptionsToInt(TxDBGridOptions options, int optionCount)
{
    return int(options & ((1u << optionCount) - 1));
}

TxDBGridOptions GridOptionsFromInt(int value, int optionCount)
{
    return TxDBGridOptions(value) & ((1u << optionCount) - 1);
}

// ---------------------------------------------------------------------------------------------
// Column and title rules
// ---------------------------------------------------------------------------------------------

Qt::Alignment ShownAlignment(TxAlignment alignment, bool rightToLeft)
{
    if (rightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    return Qt::Alignment(horizontalFlag(alignment));
}

TxColumnSet ChooseColumnSet(const TxColumnPairs &pairs, TBiDiMode mode)
{
    const bool arabic = mode == bdRightToLeft;
    const QString &name = arabic ? pairs.FieldName_a : pairs.FieldName_e;
    TxColumnSet set;
    if (!name.isEmpty())
        set.fieldName = name;
    set.font = arabic ? pairs.Font_a : pairs.Font_e;
    set.alignment = arabic ? pairs.Align_a : pairs.Align_e;
    return set;
}

int TitleLevelCount(const QString &caption, QChar delimiter)
{
    if (caption.isEmpty())
        return 0;
    return 1 + (delimiter.isNull() ? 0 : int(caption.count(delimiter)));
}

int TitleLevels(const QStringList &captions, QChar delimiter)
{
    int levels = 1;
    for (const QString &caption : captions)
        levels = std::max(levels, TitleLevelCount(caption, delimiter));
    return levels;
}

int TitleRowHeight(int rowHeight, int levels)
{
    return (rowHeight + 1) * levels - 1;
}

QList<TxTitleRun> TitleRuns(const QList<QStringList> &parts, int level)
{
    QList<TxTitleRun> runs;
    const auto mergeable = [&](int column) { return level < parts[column].size() - 1; };
    for (int column = 0; column < parts.size(); ++column) {
        if (level >= parts[column].size())
            continue;
        const QString &text = parts[column][level];
        if (!runs.isEmpty() && runs.last().last == column - 1 && mergeable(column) && mergeable(column - 1)
            && runs.last().text.compare(text, Qt::CaseInsensitive) == 0) {
            runs.last().last = column;
            continue;
        }
        runs.append({column, column, text});
    }
    return runs;
}

bool IsCheckBoxCapable(TFieldType type)
{
    return type == ftBoolean || type == ftSmallint || type == ftInteger;
}

QVariant ToggledCheckValue(TFieldType type, const QVariant &value)
{
    const bool checked = type == ftBoolean ? value.toBool() : value.toLongLong() != 0;
    if (type == ftBoolean)
        return !checked;
    return checked ? 0 : 1;
}

TGridDrawStateEx CellStateEx(bool highlighted, bool activeRow)
{
    if (!highlighted)
        return activeRow ? geActiveRow : 0;
    return geHighlight | (activeRow ? geActiveRow : geMultiSelected);
}

bool IsNumberType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}

TxFittedText FitCellText(const QString &text, bool numberField, const QFontMetrics &metrics, int room,
                         bool rightAligned)
{
    const int margin = rightAligned ? 4 : 2;
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= room)
        return {text, false};
    if (numberField && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return {QString(text.size(), QLatin1Char('#')), true};
    const QString dots = QStringLiteral("...");
    const int free = room - margin - metrics.horizontalAdvance(dots);
    // The longest start that fits, found by halving: at least one character.
    qsizetype low = 1, high = text.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) <= free)
            low = middle;
        else
            high = middle - 1;
    }
    if (low > 1 && text.at(low - 1).isHighSurrogate())
        --low;
    return {text.left(low) + dots, true};
}

QRect MemoButtonRect(const QRect &cell, bool rightToLeft)
{
    if (cell.width() < cell.height() + 5)
        return QRect();
    const int width = cell.height() - 2;
    const int left = rightToLeft ? cell.left() + 1 : cell.right() - width;
    return QRect(left, cell.top() + 1, width, cell.height() - 2);
}

// ---------------------------------------------------------------------------------------------
// TxGridColumn
// ---------------------------------------------------------------------------------------------

TxGridColumn::TxGridColumn(TxDBGridBase *grid) : m_grid(grid), m_font(grid->font())
{
    m_pairs.Font_a = m_pairs.Font_e = m_font;
    m_title.Font = grid->TitleFont();
    m_title.FontColor = grid->TitleFontColor();
    m_title.Font_a = m_title.Font;
    m_title.Font_e = m_title.Font;
    m_title.Font_e.setBold(true);
    m_title2 = m_title;
}

int TxGridColumn::Index() const
{
    return m_grid->ColumnOf(this);
}

void TxGridColumn::SetFieldName_a(const QString &name)
{
    m_pairs.FieldName_a = name;
    m_grid->FieldNameWritten(*this, true);
    ApplyColumnLanguage();
}

void TxGridColumn::SetFieldName_e(const QString &name)
{
    m_pairs.FieldName_e = name;
    m_grid->FieldNameWritten(*this, false);
    ApplyColumnLanguage();
}

void TxGridColumn::SetFont_a(const QFont &font)
{
    m_pairs.Font_a = font;
    ApplyColumnLanguage();
}

void TxGridColumn::SetFont_e(const QFont &font)
{
    m_pairs.Font_e = font;
    ApplyColumnLanguage();
}

void TxGridColumn::SetAlign_a(TxAlignment alignment)
{
    m_pairs.Align_a = alignment;
    m_alignAssigned = true;
    ApplyColumnLanguage();
}

void TxGridColumn::SetAlign_e(TxAlignment alignment)
{
    m_pairs.Align_e = alignment;
    m_alignAssigned = true;
    ApplyColumnLanguage();
}

TField *TxGridColumn::Field() const
{
    return m_grid->Model()->Field(Index());
}

void TxGridColumn::SetTitleCaption_a(const QString &caption)
{
    m_title.Caption_a = caption;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleCaption_e(const QString &caption)
{
    m_title.Caption_e = caption;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleFont_a(const QFont &font)
{
    m_title.Font_a = font;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleFont_e(const QFont &font)
{
    m_title.Font_e = font;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleColor(const QColor &color)
{
    m_title.Color = color;
    Changed();
}

void TxGridColumn::SetTitleAlignment(TxAlignment alignment)
{
    m_title.Alignment = alignment;
    Changed();
}

void TxGridColumn::SetTitle2(const TxColumnTitle &title)
{
    m_title2 = title;
    m_title.Caption = m_grid->TitleLanguage() == bdRightToLeft ? title.Caption_a : title.Caption_e;
    Changed();
}

QColor TxGridColumn::Color() const
{
    return m_color.isValid() ? m_color : m_grid->DefaultColumnColor(Index());
}

void TxGridColumn::SetColor(const QColor &color)
{
    m_color = color;
    Changed();
}

int TxGridColumn::Width() const
{
    return m_width;
}

void TxGridColumn::SetWidth(int width)
{
    m_width = std::max(width, m_minWidth);
    m_widthGiven = true;
    m_grid->SetColumnWidths();
}

void TxGridColumn::SetVisible(bool visible)
{
    m_visible = visible;
    m_grid->SetColumnWidths();
}

bool TxGridColumn::BoolAsCheckbox() const
{
    const TField *field = Field();
    return m_boolAsCheckbox && (!field || IsCheckBoxCapable(field->DataType()));
}

void TxGridColumn::SetSortOrder(TColumnSortOrderMod order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    Changed();
}

bool TxGridColumn::HasMemoButton() const
{
    const TField *field = Field();
    return m_showMemoBtn && field && field->DataType() == ftMemo && m_grid->MemoButtons();
}

void TxGridColumn::SetTotalKind(TxTotalKind kind)
{
    m_totalKind = kind;
    Q_EMIT m_grid->ColumnsChanged();
}

void TxGridColumn::SetAutoSize(bool on)
{
    m_autoSize = on;
    m_grid->SetupColumnsWidths();
}

void TxGridColumn::SetTotalValue(bool on)
{
    if (on == m_totalValue)
        return;
    if (on && !m_grid->AcceptTotal(*this))
        return;
    m_totalValue = on;
    Q_EMIT m_grid->ColumnsChanged();
}

void TxGridColumn::ApplyColumnLanguage()
{
    const TxColumnSet set = ChooseColumnSet(m_pairs, m_grid->FieldLanguage());
    if (set.fieldName)
        m_fieldName = *set.fieldName;
    m_font = set.font;
    m_alignment = set.alignment;
    m_grid->ColumnsLayoutChanged();
}

void TxGridColumn::ApplyTitleLanguage()
{
    const TxBiPairs pairs{m_title.Caption_a, m_title.Caption_e, m_title.Font_a, m_title.Font_e, {}, {}};
    const TxPairChoice choice = ChoosePair(pairs, m_grid->TitleLanguage(), TxMixedOrder::Ignore, false);
    if (choice.caption)
        m_title.Caption = *choice.caption;
    if (choice.font)
        m_title.Font = *choice.font;
    Changed();
}

void TxGridColumn::Changed()
{
    // A title's font or caption may want a wider column.
    m_grid->SetColumnWidths();
    m_grid->horizontalHeader()->updateGeometry();
    m_grid->horizontalHeader()->viewport()->update();
    m_grid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// TxBookmarkList
// ---------------------------------------------------------------------------------------------

int TxBookmarkList::Count() const
{
    const TDataSet *dataSet = m_grid->DataSet();
    if (!dataSet)
        return 0;
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [dataSet](const TBookmark &bookmark) { return dataSet->BookmarkValid(bookmark); }));
}

void TxBookmarkList::Select(const TBookmark &bookmark, bool on)
{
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

// ---------------------------------------------------------------------------------------------
// TxGridDelegate
// ---------------------------------------------------------------------------------------------

namespace {

bool IsLookup(const TField *field)
{
    return field && field->FieldKind() == fkLookup;
}

// The values a lookup field can take: the result field of every row of its lookup data set.
QStringList LookupChoices(const TField &field)
{
    QStringList choices;
    TDataSet *lookup = field.LookupDataSet();
    if (!lookup || !lookup->Active())
        return choices;
    const TField *result = lookup->FindField(field.LookupResultField());
    if (!result)
        return choices;
    for (int row = 0; row < lookup->RowCount(); ++row)
        lookup->WithRow(row, [&] { choices.append(result->DisplayText()); });
    return choices;
}

// A raised (or, held down, sunken) button with three dots.
void DrawMemoButton(QPainter *painter, const QRect &button, bool pressed)
{
    painter->save();
    const QPalette colours = QApplication::palette();
    qDrawShadePanel(painter, button, colours, pressed, 1, &colours.brush(QPalette::Button));
    const int d = std::max(1, button.height() / 7);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    const int top = button.top() + (button.height() - d) / 2 + (pressed ? 1 : 0);
    const int first = button.left() + 2 * d - 1 + (pressed ? 1 : 0);
    for (int dot = 0; dot < 3; ++dot)
        painter->drawEllipse(QRect(first + dot * 2 * d, top, d, d));
    painter->restore();
}

bool CheckedText(const QString &text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
}

} // namespace

TxGridDelegate::TxGridDelegate(TxDBGridBase *grid) : QStyledItemDelegate(grid), m_grid(grid)
{}

QWidget *TxGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const TxGridColumn *column = m_grid->Column(index.column());
    const TField *field = m_grid->Model()->Field(index.column());
    if (!field || m_grid->ReadOnly() || !m_grid->HasOption(dgEditing) || (column && column->ReadOnly()))
        return nullptr;
    if (column && (column->BoolAsCheckbox() || column->HasMemoButton()))
        return nullptr;
    if (IsLookup(field)) {
        auto *combo = new QComboBox(parent);
        combo->addItems(LookupChoices(*field));
        return combo;
    }
    if (field->DataType() == ftDateTime) {
        auto *edit = new QDateTimeEdit(parent);
        edit->setCalendarPopup(true);
        return edit;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TxGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // A refused text stays as typed while the row is shown again.
    if (editor == m_refusedEditor)
        return;
    const TField *field = m_grid->Model()->Field(index.column());
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
        return;
    }
    if (auto *edit = qobject_cast<QDateTimeEdit *>(editor)) {
        if (field && !field->IsNull())
            edit->setDateTime(field->AsDateTime());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TxGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The field refuses a value by raising: the error is shown and the editor stays open.
    if (m_holding && editor == m_refusedEditor) {
        m_refused = true;
        return;
    }
    // Where the focus went when the editor's leaving writes it (a Save button's form).
    const QPointer<QWidget> taker = QApplication::focusWidget();
    m_refused = !RunGuarded([&] {
        m_refusedEditor = nullptr;
        try {
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                model->setData(index, combo->currentText());
            else if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
                model->setData(index, edit->dateTime());
            else
                QStyledItemDelegate::setModelData(editor, model, index);
        } catch (const EFieldTooLong &tooLong) {
            // Named as the user reads the column.
            const TxGridColumn *column = m_grid->Column(index.column());
            throw tooLong.WithCaption(column ? m_grid->TitleText(*column) : QString());
        }
    });
    if (m_refused) {
        // The editor keeps the text and gets the keyboard back from the message; the button
        // whose form took the focus does not act on the refused text.
        NoteExitRefusal(taker != editor ? taker.data() : nullptr);
        m_refusedEditor = editor;
        const QPointer<QWidget> refused(editor);
        QTimer::singleShot(0, editor, [this, refused] {
            if (!refused || m_refusedEditor != refused || !refused->isVisible())
                return;
            refused->activateWindow();
            refused->setFocus(Qt::OtherFocusReason);
        });
    }
}

bool TxGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::FocusOut) {
        // A message or a list over the window takes the focus for a while: nothing is written
        // (a refusal's own message would otherwise write the refused text again).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
    }
    if (editor && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Esc in a cell's editor gives up the cell's edit, not the window (the window's Esc key).
        event->accept();
        return true;
    }
    if (editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && key->modifiers() == Qt::NoModifier && !m_grid->HasOption(dgRowSelect)) {
            m_refused = false;
            Q_EMIT commitData(editor);
            if (m_refused)
                return true;
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            m_grid->EnterKey();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void TxGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const TxGridColumn *column = m_grid->Column(index.column());
    if (column) {
        option->font = column->Font();
        if (column->AlignmentAssigned())
            option->displayAlignment = ShownAlignment(column->Alignment(), m_grid->isRightToLeft()) | Qt::AlignAbsolute
                | Qt::AlignVCenter;
    }
    option->features &= ~QStyleOptionViewItem::WrapText;
    if (m_grid->RowPicked(index.row()))
        option->state |= QStyle::State_Selected;
    const bool highlighted = option->state & QStyle::State_Selected;
    const QColor selection = option->palette.color(QPalette::Highlight);
    QColor fontColor = option->palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    QColor cellColor = highlighted ? selection
        : column                   ? m_grid->CellColor(*column, index.row())
                                   : m_grid->palette().color(QPalette::Base);
    if (!m_grid->isEnabled()) {
        fontColor = option->palette.color(QPalette::Disabled, QPalette::Text);
    } else {
        if (!highlighted && m_grid->_OnCellColor)
            m_grid->_OnCellColor(*m_grid, index.column(), fontColor, cellColor);
        const bool activeRow = index.row() == m_grid->Model()->CursorRow();
        m_grid->GetCellParams(index.row(), m_grid->Model()->Field(index.column()), option->font, fontColor, cellColor,
                              option->state, CellStateEx(highlighted, activeRow));
    }
    if (highlighted && cellColor == selection) {
        option->palette.setColor(QPalette::HighlightedText, fontColor);
        return;
    }
    // A highlighted cell given a background of its own shows it instead of the selection.
    option->state &= ~QStyle::State_Selected;
    option->backgroundBrush = cellColor;
    option->palette.setColor(QPalette::Text, fontColor);
}

void TxGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TxGridColumn *column = m_grid->Column(index.column());
    if (!column) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The background, selection and focus by the style; the text or check box drawn here, so that
    // the column's alignment puts every text on the same side whatever its own direction.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QString text = cell.text;
    m_grid->GetCellText(index.row(), m_grid->Model()->Field(index.column()), text);
    cell.text.clear();
    QStyle *style = m_grid->style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, m_grid);
    if (column->BoolAsCheckbox()) {
        QStyleOptionButton box;
        box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_grid);
        box.rect.moveCenter(option.rect.center());
        box.state = QStyle::State_Enabled
            | (CheckedText(index.data(Qt::EditRole).toString()) ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
        return;
    }
    const QRect button = m_grid->MemoButtonShown(index) ? MemoButtonRect(option.rect, m_grid->isRightToLeft())
                                                        : QRect();
    QRect area = option.rect.adjusted(3, 0, -3, 0);
    if (!button.isEmpty()) {
        DrawMemoButton(painter, button, m_grid->MemoButtonHeld(index));
        area = m_grid->isRightToLeft() ? area.adjusted(option.rect.height(), 0, 0, 0)
                                       : area.adjusted(0, 0, -option.rect.height(), 0);
    }
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(
        cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Absolute: a text of the other direction is not turned to its own side.
    Qt::Alignment alignment = QStyle::visualAlignment(option.direction, cell.displayAlignment) | Qt::AlignAbsolute;
    const QFontMetrics metrics(cell.font);
    switch (m_grid->CellFitting()) {
    case TxCellFitting::Elide:
        text = metrics.elidedText(text, Qt::ElideRight, area.width());
        break;
    case TxCellFitting::Clip:
        break;
    case TxCellFitting::Fit: {
        const TField *field = m_grid->Model()->Field(index.column());
        const bool rightAligned = column->AlignmentAssigned()
            ? column->Alignment() == taRightJustify
            : (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
        const int room = option.rect.width() - (button.isEmpty() ? 0 : option.rect.height());
        const TxFittedText fitted = FitCellText(text, field && IsNumberType(field->DataType()), metrics, room,
                                                rightAligned);
        text = fitted.text;
        if (fitted.cut)
            alignment = ShownAlignment(taLeftJustify, m_grid->isRightToLeft()) | Qt::AlignAbsolute;
        break;
    }
    }
    painter->setClipRect(area, Qt::IntersectClip);
    painter->drawText(area, int(alignment | Qt::AlignVCenter), text);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// TxGridHeader
// ---------------------------------------------------------------------------------------------

TxGridHeader::TxGridHeader(TxDBGridBase *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize TxGridHeader::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), m_grid->TitleHeight());
}

QRect TxGridHeader::SectionRect(int logical) const
{
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height());
}

void TxGridHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_grid->FixedColor());
    const QColor lineColor = palette().color(QPalette::Mid);
    const QChar delimiter = m_grid->LevelDelimiter();
    const int levelHeight = m_grid->DefaultRowHeight() + 1;

    QList<int> shown;
    QStringList texts;
    QList<QStringList> parts;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || sectionSize(logical) <= 0)
            continue;
        shown.append(logical);
        const TxGridColumn *column = m_grid->Column(logical);
        texts.append(column ? m_grid->TitleText(*column) : model()->headerData(logical, Qt::Horizontal).toString());
        parts.append(delimiter.isNull() || texts.last().isEmpty() ? QStringList{texts.last()}
                                                                  : texts.last().split(delimiter));
    }
    const int levels = delimiter.isNull() ? 1 : TitleLevels(texts, delimiter);

    for (int level = 0; level < levels; ++level) {
        for (const TxTitleRun &run : TitleRuns(parts, level)) {
            const int logical = shown[run.first];
            const TxGridColumn *column = m_grid->Column(logical);
            const bool last = level == parts[run.first].size() - 1;
            QRect area = SectionRect(logical).united(SectionRect(shown[run.last]));
            area.setTop(level * levelHeight);
            area.setBottom(last ? viewport()->height() - 1 : (level + 1) * levelHeight - 2);
            QFont font = m_grid->TitleFont();
            QColor back = m_grid->FixedColor();
            Qt::Alignment alignment = Qt::AlignHCenter;
            if (last && column) {
                font = column->Title().Font;
                back = column->Title().Color.isValid() ? column->Title().Color : m_grid->DefaultTitleColor(logical);
                alignment = ShownAlignment(column->Title().Alignment, isRightToLeft()) | Qt::AlignAbsolute;
            }
            painter.fillRect(area, back);
            painter.setPen(lineColor);
            painter.drawLine(area.topRight(), area.bottomRight());
            painter.drawLine(area.bottomLeft(), area.bottomRight());
            painter.setFont(font);
            painter.setPen(last && column ? column->Title().FontColor : m_grid->TitleFontColor());
            const QRect textArea = area.adjusted(3, 0, -3, 0);
            const QString text = run.text.contains(QLatin1Char('\n'))
                ? run.text
                : QFontMetrics(font).elidedText(run.text, Qt::ElideRight, textArea.width());
            if (last && column && column->SortOrder() != csoNone)
                DrawSortArrow(painter, textArea, text, column->SortOrder() == csoAsc);
            else
                painter.drawText(textArea, int(alignment | Qt::AlignVCenter), text);
        }
    }
}

void TxGridHeader::DrawSortArrow(QPainter &painter, const QRect &area, const QString &text, bool ascending) const
{
    // The text and a 10 by 5 arrow centred together, the arrow after the text in reading order.
    const int spacing = 4;
    // Rounded up: a width rounded down would cut the last letter off.
    const int advance = int(std::ceil(QFontMetricsF(painter.font()).horizontalAdvance(text)));
    const int textWidth = std::min(advance, area.width() - 10 - spacing);
    const int left = area.left() + (area.width() - textWidth - spacing - 10) / 2;
    const bool rtl = isRightToLeft();
    const QRect textRect(rtl ? left + 10 + spacing : left, area.top(), textWidth, area.height());
    const int arrowLeft = rtl ? left : left + textWidth + spacing;
    const int middle = area.center().y();
    painter.drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute),
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textWidth));
    // Ascending points up, descending down.
    const int tip = ascending ? middle - 2 : middle + 2;
    const int base = ascending ? middle + 2 : middle - 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(QPolygon{{arrowLeft, base}, {arrowLeft + 10, base}, {arrowLeft + 5, tip}});
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// TxGridIndicator
// ---------------------------------------------------------------------------------------------

TxGridIndicator::TxGridIndicator(TxDBGridBase *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
}

QSize TxGridIndicator::sectionSizeFromContents(int) const
{
    const int marks = m_grid->HasOption(dgIndicator) ? m_grid->IndicatorWidth() : 0;
    return QSize(marks + m_grid->RecordNumberWidth(), m_grid->DefaultRowHeight());
}

void TxGridIndicator::paintSection(QPainter *painter, const QRect &section, int logicalIndex) const
{
    painter->fillRect(section, m_grid->FixedColor());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(section.bottomLeft(), section.bottomRight());
    painter->drawLine(section.topRight(), section.bottomRight());
    painter->setPen(palette().color(QPalette::WindowText));
    QRect rect = section;
    if (const QRect numbers = m_grid->RecordNumberRect(section); !numbers.isEmpty()) {
        // The number 2 pixels below the cell's top, then the marks in what is left.
        painter->setFont(m_grid->TitleFont());
        painter->drawText(numbers.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                          m_grid->IndicatorText(logicalIndex));
        if (!m_grid->HasOption(dgIndicator))
            return;
        painter->setPen(palette().color(QPalette::Mid));
        const int edge = isRightToLeft() ? numbers.right() + 1 : numbers.left() - 1;
        painter->drawLine(edge, section.top(), edge, section.bottom());
        painter->setPen(palette().color(QPalette::WindowText));
        rect = isRightToLeft() ? section.adjusted(numbers.width() + 1, 0, 0, 0)
                               : section.adjusted(0, 0, -numbers.width() - 1, 0);
    }
    const TDataSet *dataSet = m_grid->DataSet();
    if (dataSet && m_grid->RowPicked(logicalIndex) && m_grid->Model()->CursorRow() != logicalIndex) {
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawEllipse(QRect(rect.center() - QPoint(2, 2), QSize(5, 5)));
        return;
    }
    if (!dataSet || m_grid->Model()->CursorRow() != logicalIndex)
        return;
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
        painter->drawText(rect, Qt::AlignCenter,
                          dataSet->State() == dsEdit ? QStringLiteral("I") : QStringLiteral("*"));
        return;
    }
    // A solid triangle pointing to the data.
    const QPoint c = rect.center();
    const int s = std::min(rect.width(), rect.height()) / 3;
    const int toward = isRightToLeft() ? -1 : 1;
    const QPolygon arrow{
        {c.x() - toward * s / 2, c.y() - s}, {c.x() + toward * s / 2, c.y()}, {c.x() - toward * s / 2, c.y() + s}};
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(arrow);
}

// ---------------------------------------------------------------------------------------------
// TxDBGridBase
// ---------------------------------------------------------------------------------------------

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
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_binding)
            return;
        if (TxGridColumn *column = Column(logical); column && size > 0) {
            column->m_width = size;
            column->m_widthGiven = true;
        }
    });
}

TxDBGridBase::~TxDBGridBase()
{
    // The model goes with the grid's children and tells its last reset then.
    disconnect(m_model, nullptr, this, nullptr);
}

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
    delete old;
    SetColumnWidths();
    Q_EMIT ColumnsChanged();
}

void TxDBGridBase::UseModel(TDataSetModel *model)
{
    m_model = model;
    QItemSelectionModel *oldSelection = selectionModel();
    setModel(model);
    delete oldSelection;
    new TDataSetCursorSync(model, selectionModel());
    connect(model, &QAbstractItemModel::modelReset, this, &TxDBGridBase::SetColumnWidths);
    // Once more after the code that opened the data set has set how its fields show (a date
    // field's shown form comes after the open), so that the values are measured as shown.
    connect(model, &QAbstractItemModel::modelReset, this, &TxDBGridBase::SetColumnWidths, Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_selectedRows.Clear(); });
}

QRect TxDBGridBase::RecordNumberRect(const QRect &section) const
{
    const int width = RecordNumberWidth();
    if (width <= 0)
        return QRect();
    // On the data's side of the indicator: its right part, mirrored in a right-to-left grid.
    const int left = isRightToLeft() ? section.left() : section.right() + 1 - width;
    return QRect(left, section.top(), width, section.height());
}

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
    verticalHeader()->setVisible(HasOption(dgIndicator) || RecordNumberWidth() > 0);
    setShowGrid(HasOption(dgColLines) || HasOption(dgRowLines));
    setSelectionBehavior(HasOption(dgRowSelect) ? SelectRows : SelectItems);
    horizontalHeader()->setSectionResizeMode(HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(HasOption(dgTabs));
    SetReadOnly(m_readOnly);
}

void TxDBGridBase::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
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
    for (int row = 0; row < std::min(m_model->rowCount(), kRowsMeasured); ++row)
        widest = std::max(widest, itemDelegate()->sizeHint(option, m_model->index(row, modelColumn)).width());
    return widest > 0 ? std::max(width, widest + 1) : width;
}

void TxDBGridBase::SetColumnWidths()
{
    m_binding = true;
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
    if (row < 0 || row + 1 >= m_model->rowCount())
        return;
    RunGuarded([&] { setCurrentIndex(m_model->index(row + 1, first)); });
}

void TxDBGridBase::OpenLookupList()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    edit(current);
    if (auto *combo = qobject_cast<QComboBox *>(indexWidget(current) ? indexWidget(current) : focusWidget()))
        combo->showPopup();
}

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

bool TxDBGridBase::RowPicked(int row) const
{
    return HasOption(dgMultiSelect) && m_selectedRows.Find(m_model->RowBookmark(row));
}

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
    if (enter && event->modifiers() == Qt::NoModifier && !HasOption(dgRowSelect)) {
        EnterKey();
        return;
    }
    const TxGridColumn *column = Column(SelectedIndex());
    const TField *field = SelectedField();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && IsLookup(field)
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
    if (delta != 0 && dataSet)
        RunGuarded([&] { dataSet->MoveBy(delta > 0 ? -1 : 1); });
    event->accept();
}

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

void TxDBGridBase::DoubleClickTaken()
{
    m_clickEditTimer.stop();
    m_clickEdit = QPersistentModelIndex();
    m_doubleClicked = true;
}

bool TxDBGridBase::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != SelectedClicked || !(editTriggers() & SelectedClicked) || state() == EditingState)
        return QTableView::edit(index, trigger, event);
    if (m_doubleClicked)
        return false;
    m_clickEdit = index;
    m_clickEditTimer.start(QApplication::doubleClickInterval(), this);
    return true;
}

void TxDBGridBase::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_clickEditTimer.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    m_clickEditTimer.stop();
    const QModelIndex index = m_clickEdit;
    m_clickEdit = QPersistentModelIndex();
    if (index.isValid() && index == currentIndex())
        QTableView::edit(index, AllEditTriggers, nullptr);
}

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
    m_clickEditTimer.stop();
    m_clickEdit = QPersistentModelIndex();
    QTableView::mouseDoubleClickEvent(event);
}

void TxDBGridBase::mousePressEvent(QMouseEvent *event)
{
    m_doubleClicked = false;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::LeftButton && OnMemoButton(index, point)) {
        m_memoPress = index;
        m_memoInside = true;
        viewport()->update(visualRect(index));
        return;
    }
    if (event->button() == Qt::LeftButton && index.isValid() && HasOption(dgMultiSelect))
        PickRows(index.row(), event->modifiers());
    QTableView::mousePressEvent(event);
}

void TxDBGridBase::mouseMoveEvent(QMouseEvent *event)
{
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
        const bool clicked = event->button() == Qt::LeftButton && index == m_memoPress && OnMemoButton(index, point);
        viewport()->update(visualRect(m_memoPress));
        m_memoPress = QPersistentModelIndex();
        if (clicked && OnEditButtonClick)
            OnEditButtonClick(*this);
        return;
    }
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && !m_readOnly && index.row() == m_model->CursorRow())
        CheckBoxClicked(index.column());
}
