/*
 * Binds line edits to fields and finds the caption a user sees beside a control. Typing runs
 * edited(), which puts the data set into edit and marks the link modified; leaving the edit runs
 * DoExit, whose UpdateRecord has OnUpdateData write the text into the field. Data changes come
 * back through showField. The form-wide helpers walk the bound edits under the same parent form to
 * ask about or drop typing not yet written, and the button variant only adds the placing of its
 * button.
 */
#include "widgets/Pellix11_dbControls_Edits.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// The caption of a control
// ---------------------------------------------------------------------------------------------

namespace {

QString ShownCaption(const QWidget *label)
{
    // Reduces a label to its bare words: "&Amount :" loses the "&", then the colon, then the space
    // before it, giving "Amount". A widget that is no label gives an empty text.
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
    // Finds only widgets placed directly in this grid; one nested deeper gives -1, and the caller
    // tries again with its parent.
    const int at = grid.indexOf(widget);
    if (at < 0)
        return QString();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid.getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    // Walks back towards column 0, so a widget in column 3 tries 2, 1 and 0. Empty cells and cells
    // holding no label are passed over.
    for (int before = column - 1; before >= 0; --before) {
        QLayoutItem *item = grid.itemAtPosition(row, before);
        if (item && IsLabel(item->widget()))
            return ShownCaption(item->widget());
    }
    return QString();
}

QString LayoutCaption(const QWidget *widget)
{
    // Looks only at the layout of the direct parent; an empty result tells FieldCaptionOf to climb
    // one level further.
    const QWidget *parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return QString();
    if (const auto *grid = qobject_cast<const QGridLayout *>(parent->layout()))
        return GridRowCaption(*grid, widget);
    if (const auto *form = qobject_cast<const QFormLayout *>(parent->layout())) {
        if (QWidget *label = form->labelForField(const_cast<QWidget *>(widget)))
            return ShownCaption(label);
    }
    return QString();
}

} // namespace

QString FieldCaptionOf(const QWidget *control)
{
    if (!control)
        return QString();
    const QWidget *window = control->window();
    // Labels tied to the control explicitly, by focus control or buddy, win over any label that
    // merely stands beside it in a layout.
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
            // The field does not know its label, so the caption is added here, on the way out to
            // whoever asked for the update.
            throw tooLong.WithCaption(FieldCaptionOf(this));
        }
    };
    // textEdited fires for the user's typing but not for setText, so showField can refresh the
    // edit without marking it modified.
    connect(this, &QLineEdit::textEdited, this, [this] { RunGuarded([this] { edited(); }); });
}

bool Tx11dbEdit::AcceptsChar(const QString &text, QChar c) const
{
    const TField *field = m_link.Field();
    // Control characters pass, as does everything when no field is bound; the number rules below
    // apply to printable characters only.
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
        // Each character is judged alone, not its place in the text: "5-" gets through here
        // although it is no whole number.
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    case ftFloat:
    case ftCurrency:
        return c.isDigit() || QStringLiteral("+-.eE").contains(c);
    default:
        return true;
    }
}

void Tx11dbEdit::showField()
{
    // An edit the user types into shows the field's editing text while the row is edited; one
    // that only shows (read-only) keeps the display text (an amount in its one form).
    const TField *field = m_link.Field();
    setText(field ? (m_link.Editing() && !isReadOnly() ? field->Text() : field->DisplayText()) : QString());
}

void Tx11dbEdit::edited()
{
    // Bound to no data source, the edit is a plain one: what is typed stays.
    if (!m_link.DataSource())
        return;
    if (!m_link.Editing()) {
        // Putting an empty data set into edit inserts a row and shows it: keep what was typed.
        const QString typed = text();
        // setText moves the cursor to the end. Typing 5 between the digits of "12" gives "152"
        // with the cursor at 2; without this it would jump to 3.
        const int cursor = cursorPosition();
        if (!m_link.Edit()) {
            // Edit mode was refused, so the typed text is given up and the link is not marked
            // modified.
            m_link.Reset();
            return;
        }
        setText(typed);
        setCursorPosition(cursor);
    }
    m_link.Modified();
}

void Tx11dbEdit::DoExit()
{
    try {
        m_link.UpdateRecord();
    } catch (const Exception &error) {
        // OnExit is skipped after a failed write, so its handler runs only once the text has been
        // accepted.
        ReportExitError(error.message(), error.message());
        return;
    }
    if (OnExit)
        OnExit(this);
}

namespace {

QList<Tx11dbEdit *> FormEdits(const QWidget *control)
{
    const QWidget *form = ParentForm(control);
    // A control without a parent form gives an empty list: FormHoldsTyping then answers false and
    // DropFormTyping does nothing.
    return form ? form->findChildren<Tx11dbEdit *>() : QList<Tx11dbEdit *>{};
}

} // namespace

bool FormHoldsTyping(const QWidget *control)
{
    const QList<Tx11dbEdit *> edits = FormEdits(control);
    return std::any_of(edits.cbegin(), edits.cend(), [](const Tx11dbEdit *edit) { return edit->HoldsTyping(); });
}

void SetLeavesEditorsAlone(QWidget *control)
{
    control->setProperty(LeavesEditorsAloneProperty, true);
    SetGivesUpEditing(control);
}

void DropFormTyping(const QWidget *control)
{
    for (Tx11dbEdit *edit : FormEdits(control)) {
        // Edits with nothing pending are left alone, so only those holding typing are reset.
        if (edit->HoldsTyping())
            edit->DropTyping();
    }
}

// ---------------------------------------------------------------------------------------------
// Tx11dbEditButton
// ---------------------------------------------------------------------------------------------

Tx11dbEditButton::Tx11dbEditButton(QWidget *parent) : Tx11dbEdit(parent), TxEditButton(this)
{}

void Tx11dbEditButton::resizeEvent(QResizeEvent *event)
{
    Tx11dbEdit::resizeEvent(event);
    // Placed after the base class has handled the resize, so the button follows the edit's new
    // size.
    placeButton();
}

void Tx11dbEditButton::changeEvent(QEvent *event)
{
    Tx11dbEdit::changeEvent(event);
    // The layout direction and the style can both move the button without any resize, so it is
    // placed again here.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        placeButton();
}
