/*
 * Builds one modal message window and the free functions that show it for information, errors and
 * yes/no questions. The constructor makes all the buttons and pictures, sets language and text,
 * then sizes and places the window; one of the two Arrange calls must follow to choose the visible
 * buttons and the title before exec. The exec result is 1 or 2, which the question functions turn
 * into true or false. The free functions first pass a thread check that also handles logging, then
 * build a fresh window on the stack for that one call.
 */
#include "widgets/Pellix11_Form_Msg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace {

// Inner spacing of the toolbar and margins around the body panel and the text.
constexpr int kToolbarPadLeft = 2;
// One pixel above a 32-pixel button leaves one below it in the 34-pixel toolbar.
constexpr int kToolbarPadTop = 1;
constexpr int kToolbarPadRight = 2;
constexpr int kBodyMarginH = 8;
constexpr int kBodyMarginV = 4;
constexpr int kInfoMarginH = 8;
constexpr int kButtonGap = 2;

// Design lefts of Ok, Cancel, Yes and No in the toolbar.
constexpr int kDesignLefts[4] = {2, 82, 162, 242};

// A picture of our own for a style that has no message-box icons: a coloured disc with a mark.
QPixmap paintedIcon(int kind)
{
    // The arrays are indexed by kind without a range check, so kind must be 0 to 2; buildBody's
    // loop keeps to that.
    static const QColor colours[3] = {QColor(0x2d, 0x6c, 0xc0), QColor(0xc6, 0x28, 0x28), QColor(0x1f, 0x8a, 0x4c)};
    static const char *marks[3] = {"?", "!", "i"};
    QPixmap pixmap(TPellix11FormMsg::IconSize, TPellix11FormMsg::IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[kind]);
    painter.drawEllipse(pixmap.rect().adjusted(4, 4, -4, -4));
    QFont font(QStringLiteral("Arial"), 28, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QLatin1String(marks[kind]));
    return pixmap;
}

QPixmap kindIcon(const QStyle *style, int kind)
{
    // The order must match the Kind values: question 0, error 1, information 2.
    static const QStyle::StandardPixmap standard[3] = {QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxCritical,
                                                       QStyle::SP_MessageBoxInformation};
    const int size = TPellix11FormMsg::IconSize;
    QPixmap pixmap = style->standardIcon(standard[kind]).pixmap(size, size);
    if (pixmap.isNull())
        return paintedIcon(kind);
    // An icon may supply a smaller picture than asked for; scaling brings its longer side to 64
    // pixels without distorting it.
    if (pixmap.size() != QSize(size, size))
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QRect screenRect()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return QRect(0, 0, 800, 600);
}

QPushButton *newButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(true);
    return button;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

TPellix11FormMsg::TPellix11FormMsg(QWidget *owner, int kind, const QString &text)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Pellix11FormMsg"));
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(DesignWidth, DesignHeight);

    // Both parts must exist before the layouts take them in and before applyReadingOrder touches
    // the buttons and the text label.
    buildBody(kind);
    buildToolbar();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Stops the layout from imposing its own minimum size on the window; fitToText and
    // ensureToolbarWidth decide the size.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    auto *bodyFrame = new QVBoxLayout;
    bodyFrame->setContentsMargins(kBodyMarginH, kBodyMarginV, kBodyMarginH, kBodyMarginV);
    bodyFrame->addWidget(m_body);
    outer->addLayout(bodyFrame, 1);
    outer->addWidget(m_toolbar);

    // Must run before fitToText: right-to-left makes the label's font bold, and measuring with the
    // lighter font would give a window too narrow for the text.
    applyReadingOrder();
    m_info->setText(text);

    // Everything but the text's own width: the body's margins, the picture and the text margins.
    const bool hasIcon = kind >= KindQuestion && kind <= KindInfo;
    // With a picture this is 16 + 64 + 16 = 96 pixels, without one 32. It must be set before
    // fitToText, which adds it to the measured text width.
    m_extraWidth = 2 * kBodyMarginH + (hasIcon ? IconSize : 0) + 2 * kInfoMarginH;

    fitToText(text);
    centreOnScreen();
}

void TPellix11FormMsg::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setFixedHeight(ToolbarHeight);

    m_ok = newButton(m_toolbar, "btnOk", QStringLiteral("Ok"));
    m_cancel = newButton(m_toolbar, "btnCancel", QStringLiteral("Cancel"));
    m_yes = newButton(m_toolbar, "btnYes", QStringLiteral("Yes"));
    m_no = newButton(m_toolbar, "btnNo", QStringLiteral("No"));
    // Same order as kDesignLefts, since one index serves both arrays.
    QPushButton *buttons[4] = {m_ok, m_cancel, m_yes, m_no};
    for (int i = 0; i < 4; ++i) {
        placeButton(buttons[i], kDesignLefts[i]);
        connect(buttons[i], &QPushButton::clicked, this, &TPellix11FormMsg::Button_Click);
    }
}

