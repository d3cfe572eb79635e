#include "widgets/DBGridBase.h"

#include "core/Exception.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPainter>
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

// ---------------------------------------------------------------------------------------------
// TxGridColumn
// ---------------------------------------------------------------------------------------------

TxGridColumn::TxGridColumn(TxDBGridBase *grid)
    : m_grid(grid), m_font(grid->font())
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
    m_grid->horizontalHeader()->updateGeometry();
    m_grid->horizontalHeader()->viewport()->update();
    m_grid->viewport()->update();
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

bool CheckedText(const QString &text)
{
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
}

} // namespace

TxGridDelegate::TxGridDelegate(TxDBGridBase *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget *TxGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const TxGridColumn *column = m_grid->Column(index.column());
    const TField *field = m_grid->Model()->Field(index.column());
    if (!field || m_grid->ReadOnly() || !m_grid->HasOption(dgEditing) || (column && column->ReadOnly()))
        return nullptr;
    if (column && column->BoolAsCheckbox())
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
    m_refused = !RunGuarded([&] {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText());
        else if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
            model->setData(index, edit->dateTime());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    });
}

bool TxGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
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
    if (option->state & QStyle::State_Selected)
        return;
    QColor fontColor = option->palette.color(QPalette::Text);
    QColor cellColor = column ? m_grid->CellColor(*column, index.row()) : m_grid->palette().color(QPalette::Base);
    if (!m_grid->isEnabled())
        fontColor = option->palette.color(QPalette::Disabled, QPalette::Text);
    else if (m_grid->_OnCellColor)
        m_grid->_OnCellColor(*m_grid, index.column(), fontColor, cellColor);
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
    const QString text = cell.text;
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
    const QRect area = option.rect.adjusted(3, 0, -3, 0);
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Absolute: a text of the other direction is not turned to its own side.
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, cell.displayAlignment) | Qt::AlignAbsolute;
    painter->drawText(area, int(alignment | Qt::AlignVCenter),
                      QFontMetrics(cell.font).elidedText(text, Qt::ElideRight, area.width()));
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
        parts.append(delimiter.isNull() || texts.last().isEmpty() ? QStringList{texts.last()} : texts.last().split(delimiter));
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
            painter.drawText(textArea, int(alignment | Qt::AlignVCenter), text);
        }
    }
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
    return QSize(m_grid->IndicatorWidth(), m_grid->DefaultRowHeight());
}

void TxGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->fillRect(rect, m_grid->FixedColor());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(palette().color(QPalette::WindowText));
    const QString number = m_grid->IndicatorText(logicalIndex);
    if (!number.isEmpty()) {
        painter->setFont(m_grid->TitleFont());
        painter->drawText(rect, Qt::AlignCenter, number);
        return;
    }
    const TDataSet *dataSet = m_grid->DataSet();
    if (!dataSet || m_grid->Model()->CursorRow() != logicalIndex)
        return;
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
        painter->drawText(rect, Qt::AlignCenter, dataSet->State() == dsEdit ? QStringLiteral("I") : QStringLiteral("*"));
        return;
    }
    // A solid triangle pointing to the data.
    const QPoint c = rect.center();
    const int s = std::min(rect.width(), rect.height()) / 3;
    const int toward = isRightToLeft() ? -1 : 1;
    const QPolygon arrow{{c.x() - toward * s / 2, c.y() - s}, {c.x() + toward * s / 2, c.y()}, {c.x() - toward * s / 2, c.y() + s}};
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(arrow);
}

// ---------------------------------------------------------------------------------------------
// TxDBGridBase
// ---------------------------------------------------------------------------------------------

TxDBGridBase::TxDBGridBase(QWidget *parent)
    : QTableView(parent), m_titleFont(font()), m_titleFontColor(palette().color(QPalette::ButtonText)),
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
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_binding)
            return;
        if (TxGridColumn *column = Column(logical); column && size > 0)
            column->m_width = size;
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
}

TxGridColumn *TxDBGridBase::AddColumn()
{
    m_columns.push_back(std::make_unique<TxGridColumn>(this));
    TxGridColumn *column = m_columns.back().get();
    ColumnCreated(*column);
    BindColumns();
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
    verticalHeader()->setVisible(HasOption(dgIndicator));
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

void TxDBGridBase::SetColumnWidths()
{
    m_binding = true;
    for (int i = 0; i < std::min(ColumnCount(), m_model->columnCount()); ++i) {
        const TxGridColumn *column = Column(i);
        setColumnHidden(i, !column->Visible());
        if (column->Visible())
            horizontalHeader()->resizeSection(i, column->Width());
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
    if (HasOption(dgConfirmDelete)
        && !SelectYes(BiText(QStringLiteral("حذف السجل؟"), QStringLiteral("Delete record?")), false))
        return;
    RunGuarded([&] { dataSet->Delete(); });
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

void TxDBGridBase::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && !m_readOnly && index.row() == m_model->CursorRow())
        CheckBoxClicked(index.column());
}
