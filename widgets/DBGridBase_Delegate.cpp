#include "widgets/DBGridBase_Delegate.h"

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
#include <QItemEditorFactory>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QTimer>

namespace {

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

// What an editor holds, read as the styled delegate reads it (its user property, else the one its
// factory names for the value's type; nothing when neither names one). The model's setData is then called from here,
// not from inside Qt: a field refuses a value by raising, and an exception must not pass through Qt's own frames, which
// it leaves without their clean-up.
QVariant EditorValue(const QWidget &editor, const QAbstractItemModel &model, const QModelIndex &index,
                     const QItemEditorFactory *factory)
{
    QByteArray name = editor.metaObject()->userProperty().name();
    if (name.isEmpty())
        name = (factory ? factory : QItemEditorFactory::defaultFactory())
                   ->valuePropertyName(model.data(index, Qt::EditRole).userType());
    return name.isEmpty() ? QVariant() : editor.property(name.constData());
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
    if (IsLookupField(field)) {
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
            else if (const QVariant value = EditorValue(*editor, *model, index, itemEditorFactory()); value.isValid())
                model->setData(index, value);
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
        if (!highlighted && m_grid->OnCellColor)
            m_grid->OnCellColor(*m_grid, index.column(), fontColor, cellColor);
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
