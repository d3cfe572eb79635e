#include "widgets/AlphaComponentMineDB.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_IniForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QVariant>

namespace {

constexpr const char *kSkinSectionProperty = "skinSection";

QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// The face colour a border is drawn a shade darker than.
QColor faceOf(const TxSkinLook &look)
{
    return look.HasGradient() ? look.gradientTo : look.color;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Skin look
// ---------------------------------------------------------------------------------------------

QString SkinStyleSheet(const QString &selector, const TxSkinLook &look)
{
    QStringList face;
    if (look.HasGradient()) {
        face << QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                    .arg(colorText(look.gradientFrom), colorText(look.gradientTo));
    } else if (look.color.isValid()) {
        face << QStringLiteral("background-color: %1").arg(colorText(look.color));
    }
    if (faceOf(look).isValid()) {
        // A style sheet background replaces the style's bevel: the button keeps a frame.
        face << QStringLiteral("border: 1px solid %1").arg(colorText(faceOf(look).darker(150)));
        face << QStringLiteral("padding: 2px 6px");
    }
    if (look.textColor.isValid())
        face << QStringLiteral("color: %1").arg(colorText(look.textColor));
    if (look.cornerRadius > 0)
        face << QStringLiteral("border-radius: %1px").arg(look.cornerRadius);

    QStringList rules;
    if (!face.isEmpty())
        rules << selector + QStringLiteral(" { ") + face.join(QStringLiteral("; ")) + QStringLiteral("; }");
    if (look.hoverColor.isValid())
        rules << selector + QStringLiteral(":hover { background: %1; }").arg(colorText(look.hoverColor));
    return rules.join(QLatin1Char('\n'));
}

TxSkinned::TxSkinned(QWidget *self, const QString &section, bool sheet)
    : m_self(self), m_sheet(sheet)
{
    SetSkinSection(section);
}

void TxSkinned::SetSkinSection(const QString &section)
{
    m_section = section;
    m_self->setProperty(kSkinSectionProperty, section);
    // Property selectors are matched when the widget is polished: a polished widget is
    // polished again, a new one will be when it is first shown.
    if (m_self->testAttribute(Qt::WA_WState_Polished)) {
        m_self->style()->unpolish(m_self);
        m_self->style()->polish(m_self);
    }
    m_self->update();
}

void TxSkinned::SetSkinLook(const TxSkinLook &look)
{
    m_look = look;
    applyLook();
}

void TxSkinned::applyLook()
{
    if (m_sheet)
        m_self->setStyleSheet(SkinStyleSheet(QString::fromLatin1(m_self->metaObject()->className()), m_look));
    m_self->update();
}

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

TsSpeedButtonMod::TsSpeedButtonMod(QWidget *parent)
    : QToolButton(parent), TxBiButton(this, TxMixedOrder::Ignore),
      TxSkinned(this, QStringLiteral("SPEEDBUTTON"), true)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TsSpeedButtonMod::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

void TsSpeedButtonMod::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QToolButton::changeEvent(event);
}

TsBitBtnMod::TsBitBtnMod(QWidget *parent)
    : TsBitBtnMod(parent, QStringLiteral("BITBTN"))
{
}

TsBitBtnMod::TsBitBtnMod(QWidget *parent, const QString &section)
    : Tx11CustomBitBtn(parent), TxSkinned(this, section, true)
{
    unsetCursor();
}

void TsBitBtnMod::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

TsButtonMod::TsButtonMod(QWidget *parent)
    : TsBitBtnMod(parent, QStringLiteral("BUTTON_HUGE"))
{
}

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

TsPanelMod::TsPanelMod(QWidget *parent)
    : TsPanelMod(parent, QStringLiteral("PANEL"))
{
}

TsPanelMod::TsPanelMod(QWidget *parent, const QString &section)
    : QFrame(parent), TxSkinned(this, section, false)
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
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, false);
    if (choice.caption)
        SetCaption(*choice.caption);
    if (choice.font)
        applyFont(*choice.font);
}

QSize TsPanelMod::sizeHint() const
{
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

TsGradientPanelMod::TsGradientPanelMod(QWidget *parent)
    : TsPanelMod(parent, QStringLiteral("GRADIENTPANEL"))
{
    TxSkinLook look;
    look.gradientFrom = Qt::white;
    look.gradientTo = TxColorToQColor(clBtnFace);
    SetSkinLook(look);
}
