#include "widgets/Pellix11_Edits.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kEditHeight = 21;

// True while an edit shows its exit message: the focus moves that the message causes are no
// exits of the other edits.
bool g_exitCheckRunning = false;

// The control whose taking of the focus made the last exit check refuse, until asked.
QPointer<QWidget> g_refusedFor;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

// A focus change that leaves the edit for another control of its window (not another window, a
// menu, or the edit going away).
// The property SetGivesUpEditing sets.
constexpr char kGivesUpEditingProperty[] = "vhGivesUpEditing";

// The focus leaves an edit for a control that gives up editing, or goes anywhere while the mouse
// is pressed on one: a click into a window the window manager does not hold as active, or into
// an MDI window not yet active, hands the focus to that window before the button has the press.
bool LeavingToGiveUpEditing()
{
    if (GivesUpEditing(QApplication::focusWidget()))
        return true;
    return QGuiApplication::mouseButtons() != Qt::NoButton && GivesUpEditing(QApplication::widgetAt(QCursor::pos()));
}

bool leavesForAnotherControl(const QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Arithmetic and checks
// ---------------------------------------------------------------------------------------------

std::optional<int> EditFixedWidth(int fixedSize)
{
    if (fixedSize < 1 || fixedSize > 6)
        return std::nullopt;
    return 101 + 104 * (fixedSize - 1);
}

bool EditAcceptsChar(TxDataEntry entry, const QString &text, QChar c)
{
    if (c < QLatin1Char(' ') || entry == DeAnything)
        return true;
    if (isDigit(c))
        return true;
    if (c == QLatin1Char('-'))
        return text.isEmpty();
    if (c == QLatin1Char('.') && entry == DeFloat)
        return !text.contains(QLatin1Char('.'));
    return false;
}

std::optional<qint64> EditIntegerValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool IsDecimalText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    QLocale::c().toDouble(trimmed, &ok);
    return ok;
}

bool EditTextValid(TxDataEntry entry, const QString &text)
{
    if (IsBlank(text))
        return true;
    switch (entry) {
    case DeInteger:
        return EditIntegerValue(text).has_value();
    case DeFloat:
        return IsDecimalText(text);
    case DeAnything:
        break;
    }
    return true;
}

bool TimeEditAcceptsChar(const QString &text, QChar c)
{
    if (isDigit(c) || c == QLatin1Char('\b'))
        return true;
    if (c == QLatin1Char('.') || c == QLatin1Char(':'))
        return !text.contains(c);
    return false;
}

std::optional<int> TimeEditValue(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.size() == 4 && allDigits(rest))
        return rest.left(2).toInt() * 100 + rest.mid(2).toInt();
    const TCharSet separators{QLatin1Char('.'), QLatin1Char(':')};
    QString hours = CutWord(rest, separators).left(2);
    QString minutes = CutWord(rest, separators).left(2);
    if (hours.size() < 2)
        hours.prepend(QLatin1Char('0'));
    if (minutes.size() < 2)
        minutes.append(QLatin1Char('0'));
    if (!allDigits(hours) || !allDigits(minutes))
        return std::nullopt;
    return hours.toInt() * 100 + minutes.toInt();
}

bool IsValidTimeValue(int value)
{
    return value >= 0 && value < 2360 && value % 100 <= 59;
}

