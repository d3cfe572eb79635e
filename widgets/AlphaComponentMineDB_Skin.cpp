#include "widgets/AlphaComponentMineDB_Skin.h"

#include <QStringList>
#include <QStyle>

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

TxSkinned::TxSkinned(QWidget *self, const QString &section, bool sheet) : m_self(self), m_sheet(sheet)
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
