#pragma once

// The skinned bilingual buttons (see widgets/AlphaComponentMineDB.h).

#include "widgets/AlphaComponentMineDB_Skin.h"
#include "widgets/Pellix11_Controls_Buttons.h"
#include "widgets/Pellix11_Controls_Pairs.h"

#include <QString>
#include <QToolButton>

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

// The three buttons: a hot key (widgets/Pellix11_HotKeys.h; pressing it clicks the enabled button
// and consumes the key); SetFont_a and SetFont_e store the pair font and show it when the
// reading order matches, but a switch keeps the button's font.

// A flat-capable tool button; skin section "SPEEDBUTTON".
class TsSpeedButtonMod : public QToolButton, public TxBiButton, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsSpeedButtonMod(QWidget *parent = nullptr);

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void HotKeyPressed() override { click(); }
    void changeEvent(QEvent *event) override;
};

// A bitmap button: glyph side and modal result as the library's bit button; its hot key runs
// the whole click (handlers, then the modal result). Skin section "BITBTN".
class TsBitBtnMod : public Tx11CustomBitBtn, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsBitBtnMod(QWidget *parent = nullptr);

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    TsBitBtnMod(QWidget *parent, const QString &section);
    void HotKeyPressed() override { Click(); }
};

// A push button, as the bitmap button; skin section "BUTTON_HUGE".
class TsButtonMod : public TsBitBtnMod
{
    Q_OBJECT

public:
    explicit TsButtonMod(QWidget *parent = nullptr);
};