void TPellix11FormMsg::buildBody(int kind)
{
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("P1"));

    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    static const char *iconNames[3] = {"IcQuestion", "IcError", "IcInfo"};
    for (int i = 0; i < 3; ++i) {
        m_icons[i] = new QLabel(m_body);
        m_icons[i]->setObjectName(QLatin1String(iconNames[i]));
        m_icons[i]->setFixedSize(IconSize, IconSize);
        m_icons[i]->setPixmap(kindIcon(style(), i));
        // A hidden label takes no room in the row, so the text starts right after the one visible
        // picture, or at the body's edge when kind is outside 0 to 2.
        m_icons[i]->setVisible(i == kind);
        row->addWidget(m_icons[i], 0, Qt::AlignTop);
    }

    m_info = new QLabel(m_body);
    m_info->setObjectName(QStringLiteral("Info"));
    // Markup characters in a message are shown as typed instead of being read as rich text.
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The label's own size hints are ignored, so a long text cannot push the layout; the label
    // just fills what the window's computed size leaves.
    m_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_info->setFont(QFont(QStringLiteral("Arial"), 12));
    // The text's margins lie inside the label: a letter drawn past its advance at either edge
    // (the first letter of an Arabic text, at the right) is still painted, not clipped.
    m_info->setContentsMargins(kInfoMarginH, 0, kInfoMarginH, 0);
    row->addWidget(m_info, 1);
}

void TPellix11FormMsg::applyReadingOrder()
{
    const bool rtl = IsRightToLeft();
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    if (!rtl)
        return;

    // The body follows the layout direction by itself; the toolbar's buttons stand at fixed
    // places and are mirrored here.
    QPushButton *buttons[4] = {m_ok, m_cancel, m_yes, m_no};
    // Mirrors each place within the design width: Ok moves from 2 to 348 - 2 - 80 = 266, No from
    // 242 to 26. The Arrange calls later place the buttons they show anew, from the real width.
    for (int i = 0; i < 4; ++i)
        placeButton(buttons[i], DesignWidth - kDesignLefts[i] - ButtonWidth);
    m_ok->setText(QStringLiteral("موافق"));
    m_cancel->setText(QStringLiteral("إهمال"));
    m_yes->setText(QStringLiteral("نعم"));
    m_no->setText(QStringLiteral("لا"));
    QFont font = m_info->font();
    font.setBold(true);
    m_info->setFont(font);
}

void TPellix11FormMsg::fitToText(const QString &text)
{
    // The division comes first, in whole numbers: a 1920-pixel screen allows 1280 pixels of text
    // before it wraps.
    const int maxTextWidth = screenRect().width() / 3 * 2;
    // The height of 64 given here is no cap: a text with more lines returns a taller rectangle,
    // which the height calculation below relies on.
    const QRect measured = m_info->fontMetrics().boundingRect(QRect(0, 0, maxTextWidth, IconSize),
                                                              Qt::TextWordWrap | Qt::TextExpandTabs, text);

    const int textHeight = std::max(measured.height(), static_cast<int>(IconSize));
    // The 106 - 64 = 42 pixels outside the picture are the 34-pixel toolbar and two 4-pixel
    // margins. A text 100 high gives a window of 142; one of 64 or less keeps 106.
    const int height = textHeight > IconSize ? textHeight + (DesignHeight - IconSize) : DesignHeight;
    setFixedSize(measured.width() + m_extraWidth, height);
}

void TPellix11FormMsg::centreOnScreen()
{
    const QRect screen = screenRect();
    // Reads the current size, so it has to be called again after each size change. A 400 by 106
    // window on a 1920 by 1080 screen lands at 760, 324.
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 3);
}

void TPellix11FormMsg::placeButton(QPushButton *button, int left)
{
    button->setGeometry(left, kToolbarPadTop, ButtonWidth, ButtonHeight);
}

// A text narrower than the visible buttons would leave them cut at the form's edges: the form
// is then widened to hold them, and placed again.
void TPellix11FormMsg::ensureToolbarWidth(int buttonsWidth)
{
    // One button needs 2 + 80 + 2 = 84 pixels, the Yes and No pair 166. A window with a picture is
    // at least 96 wide, so there only short questions get widened.
    const int needed = kToolbarPadLeft + buttonsWidth + kToolbarPadRight;
    if (width() >= needed)
        return;
    // The size was fixed by fitToText, so a plain resize could not widen the window; the fixed
    // size itself has to be replaced.
    setFixedSize(needed, height());
    centreOnScreen();
}

