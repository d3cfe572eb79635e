#pragma once

// The glass button, the smooth label and the curvy panel: bilingual faces of the sample
// controls of the appearance settings. All three follow the form's language switch through
// their reading order (widgets/Pellix11_Controls.h); a blank caption never replaces the shown
// caption or font, and the mixed reading orders change nothing.

#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Controls.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <optional>

// ---------------------------------------------------------------------------------------------
// TMyAdvGlassButton
// ---------------------------------------------------------------------------------------------

// A rounded button with a glass gradient; skin section "GLASSBUTTON". Its caption and hint
// switch with the reading order (the font stays), and its hot key clicks it (see TsSpeedButtonMod).
class TMyAdvGlassButton : public QPushButton, public TxBiButton, public TxSkinned
{
    Q_OBJECT

public:
    explicit TMyAdvGlassButton(QWidget *parent = nullptr);

    // The radius of the corners in pixels (part of the skin look).
    int CornerRadius() const { return SkinLook().cornerRadius; }
    void SetCornerRadius(int radius);

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void HotKeyPressed() override { click(); }
    void changeEvent(QEvent *event) override;
};

// ---------------------------------------------------------------------------------------------
// TMyAdvSmoothLabel
// ---------------------------------------------------------------------------------------------

// A label with caption, font and hint pairs: a switch shows the caption and font of the new
// language; the hint pair only applies when set (Hint_a while right-to-left, Hint_e otherwise).
// The text is plain (no markup). Color, when valid, fills the label's background.
class TMyAdvSmoothLabel : public QLabel, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit TMyAdvSmoothLabel(QWidget *parent = nullptr);

    const QString &Hint_a() const { return m_hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_hint_e; }
    void SetHint_e(const QString &hint);

    QColor Color() const;
    void SetColor(const QColor &color);

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void changeEvent(QEvent *event) override;

private:
    QString m_hint_a;
    QString m_hint_e;
};

// ---------------------------------------------------------------------------------------------
// TMYCurvyPanelSmooth
// ---------------------------------------------------------------------------------------------

// The width the curvy panel gives a caption: its text width + 20.
int CurvyCaptionWidth(const QString &caption, const QFont &font);

struct TxCurvyCaptionPlace
{
    int left;
    int width;

    bool operator==(const TxCurvyCaptionPlace &) const = default;
};

// Where the caption label of a curvy panel stands, for the caption width W (CurvyCaptionWidth):
// right-to-left: W + 20 wide with its right edge 10 pixels inside the panel's right edge
// (left = panel width - (W + 10) - 20); left-to-right: W + 20 wide at left 20; the mixed orders:
// nowhere new (no value).
std::optional<TxCurvyCaptionPlace> CurvyCaptionPlace(TBiDiMode mode, int panelWidth, int captionWidth);

// A rounded panel that shows its caption through a smooth label at its leading end. The caption
// and font pairs are the label's; the hint pair is the panel's own (a switch shows the hint of
// the new language). The label is 5 pixels lower than the panel, 1 pixel from its top, coloured
// 14475740, and is laid out again on every resize, caption or font change and language switch.
// Caption and Font are the panel's own values for the form's code (the label shows the pairs).
class TMYCurvyPanelSmooth : public QFrame, public TxBiDiAware
{
    Q_OBJECT

public:
    explicit TMYCurvyPanelSmooth(QWidget *parent = nullptr);

    TMyAdvSmoothLabel *CaptionLabel() const { return m_label; }

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // Not the widget's font: a value kept for the form's code, set from the pair of the
    // language on each switch; nothing is drawn with it.
    const QFont &Font() const { return m_font; }
    void SetFont(const QFont &font) { m_font = font; }

    const QString &Caption_a() const { return m_label->Caption_a(); }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_label->Caption_e(); }
    void SetCaption_e(const QString &caption);
    const QFont &Font_a() const { return m_label->Font_a(); }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_label->Font_e(); }
    void SetFont_e(const QFont &font);
    const QString &Hint_a() const { return m_hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_hint_e; }
    void SetHint_e(const QString &hint);

    const QColor &Color() const { return m_color; }
    void SetColor(const QColor &color);
    // The radius of the panel's corners.
    int Rounding() const { return m_rounding; }
    void SetRounding(int rounding);

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool readsRightToLeft() const;
    void layoutCaption();

    TMyAdvSmoothLabel *m_label = nullptr;
    QString m_caption;
    QFont m_font;
    QString m_hint_a;
    QString m_hint_e;
    QColor m_color;
    int m_rounding = 8;
};
