#pragma once

// The skinned bilingual panels, plain and gradient (see widgets/AlphaComponentMineDB.h).

#include "widgets/AlphaComponentMineDB_Skin.h"
#include "widgets/Pellix11_Controls_Pairs.h"

#include <QFont>
#include <QFrame>
#include <QString>

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

// A panel with a centred caption; skin section "PANEL". Hint_a shows at once while the panel
// reads right-to-left, Hint_e in any other order; Font_a shows at once while it reads
// right-to-left, Font_e only while it reads exactly left-to-right. It fills itself with the
// look's gradient or colour (else the palette's window colour) and draws the caption in the
// look's text colour (else the palette's).
class TsPanelMod : public QFrame, public TxBiDiAware, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsPanelMod(QWidget *parent = nullptr);

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

    const QString &Caption_a() const { return m_pairs.Caption_a; }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_pairs.Caption_e; }
    void SetCaption_e(const QString &caption);
    const QString &Hint_a() const { return m_pairs.Hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_pairs.Hint_e; }
    void SetHint_e(const QString &hint);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);

    void BiDiModeChanged(TBiDiMode mode) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    TsPanelMod(QWidget *parent, const QString &section);
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool readsRightToLeft() const;
    void applyFont(const QFont &font);

    TxBiPairs m_pairs;
    QString m_caption;
};

// The gradient panel of caption bars and tool bars; skin section "GRADIENTPANEL". Its look
// starts as a gradient from white to the button face.
class TsGradientPanelMod : public TsPanelMod
{
    Q_OBJECT

public:
    explicit TsGradientPanelMod(QWidget *parent = nullptr);
};
