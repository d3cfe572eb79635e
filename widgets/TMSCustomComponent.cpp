/*
 * Gives a button, a label and a panel two sets of texts, one for each reading order. The button
 * and the label hand their change events to their bilingual bases, while the panel watches for
 * direction changes itself. The panel paints only its rounded background; its visible caption is a
 * child label that holds the caption and font pairs. Whatever can alter the caption's width or the
 * panel's size ends in layoutCaption, which measures the text and places that label again.
 */
#include "widgets/TMSCustomComponent.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_IniForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Together these leave 4 pixels free below the label: in a panel 40 high it is 35 high and runs
// from 1 to 36.
constexpr int kCaptionLabelTop = 1;
constexpr int kCaptionLabelShorter = 5;

} // namespace

// ---------------------------------------------------------------------------------------------
// TMyAdvGlassButton
// ---------------------------------------------------------------------------------------------

TMyAdvGlassButton::TMyAdvGlassButton(QWidget *parent)
    : QPushButton(parent),
      TxBiButton(this, TxMixedOrder::Ignore),
      TxSkinned(this, QStringLiteral("GLASSBUTTON"), true)
{
    TxSkinLook glass;
    glass.gradientFrom = QColor(0xFB, 0xFD, 0xFF);
    glass.gradientTo = QColor(0xC9, 0xDA, 0xEE);
    glass.hoverColor = QColor(0xE2, 0xEE, 0xFB);
    glass.cornerRadius = 4;
    SetSkinLook(glass);
}

void TMyAdvGlassButton::SetCornerRadius(int radius)
{
    // The whole look is copied and set back, so the gradient and hover colours survive a change of
    // radius. A negative radius becomes 0, which gives square corners.
    TxSkinLook look = SkinLook();
    look.cornerRadius = std::max(radius, 0);
    SetSkinLook(look);
}

