/*
 * Paints a captioned panel from its skin look and keeps a right-to-left and a left-to-right
 * variant of caption, hint and font. Setting a variant stores it and passes it on only when it
 * fits the current reading order; a later change of layout direction chooses from the stored pairs
 * again. What is shown ends in one caption and the widget's own font, which both the size hints
 * and the painting read.
 */
#include "widgets/AlphaComponentMineDB_Panels.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Widgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

TsPanelMod::TsPanelMod(QWidget *parent) : TsPanelMod(parent, QStringLiteral("PANEL"))
{}

// QFrame stands before TxSkinned because the skin's constructor already sets a property on the
// widget. Both stored fonts start as the widget's own, so a change of reading order has a usable
// font before either is set.
TsPanelMod::TsPanelMod(QWidget *parent, const QString &section) : QFrame(parent), TxSkinned(this, section, false)
{
    m_pairs.Font_a = font();
    m_pairs.Font_e = font();
}

bool TsPanelMod::readsRightToLeft() const
{
    return BiDiModeOf(this) == bdRightToLeft;
}

void TsPanelMod::applyFont(const QFont &font)
{
    if (this->font() != font)
        setFont(font);
    updateGeometry();
}

void TsPanelMod::SetCaption(const QString &caption)
{
    m_caption = caption;
    updateGeometry();
    update();
}

void TsPanelMod::SetCaption_a(const QString &caption)
{
    m_pairs.Caption_a = caption;
    if (readsRightToLeft())
        SetCaption(caption);
    update();
}

void TsPanelMod::SetCaption_e(const QString &caption)
{
    m_pairs.Caption_e = caption;
    if (!readsRightToLeft())
        SetCaption(caption);
    update();
}

void TsPanelMod::SetHint_a(const QString &hint)
{
    m_pairs.Hint_a = hint;
    if (readsRightToLeft())
        setToolTip(hint);
}

void TsPanelMod::SetHint_e(const QString &hint)
{
    m_pairs.Hint_e = hint;
    if (!readsRightToLeft())
        setToolTip(hint);
}

void TsPanelMod::SetFont_a(const QFont &font)
{
    m_pairs.Font_a = font;
    if (readsRightToLeft())
        applyFont(font);
    update();
}

void TsPanelMod::SetFont_e(const QFont &font)
{
    m_pairs.Font_e = font;
    if (BiDiModeOf(this) == bdLeftToRight)
        applyFont(font);
    update();
}

void TsPanelMod::BiDiModeChanged(TBiDiMode mode)
{
    // An empty choice leaves the shown caption or font as it is, so each is tested before it is
    // used.
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, false);
    if (choice.caption)
        SetCaption(*choice.caption);
    if (choice.font)
        applyFont(*choice.font);
}

QSize TsPanelMod::sizeHint() const
{
    // Without a layout the panel asks for 185 by 41, or more when the caption needs it: a caption
    // 200 wide and 15 high has a minimum of 208 by 21, which gives 208 by 41.
    const QSize own = layout() ? QFrame::sizeHint() : QSize(185, 41);
    return own.expandedTo(minimumSizeHint());
}

QSize TsPanelMod::minimumSizeHint() const
{
    QSize least = layout() ? QFrame::minimumSizeHint() : QSize(0, 0);
    if (!m_caption.isEmpty()) {
        const QFontMetrics metrics(font());
        least = least.expandedTo(QSize(metrics.horizontalAdvance(m_caption), metrics.height()) + QSize(8, 6));
    }
    return least;
}

void TsPanelMod::paintEvent(QPaintEvent *event)
{
    const TxSkinLook &look = SkinLook();
    QPainter painter(this);
    QBrush face = palette().window();
    if (look.HasGradient()) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, look.gradientFrom);
        gradient.setColorAt(1, look.gradientTo);
        face = QBrush(gradient);
    } else if (look.color.isValid()) {
        face = QBrush(look.color);
    }
    if (look.cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(rect()), look.cornerRadius, look.cornerRadius);
    } else {
        painter.fillRect(rect(), face);
    }
    // The first painter ends before QFrame draws its frame, since only one painter may be active
    // on a widget at a time. The frame thus lies over the face, and the caption over both.
    painter.end();
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter text(this);
    text.setLayoutDirection(layoutDirection());
    text.setFont(font());
    text.setPen(look.textColor.isValid() ? look.textColor : palette().color(QPalette::WindowText));
    text.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

void TsPanelMod::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(this));
    QFrame::changeEvent(event);
}

TsGradientPanelMod::TsGradientPanelMod(QWidget *parent) : TsPanelMod(parent, QStringLiteral("GRADIENTPANEL"))
{
    // Both ends must be valid for the gradient to count; with one alone the panel would fall back
    // to its plain colour.
    TxSkinLook look;
    look.gradientFrom = Qt::white;
    look.gradientTo = TxColorToQColor(clBtnFace);
    SetSkinLook(look);
}
