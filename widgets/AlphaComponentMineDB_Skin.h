#pragma once

// The skins of the skinned controls (see widgets/AlphaComponentMineDB.h): the look the appearance
// settings give a control and the style sheet it is written as.

#include <QColor>
#include <QString>
#include <QWidget>

// ---------------------------------------------------------------------------------------------
// Skin look
// ---------------------------------------------------------------------------------------------

// An invalid colour or a radius of 0 leaves that part to the skin.
struct TxSkinLook
{
    QColor color; // face or background
    QColor gradientFrom; // with gradientTo: a gradient from top to bottom in place of the colour
    QColor gradientTo;
    QColor hoverColor; // buttons: the face while the pointer is over them
    QColor textColor;
    int cornerRadius = 0;

    bool operator==(const TxSkinLook &) const = default;
    bool HasGradient() const { return gradientFrom.isValid() && gradientTo.isValid(); }
};

// The style sheet rules that give widgets matching the selector the look; empty when the look
// sets nothing.
QString SkinStyleSheet(const QString &selector, const TxSkinLook &look);

// The skin section and look of a skinned control.
class TxSkinned
{
public:
    TxSkinned(const TxSkinned &) = delete;
    TxSkinned &operator=(const TxSkinned &) = delete;

    const QString &SkinSection() const { return m_section; }
    void SetSkinSection(const QString &section);
    const TxSkinLook &SkinLook() const { return m_look; }
    void SetSkinLook(const TxSkinLook &look);

protected:
    // sheet: the look is applied as the control's own style sheet (buttons); otherwise the
    // control paints it (panels).
    TxSkinned(QWidget *self, const QString &section, bool sheet);
    virtual ~TxSkinned() = default;

private:
    void applyLook();

    QWidget *m_self;
    QString m_section;
    TxSkinLook m_look;
    bool m_sheet;
};
