#pragma once

// The pairs of the bilingual standard controls (see widgets/Pellix11_Controls.h): which member of
// each pair a reading order shows, and the behaviour every such control and button shares.

#include "widgets/Pellix11_ReadingOrder.h"

#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <optional>

// ---------------------------------------------------------------------------------------------
// The pair rules
// ---------------------------------------------------------------------------------------------

// What the mixed reading orders (right-to-left without alignment, right-to-left reading only)
// do to a control.
enum class TxMixedOrder { Ignore, AsLeftToRight };

struct TxBiPairs
{
    QString Caption_a;
    QString Caption_e;
    QFont Font_a;
    QFont Font_e;
    QString Hint_a;
    QString Hint_e;
};

// What a reading-order switch puts on a control; an empty member is left as it is.
struct TxPairChoice
{
    std::optional<QString> caption;
    std::optional<QFont> font;
    std::optional<QString> hint;
};

// The table above. withHints: the control is a button.
TxPairChoice ChoosePair(const TxBiPairs &pairs, TBiDiMode mode, TxMixedOrder mixed, bool withHints);

// ---------------------------------------------------------------------------------------------
// The shared pair behaviour
// ---------------------------------------------------------------------------------------------

// The caption and font pairs of a bilingual control. A member derives from its Qt widget and
// from this class, shows captions through ShowCaption and passes its changeEvent here, so that
// it also follows a reading order it gets from a new parent.
class TxBiPairControl : public TxBiDiAware
{
public:
    TxBiPairControl(const TxBiPairControl &) = delete;
    TxBiPairControl &operator=(const TxBiPairControl &) = delete;

    const QString &Caption_a() const { return m_pairs.Caption_a; }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_pairs.Caption_e; }
    void SetCaption_e(const QString &caption);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);

    // Shows the pair of the reading order by the table.
    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    // Both pair fonts start as copies of the control's font.
    TxBiPairControl(QWidget *self, TxMixedOrder mixed, bool withHints);
    ~TxBiPairControl() override = default;

    // Both pair fonts become copies of the control's current font (after a member changed its
    // default font).
    void ResetPairFonts();
    // Call from the member's changeEvent: a new layout direction from the parent is a new
    // reading order.
    void PairChangeEvent(const QEvent *event);
    // Puts the caption on the control.
    virtual void ShowCaption(const QString &caption) = 0;

    QWidget *Self() const { return m_self; }
    bool ReadsRightToLeft() const { return BiDiModeOf(m_self) == bdRightToLeft; }
    void ApplyFont(const QFont &font);
    TxBiPairs m_pairs;

private:
    QWidget *m_self;
    TxMixedOrder m_mixed;
    bool m_withHints;
};

// Buttons add the hint pair and a hot key. The hot key joins the form's registry
// (widgets/Pellix11_HotKeys.h); the button leaves it when it is destroyed.
class TxBiButton : public TxBiPairControl
{
public:
    const QString &Hint_a() const { return m_pairs.Hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_pairs.Hint_e; }
    void SetHint_e(const QString &hint);

    // An empty sequence is no hot key. When the button's hint is blank it becomes the key's text
    // (e.g. "Ctrl+D").
    const QKeySequence &HotKey() const { return m_hotKey; }
    void SetHotKey(const QKeySequence &key);

    // The menu a click shows under the button instead of clicking; nullptr for none.
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }

protected:
    TxBiButton(QWidget *self, TxMixedOrder mixed);
    ~TxBiButton() override;

    // The button's hot key was pressed on its form while it is enabled.
    virtual void HotKeyPressed() = 0;

private:
    QKeySequence m_hotKey;
    QPointer<QMenu> m_popupMenu;
};
