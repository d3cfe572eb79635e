#pragma once

// Two owner-drawn members of the bilingual family: a check box drawn with the library's own box
// pictures and a styled caption, which can enable and disable a linked control and moves the
// focus on with Enter; and a tool button that shows an icon beside its bilingual caption, with
// the state logic of a speed button (grouped, latched, flat with hot tracking), a hot key and an
// optional drop-down menu.

#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <functional>

class QShortcut;

// ---------------------------------------------------------------------------------------------
// Check box pictures and layout
// ---------------------------------------------------------------------------------------------

enum TxCheckBoxStyles { cbsStyle_1, cbsStyle_2, cbsStyle_3, cbsStyle_4 };

// The name of the box picture for the style and state: "CheckBox1_ON" ... "CheckBox4_OFF".
QString CheckBoxPictureName(TxCheckBoxStyles style, bool checked);

// The 16 x 16 box picture of that name, the letter case ignored; a null pixmap for any other name.
QPixmap CheckBoxPicture(const QString &name);

// Where a check box of the size draws its picture and caption.
struct TxCheckBoxLayout
{
    QPoint picture; // top-left corner of the 16 x 16 picture
    QRect caption; // the caption's rectangle
    int captionFlags; // QPainter::drawText flags for the caption (absolute alignment)
};

// Left-to-right: the picture at (0, 0), the caption 20 pixels in from the left, left-aligned.
// Right-to-left: the picture at (width - 16, 0), the caption ending 20 pixels in from the right,
// right-aligned. Both centre the caption vertically and wrap it at words; "&" is drawn as it is.
TxCheckBoxLayout CheckBoxLayout(const QSize &size, bool rightToLeft);

// ---------------------------------------------------------------------------------------------
// Tx11CheckBox
// ---------------------------------------------------------------------------------------------

// The mixed reading orders show the English pair. The caption is drawn with the pair of the
// reading order (even when that caption is blank) in the label's text styles. Defaults: 100 x
// 16, a tab stop, Tahoma 8 pt in navy, the parent showing through.
//
// Setting Checked from code sets the linked control's enabled state and raises no clicked. A
// click (mouse or Space) toggles the box, takes the focus, sets the linked control's enabled
// state and raises clicked. Enter moves the focus to the next control without toggling.
class Tx11CheckBox : public QAbstractButton, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11CheckBox(QWidget *parent = nullptr);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }

    // The control whose enabled state follows Checked; assigning it applies the state at once.
    // A destroyed control is forgotten.
    QWidget *Control() const { return m_linked.Control(); }
    void SetControl(QWidget *control) { m_linked.SetControl(control); }

    TxCheckBoxStyles Style() const { return m_style; }
    void SetStyle(TxCheckBoxStyles style);
    TxTextStyle TextStyle() const { return m_look.style; }
    void SetTextStyle(TxTextStyle style);
    const QColor &TextShade() const { return m_look.shade; }
    void SetTextShade(const QColor &color);
    int TextShadowPos() const { return m_look.shadowPos; }
    void SetTextShadowPos(int pos);
    QColor FontColor() const;
    void SetFontColor(const QColor &color);

    // The caption shown now (the pair member the last switch chose).
    const QString &Caption() const { return m_caption; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void ShowCaption(const QString &caption) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString pairCaption() const;
    QFont pairFont() const;

    TxLinkedControl m_linked{this};
    TxCheckBoxStyles m_style = cbsStyle_1;
    TxTextLook m_look;
    QString m_caption;
};

// ---------------------------------------------------------------------------------------------
// Icon button layout
// ---------------------------------------------------------------------------------------------

// The place of the icon beside the caption.
enum TxButtonLayout { blIconLeft, blIconRight, blIconTop, blIconBottom };

struct TxIconButtonPlaces
{
    QPoint icon; // top-left corner of the (square) icon
    QRect text; // the caption's rectangle

    bool operator==(const TxIconButtonPlaces &) const = default;
};