void TMyAdvGlassButton::BiDiModeChanged(TBiDiMode mode)
{
    // Caption and hint are tested separately, so a pair that yields only one of them leaves the
    // other as shown.
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

void TMyAdvGlassButton::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QPushButton::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TMyAdvSmoothLabel
// ---------------------------------------------------------------------------------------------

TMyAdvSmoothLabel::TMyAdvSmoothLabel(QWidget *parent)
    : QLabel(parent),
      TxBiPairControl(this, TxMixedOrder::Ignore, false)
{
    // QLabel's default format guesses from the text, so a caption that looks like markup would be
    // shown formatted instead of literally.
    setTextFormat(Qt::PlainText);
}

void TMyAdvSmoothLabel::SetHint_a(const QString &hint)
{
    m_hint_a = hint;
    if (ReadsRightToLeft())
        setToolTip(hint);
}

void TMyAdvSmoothLabel::SetHint_e(const QString &hint)
{
    m_hint_e = hint;
    if (!ReadsRightToLeft())
        setToolTip(hint);
}

QColor TMyAdvSmoothLabel::Color() const
{
    // The fill flag tells whether a colour is set: the palette has a window colour even when none
    // was given, so without the flag the result is an invalid colour.
    return autoFillBackground() ? palette().color(QPalette::Window) : QColor();
}

void TMyAdvSmoothLabel::SetColor(const QColor &color)
{
    // An invalid colour only switches the fill off and leaves the palette entry as it was.
    QPalette pal = palette();
    if (color.isValid())
        pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(color.isValid());
}

void TMyAdvSmoothLabel::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QLabel::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TMYCurvyPanelSmooth
// ---------------------------------------------------------------------------------------------

int CurvyCaptionWidth(const QString &caption, const QFont &font)
{
    // The 20 pixels are the first part of the padding; CurvyCaptionPlace adds another 20, so the
    // label ends up 40 wider than its text.
    return QFontMetrics(font).horizontalAdvance(caption) + 20;
}

std::optional<TxCurvyCaptionPlace> CurvyCaptionPlace(TBiDiMode mode, int panelWidth, int captionWidth)
{
    // With a panel 300 wide and a text of 80, captionWidth is 100: the label is 120 wide at left
    // 300 - 110 - 20 = 170 and ends at 290. Left-to-right it runs from 20 to 140.
    if (mode == bdRightToLeft)
        return TxCurvyCaptionPlace{panelWidth - (captionWidth + 10) - 20, captionWidth + 20};
    if (mode == bdLeftToRight)
        return TxCurvyCaptionPlace{20, captionWidth + 20};
    return std::nullopt;
}

TMYCurvyPanelSmooth::TMYCurvyPanelSmooth(QWidget *parent) : QFrame(parent), m_color(TxColorToQColor(clWhite))
{
    m_font = QWidget::font();
    m_label = new TMyAdvSmoothLabel(this);
    m_label->setObjectName(QStringLiteral("CaptionLabel"));
    m_label->SetColor(TxColorToQColor(14475740));
    m_label->setAlignment(Qt::AlignCenter);
    // In a mixed reading order layoutCaption only changes the height, so the top has to be set
    // here beforehand.
    m_label->move(0, kCaptionLabelTop);
    layoutCaption();
}

bool TMYCurvyPanelSmooth::readsRightToLeft() const
{
    // The mixed orders count as not right-to-left, so under them the _e setters are the ones that
    // take effect at once.
    return BiDiModeOf(this) == bdRightToLeft;
}

void TMYCurvyPanelSmooth::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TMYCurvyPanelSmooth::SetCaption_a(const QString &caption)
{
    m_label->SetCaption_a(caption);
    if (readsRightToLeft())
        SetCaption(caption);
    layoutCaption();
}

void TMYCurvyPanelSmooth::SetCaption_e(const QString &caption)
{
    m_label->SetCaption_e(caption);
    if (!readsRightToLeft())
        SetCaption(caption);
    layoutCaption();
}

void TMYCurvyPanelSmooth::SetFont_a(const QFont &font)
{
    m_label->SetFont_a(font);
    layoutCaption();
}

void TMYCurvyPanelSmooth::SetFont_e(const QFont &font)
{
    m_label->SetFont_e(font);
    layoutCaption();
}

void TMYCurvyPanelSmooth::SetHint_a(const QString &hint)
{
    m_hint_a = hint;
    if (readsRightToLeft())
        setToolTip(hint);
}

void TMYCurvyPanelSmooth::SetHint_e(const QString &hint)
{
    m_hint_e = hint;
    if (!readsRightToLeft())
        setToolTip(hint);
}

void TMYCurvyPanelSmooth::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TMYCurvyPanelSmooth::SetRounding(int rounding)
{
    m_rounding = std::max(rounding, 0);
    update();
}

void TMYCurvyPanelSmooth::BiDiModeChanged(TBiDiMode mode)
{
    // A mixed order leaves caption, font, hint and label place untouched.
    if (mode != bdLeftToRight && mode != bdRightToLeft)
        return;
    const bool arabic = mode == bdRightToLeft;
    const QString &caption = arabic ? m_label->Caption_a() : m_label->Caption_e();
    // Caption and font move together: with a blank caption the font of that language is not taken
    // over either.
    if (!IsBlank(caption)) {
        m_caption = caption;
        m_font = arabic ? m_label->Font_a() : m_label->Font_e();
    }
    // Unlike the caption, a blank hint is applied and clears the tooltip, so the other language's
    // hint doesn't linger.
    setToolTip(arabic ? m_hint_a : m_hint_e);
    layoutCaption();
}

void TMYCurvyPanelSmooth::layoutCaption()
{
    // The label is measured with what it shows in the panel's reading order: the pair of that
    // language, or the caption it keeps when that pair is blank, so that the caption is never
    // cut. (The panel may be told of a switch before its label.)
    const TBiDiMode mode = BiDiModeOf(this);
    // Starts from what the label shows now, which stays the measure when no pair is chosen below.
    QString caption = m_label->text();
    QFont font = m_label->font();
    TxBiPairs pairs;
    pairs.Caption_a = m_label->Caption_a();
    pairs.Caption_e = m_label->Caption_e();
    pairs.Font_a = m_label->Font_a();
    pairs.Font_e = m_label->Font_e();
    const TxPairChoice shown = ChoosePair(pairs, mode, TxMixedOrder::Ignore, false);
    if (shown.caption) {
        caption = *shown.caption;
        font = *shown.font;
    }
    const int captionWidth = CurvyCaptionWidth(caption, font);
    const std::optional<TxCurvyCaptionPlace> place = CurvyCaptionPlace(mode, width(), captionWidth);
    // Stops at 0 for a panel less than 5 pixels high.
    const int height = std::max(this->height() - kCaptionLabelShorter, 0);
    if (place)
        m_label->setGeometry(place->left, kCaptionLabelTop, place->width, height);
    else
        m_label->resize(m_label->width(), height);
    m_label->update();
}

void TMYCurvyPanelSmooth::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_color.darker(130));
    painter.setBrush(m_color);
    // The half-pixel inset centres the one-pixel outline on whole pixels. In a panel 100 wide it
    // runs from 0.5 to 99.5 and isn't cut at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_rounding, m_rounding);
}

void TMYCurvyPanelSmooth::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Right-to-left, the label's left depends on the panel's width, so it must move with each
    // resize. Only the child's geometry changes here, so this doesn't trigger another resize of
    // the panel.
    layoutCaption();
}

void TMYCurvyPanelSmooth::changeEvent(QEvent *event)
{
    // The event doesn't carry the new order, so it is read back from the widget.
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(this));
    if (event->type() == QEvent::FontChange)
        update();
    QFrame::changeEvent(event);
}