QString TimeEditText(int value)
{
    return QStringLiteral("%1:%2").arg(value / 100, 2, 10, QLatin1Char('0')).arg(value % 100, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------
// Tx11CustomEdit
// ---------------------------------------------------------------------------------------------

Tx11CustomEdit::Tx11CustomEdit(QWidget *parent)
    : QLineEdit(parent),
      m_colorEnabled(TxColorToQColor(clWhite)),
      m_colorDisabled(TxColorToQColor(15790320))
{
    InstallFontSubstitutions();
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    SetColor(m_colorEnabled);
    ApplySize();
    alignForReadingOrder();
    // A text changed after a refusal is a new text: the refusal no longer stops a button.
    connect(this, &QLineEdit::textEdited, this, [] { g_refusedFor = nullptr; });
}

void Tx11CustomEdit::alignForReadingOrder()
{
    // Qt aligns a line edit's text by the text's own direction; the screens' edits align it by
    // their reading order, so that digits and Latin names stand at the right in Arabic.
    const Qt::Alignment side = BiDiModeOf(this) == bdRightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void Tx11CustomEdit::SetFixedSize(int fixedSize)
{
    m_fixedSize = fixedSize;
    ApplySize();
}

void Tx11CustomEdit::ApplySize()
{
    // The height is 21 unless the font needs more: a taller font widens the edit, never cuts it.
    setFixedHeight(std::max(kEditHeight, minimumSizeHint().height()));
    if (const std::optional<int> width = EditFixedWidth(m_fixedSize)) {
        setFixedWidth(*width);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void Tx11CustomEdit::SetColorEnabled(const QColor &color)
{
    m_colorEnabled = color;
    update();
}

void Tx11CustomEdit::SetColorDisabled(const QColor &color)
{
    m_colorDisabled = color;
    update();
}

QColor Tx11CustomEdit::Color() const
{
    return palette().color(QPalette::Base);
}

void Tx11CustomEdit::SetColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

bool Tx11CustomEdit::acceptsTyped(const QString &typed) const
{
    // Several characters at once (an input method) go in only when each would, one by one.
    QString result = text();
    for (QChar c : typed) {
        if (!AcceptsChar(result, c))
            return false;
        result.append(c);
    }
    return true;
}

void Tx11CustomEdit::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Up)
            focusPreviousChild();
        else
            focusNextChild();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!EnterNeedsVisibleForm() || window()->isVisible())
            focusNextChild();
        event->accept();
        return;
    }
    if (!event->text().isEmpty() && !acceptsTyped(event->text())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void Tx11CustomEdit::focusInEvent(QFocusEvent *event)
{
    m_hasFocus = true;
    QLineEdit::focusInEvent(event);
}

void Tx11CustomEdit::focusOutEvent(QFocusEvent *event)
{
    // Qt also sends a focus-out to a widget that was about to get the focus when another one
    // takes it first; only an edit that had the focus is left.
    const bool hadFocus = m_hasFocus;
    m_hasFocus = false;
    QLineEdit::focusOutEvent(event);
    if (!hadFocus || g_exitCheckRunning || !leavesForAnotherControl(event))
        return;
    if (!isVisible() || !window()->isVisible())
        return;
    // Left for a Cancel or an Exit: what the edit holds is given up or left, never checked.
    if (LeavingToGiveUpEditing())
        return;
    // A refusal before this exit is over: the text has been put right or is checked again now.
    g_refusedFor = nullptr;
    m_exitReason = event->reason();
    RunGuarded([this] { DoExit(); });
    m_exitReason = Qt::OtherFocusReason;
}

void SetGivesUpEditing(QWidget *control)
{
    control->setProperty(kGivesUpEditingProperty, true);
}

bool GivesUpEditing(const QWidget *control)
{
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (w->property(kGivesUpEditingProperty).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool TakeExitRefusal(const QWidget *button)
{
    const QPointer<QWidget> refusedFor = std::exchange(g_refusedFor, nullptr);
    if (!refusedFor)
        return false;
    // A form in a window of an MDI area gives the focus it is given to that window.
    const QWidget *form = ParentForm(button);
    return refusedFor == button || refusedFor == form
        || (form && refusedFor == form->parentWidget() && qobject_cast<QMdiSubWindow *>(refusedFor));
}

void NoteExitRefusal(QWidget *taker)
{
    g_refusedFor = taker;
}

void Tx11CustomEdit::ReportExitError(const QString &arabic, const QString &english)
{
    // The focus has already gone to the control being entered. A control entered by a click,
    // or the form taking the focus before its action (focusOff), is told not to act on the
    // refused text; a control merely reached with Tab is not (be it a button, or the window
    // the Tab goes round to after the last edit), so that the next click acts.
    QWidget *taker = QApplication::focusWidget();
    const bool byKeyboard = m_exitReason == Qt::TabFocusReason || m_exitReason == Qt::BacktabFocusReason;
    const bool actsNow = !byKeyboard
        && (QGuiApplication::mouseButtons() != Qt::NoButton
            || (taker && (taker == ParentForm(this) || qobject_cast<QMdiSubWindow *>(taker))));
    NoteExitRefusal(taker != this && actsNow ? taker : nullptr);
    g_exitCheckRunning = true;
    const QPointer<Tx11CustomEdit> self(this);
    setFocus(Qt::OtherFocusReason);
    ShowError(BiText(arabic, english), this);
    if (self && isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
    g_exitCheckRunning = false;
}

void Tx11CustomEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        SetColor(isEnabled() ? m_colorEnabled : m_colorDisabled);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ApplySize();
    if (event->type() == QEvent::LayoutDirectionChange)
        alignForReadingOrder();
    QLineEdit::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx11Edit
// ---------------------------------------------------------------------------------------------

Tx11Edit::Tx11Edit(QWidget *parent) : Tx11CustomEdit(parent)
{}

qint64 Tx11Edit::AsInteger() const
{
    if (IsBlank(text()))
        return 0;
    return EditIntegerValue(text()).value_or(0);
}

void Tx11Edit::SetAsInteger(qint64 value)
{
    setText(QString::number(value));
}

bool Tx11Edit::IsEmpty() const
{
    return IsBlank(text());
}

bool Tx11Edit::AcceptsChar(const QString &text, QChar c) const
{
    return EditAcceptsChar(m_dataEntry, text, c);
}

void Tx11Edit::DoExit()
{
    if (!EditTextValid(m_dataEntry, text()))
        ReportExitError(QStringLiteral("الرقم غير صحيح."), QStringLiteral("Incorrect number."));
    if (OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------------------------------------
// TxEditButton
// ---------------------------------------------------------------------------------------------

TxEditButton::TxEditButton(QLineEdit *edit) : m_edit(edit), m_button(new Tx11BitBtn(edit))
{
    m_button->setObjectName(QStringLiteral("EditButton"));
    m_button->SetCaption_a(QStringLiteral("..."));
    m_button->SetCaption_e(QStringLiteral("..."));
    QFont bold = m_button->font();
    bold.setBold(true);
    m_button->SetFont_a(bold);
    m_button->SetFont_e(bold);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    QObject::connect(m_button, &QPushButton::clicked, edit, [this] { ButtonClick(); });
    placeButton();
}

QKeySequence TxEditButton::HotKey() const
{
    return m_button->HotKey();
}

void TxEditButton::SetHotKey(const QKeySequence &key)
{
    m_button->SetHotKey(key);
}

void TxEditButton::ButtonClick()
{
    if (!m_edit->isEnabled())
        return;
    if (OnButtonClick && !RunGuarded([this] { OnButtonClick(m_edit); }))
        return;
    m_edit->setFocus(Qt::OtherFocusReason);
}

void TxEditButton::placeButton()
{
    const bool rtl = BiDiModeOf(m_edit) == bdRightToLeft;
    const int reserved = ButtonWidth + 2;
    if (rtl)
        m_edit->setTextMargins(reserved, 0, 0, 0);
    else
        m_edit->setTextMargins(0, 0, reserved, 0);
    const int frame = m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_edit);
    const int left = rtl ? frame : m_edit->width() - frame - ButtonWidth;
    m_button->setGeometry(left, frame, ButtonWidth, std::max(m_edit->height() - 2 * frame, 0));
}

// ---------------------------------------------------------------------------------------------
// Tx11EditButton
// ---------------------------------------------------------------------------------------------

Tx11EditButton::Tx11EditButton(QWidget *parent) : Tx11Edit(parent), TxEditButton(this)
{}

void Tx11EditButton::resizeEvent(QResizeEvent *event)
{
    Tx11Edit::resizeEvent(event);
    placeButton();
}

void Tx11EditButton::changeEvent(QEvent *event)
{
    Tx11Edit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        placeButton();
}

// ---------------------------------------------------------------------------------------------
// Tx11TimeEdit
// ---------------------------------------------------------------------------------------------

Tx11TimeEdit::Tx11TimeEdit(QWidget *parent) : Tx11CustomEdit(parent)
{}

bool Tx11TimeEdit::AcceptsChar(const QString &text, QChar c) const
{
    return TimeEditAcceptsChar(text, c);
}

void Tx11TimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Pasting could bring in any text; the filter only lets typed characters in.
    if (event->matches(QKeySequence::Paste)) {
        QApplication::beep();
        event->accept();
        return;
    }
    Tx11CustomEdit::keyPressEvent(event);
}

void Tx11TimeEdit::DoExit()
{
    if (OnExit)
        OnExit(this);
    const std::optional<int> value = TimeEditValue(text());
    if (!value || (m_checkTime && !IsValidTimeValue(*value))) {
        ReportExitError(QStringLiteral("الوقت غير صحيح."), QStringLiteral("Incorrect time."));
        return;
    }
    setText(TimeEditText(*value));
}