// Lays out a square icon of iconSize and a caption of textSize inside the client rectangle:
//  - right-to-left swaps the left and right layouts;
//  - across the layout's direction both are centred: (length - size + 1) / 2;
//  - spacing is 0 when the text has no width or there is no icon;
//  - margin -1 centres the pair: with a negative spacing margin and spacing are each a third of
//    the free length, otherwise margin = (length - (icon + spacing + text) + 1) / 2; a margin of
//    0 or more with a negative spacing puts the text in the middle of the rest:
//    spacing = (length - margin - icon - text) / 2;
//  - left: icon at margin, text after it and the spacing; right: icon at length - margin - icon,
//    text before it; top and bottom likewise downward;
//  - both places move by the client's top-left corner plus the press offset.
// Divisions truncate toward zero.
TxIconButtonPlaces IconButtonLayout(const QRect &client, int iconSize, const QSize &textSize, TxButtonLayout layout,
                                    int margin, int spacing, bool rightToLeft, const QPoint &pressOffset);

// ---------------------------------------------------------------------------------------------
// Tx11IconButton
// ---------------------------------------------------------------------------------------------

// The states of a speed button: up, disabled, pressed, latched down.
enum TxButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Buttons with the same GroupIndex (not 0) on the same parent form a group: at most one is down;
// with AllowAllUp off, a down button cannot be raised by clicking it again. The caption, font
// and hint pairs switch like a speed button's; the mixed reading orders show the English pair.
// The icon is IconEnabled, or IconDisabled while disabled (none when it is empty). Clicking, or
// the hot key, shows the popup menu under the button when one is set, else raises clicked. An
// "&" in the caption marks the accelerator (Alt and the letter click the button). Default size
// 22 x 23, not flat, transparent, margin -1, spacing 4.
class Tx11IconButton : public QAbstractButton, public TxBiButton
{
    Q_OBJECT

public:
    explicit Tx11IconButton(QWidget *parent = nullptr);

    const QString &Caption() const { return m_caption; }

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow);
    // Always false outside a group; a down button stays down while AllowAllUp is off.
    bool Down() const { return m_down; }
    void SetDown(bool down);
    TxButtonState State() const { return m_state; }

    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    TxButtonLayout Layout() const { return m_layout; }
    void SetLayout(TxButtonLayout layout);
    // -1 centres icon and caption; values below -1 are refused.
    int Margin() const { return m_margin; }
    void SetMargin(int margin);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    const QColor &Color() const { return m_color; }
    void SetColor(const QColor &color);

    const QIcon &IconEnabled() const { return m_iconEnabled; }
    void SetIconEnabled(const QIcon &icon);
    const QIcon &IconDisabled() const { return m_iconDisabled; }
    void SetIconDisabled(const QIcon &icon);

    // Raised by a double click on a button that is down.
    std::function<void()> OnDblClick;

    // What a click and the hot key do: the popup menu, or clicked.
    void Click();

    // The icon and caption places in the current state (for the painting and its checks).
    TxIconButtonPlaces Places() const;

    QSize sizeHint() const override;

protected:
    void ShowCaption(const QString &caption) override;
    void HotKeyPressed() override { Click(); }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int iconSize() const;
    QSize captionSize() const;
    int textFlags() const;
    bool pressedLook() const { return m_state == bsDown || m_state == bsExclusive; }
    void normaliseState();
    void notifyGroup();
    void groupChanged(const Tx11IconButton *sender);
    void updateAccelerator();
    void drawFace(QPainter &painter);

    QString m_caption;
    int m_groupIndex = 0;
    bool m_allowAllUp = false;
    bool m_down = false;
    TxButtonState m_state = bsUp;
    bool m_dragging = false;
    bool m_mouseInControl = false;
    bool m_flat = false;
    TxButtonLayout m_layout = blIconLeft;
    int m_margin = -1;
    int m_spacing = 4;
    bool m_transparent = true;
    QColor m_color;
    QIcon m_iconEnabled;
    QIcon m_iconDisabled;
    QShortcut *m_accelerator = nullptr;
};