void TPellix11FormMsg::ArrangeSingleOk(const QString &title)
{
    m_cancel->hide();
    m_yes->hide();
    m_no->hide();
    setWindowTitle(title);
    ensureToolbarWidth(ButtonWidth);
    // Uses the width after any widening, so ensureToolbarWidth must come first. The toolbar spans
    // the whole window, which lets the window's width stand for the toolbar's.
    placeButton(m_ok, (width() - ButtonWidth) / 2);
    m_ok->show();
    m_ok->setDefault(true);
    m_ok->setFocus(Qt::OtherFocusReason);
}

void TPellix11FormMsg::ArrangeYesNo(const QString &title, bool yesIsDefault)
{
    m_ok->hide();
    m_cancel->hide();
    setWindowTitle(title);
    ensureToolbarWidth(2 * ButtonWidth + kButtonGap);

    // In a 300-pixel window the pair starts at (300 - 160 - 2) / 2 = 69 and the second button at
    // 151.
    const int left = (width() - 2 * ButtonWidth - kButtonGap) / 2;
    const int right = left + ButtonWidth + kButtonGap;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    placeButton(m_yes, rtl ? right : left);
    placeButton(m_no, rtl ? left : right);
    m_yes->show();
    m_no->show();

    QPushButton *preferred = yesIsDefault ? m_yes : m_no;
    preferred->setDefault(true);
    preferred->setFocus(Qt::OtherFocusReason);
}

void TPellix11FormMsg::Button_Click()
{
    // The four buttons share this slot and are told apart by sender, which is null in a direct
    // call; the window then stays open.
    const QObject *button = sender();
    if (button == m_ok || button == m_yes)
        done(AnswerOk);
    else if (button == m_cancel || button == m_no)
        done(AnswerCancel);
}

void TPellix11FormMsg::reject()
{
    // Esc and the window's close request arrive here. The base class would end with 0; this keeps
    // the result within the two Answer values.
    done(AnswerCancel);
}

// ---------------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------------

bool CanShowDialogs()
{
    // The cast gives null for a program with only a core or GUI application object, which cannot
    // show widgets.
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Writes the dialog's text to the trace log when the debug switch asks for it, and always when
// no window can be opened here. True when the dialog may be shown.
bool traceDialog(const char *prefix, const QString &text)
{
    const bool canShow = CanShowDialogs();
    if (DebugLogEnabled() || !canShow)
        WriteLog(QLatin1String(prefix) + text);
    return canShow;
}

// Focusing is a courtesy: a control that went away or cannot take the focus is left alone.
void focusControl(const QPointer<QWidget> &control)
{
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    control->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
}

void showSingle(int kind, const QString &title, const QString &text, QWidget *focus)
{
    // Events keep running while the dialog is open, so the control may be destroyed meanwhile; the
    // guarded pointer then turns null and focusControl does nothing.
    const QPointer<QWidget> control(focus);
    {
        // The inner block destroys the window before the focus is handed back to the control.
        TPellix11FormMsg form(nullptr, kind, text);
        form.ArrangeSingleOk(title);
        form.exec();
    }
    focusControl(control);
}

bool askYesNo(const QString &text, bool yesIsDefault)
{
    TPellix11FormMsg form(nullptr, TPellix11FormMsg::KindQuestion, text);
    form.ArrangeYesNo(BiText(QStringLiteral("تنبيه"), QStringLiteral("Alert")), yesIsDefault);
    // No, Esc and closing the window all end with 2 and so count as false.
    return form.exec() == TPellix11FormMsg::AnswerOk;
}

} // namespace

void ShowMsg(const QString &text, QWidget *focus)
{
    if (!traceDialog("ShowMsg: ", text))
        return;
    showSingle(TPellix11FormMsg::KindInfo, BiText(QStringLiteral("معلومات"), QStringLiteral("Information")), text,
               focus);
}

void ShowError(const QString &text, QWidget *focus)
{
    // Checked before the logging step, so an abort message leaves no trace there either.
    if (IsAbortMessage(text))
        return;
    if (!traceDialog("ShowError: ", text))
        return;
    showSingle(TPellix11FormMsg::KindError, BiText(QStringLiteral("خطأ"), QStringLiteral("Error")), text, focus);
}

void ShowErrorAbort(const QString &text, QWidget *focus)
{
    ShowError(text, focus);
    // Thrown even when ShowError displayed nothing, so callers never continue past this call.
    throw EAbort();
}

bool Sure(const QString &text, bool yesIsDefault)
{
    if (!traceDialog("Sure: ", text))
        return false; // nobody to ask: a question off the window thread is answered No
    return askYesNo(text + QLatin1Char(' ') + BiText(QStringLiteral("هل أنت متأكد؟"), QStringLiteral("Are you sure?")),
                    yesIsDefault);
}

bool SelectYes(const QString &text, bool yesIsDefault)
{
    // The answer is false here even when yesIsDefault is true; the default button counts only once
    // a window is shown.
    if (!traceDialog("SelectYes: ", text))
        return false;
    return askYesNo(text, yesIsDefault);
}
