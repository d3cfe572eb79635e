/*
 * Checks the skinned buttons and panels, which carry an Arabic and an English value for caption,
 * hint and font and choose between them by the form's reading order. Most button cases run on
 * three classes through one table, reaching the pair setters by a cast to TxBiButton. Buttons and
 * panels follow different rules for font and hint, so each has its own table of cases. The rest
 * covers which button a hot key goes to, and how a TxSkinLook turns into a style sheet or is
 * painted.
 */
#include "widgets/AlphaComponentMineDB.h"

#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_IniForm.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Made when asked for: a font made before the application object has other metrics.
QFont arabicFont()
{
    return QFont(QStringLiteral("Tahoma"), 13);
}

QFont englishFont()
{
    return QFont(QStringLiteral("Arial"), 9);
}

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

// The three buttons behind one face, so that each case runs on all of them.
struct AnyButton
{
    const char *kind;
    // Makes the button as a child of the given form, which owns it and frees it at the end of the
    // case.
    std::function<QAbstractButton *(QWidget *)> make;
};

const AnyButton kButtons[] = {
    {"speed button", [](QWidget *p) { return static_cast<QAbstractButton *>(new TsSpeedButtonMod(p)); }},
    {"bit button", [](QWidget *p) { return static_cast<QAbstractButton *>(new TsBitBtnMod(p)); }},
    {"button", [](QWidget *p) { return static_cast<QAbstractButton *>(new TsButtonMod(p)); }},
};

// The pair setters are not part of QAbstractButton, so they are reached by a run-time cast. It
// gives null for a button without this base, so each class in kButtons must derive from
// TxBiButton.
TxBiButton *pairsOf(QAbstractButton *button)
{
    return dynamic_cast<TxBiButton *>(button);
}

// Text and tool tip follow the form's reading order, while the font stays the English one,
// whatever order the form goes to.
TEST(SkinnedButtons, SwitchCaptionAndHintButKeepTheFont)
{
    struct Case
    {
        const char *name;
        QString captionE;
        // The order the form goes to last, after it has been in bdRightToLeft.
        TBiDiMode to;
        QString caption;
        QString hint;
    };
    // A blank value counts differently for the two texts. With an English caption of space and
    // tab, the way back to left-to-right leaves the Arabic caption standing, but the empty English
    // hint is still applied and clears the Arabic one. The mixed orders leave both texts as the
    // step before set them.
    const Case cases[] = {
        {"Arabic", QStringLiteral("Save"), bdRightToLeft, QStringLiteral("حفظ"), QStringLiteral("حفظ السجل")},
        {"back to English", QStringLiteral("Save"), bdLeftToRight, QStringLiteral("Save"), QString()},
        {"blank English caption keeps Arabic, hint still English", QStringLiteral(" \t"), bdLeftToRight,
         QStringLiteral("حفظ"), QString()},
        {"mixed order changes nothing", QStringLiteral("Save"), bdRightToLeftNoAlign, QStringLiteral("حفظ"),
         QStringLiteral("حفظ السجل")},
        {"the other mixed order neither", QStringLiteral("Save"), bdRightToLeftReadingOnly, QStringLiteral("حفظ"),
         QStringLiteral("حفظ السجل")},
    };
    for (const AnyButton &kind : kButtons) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.kind) + ": " + c.name);
            QWidget form;
            // The order is set before the button is made, so the start does not depend on the
            // order the application has.
            SetBiDiMode(&form, bdLeftToRight);
            QAbstractButton *button = kind.make(&form);
            TxBiButton *pairs = pairsOf(button);
            pairs->SetFont_e(englishFont());
            pairs->SetFont_a(arabicFont());
            pairs->SetCaption_e(c.captionE);
            pairs->SetCaption_a(QStringLiteral("حفظ"));
            pairs->SetHint_a(QStringLiteral("حفظ السجل"));
            pairs->SetHint_e(QString());
            // Going to Arabic first gives each case something to keep or to change: without it, a
            // mixed order would be tested on English texts, and the way back to English would be
            // no switch at all.
            SetBiDiMode(&form, bdRightToLeft);
            SetBiDiMode(&form, c.to);
            EXPECT_EQ(button->text(), c.caption);
            EXPECT_EQ(button->toolTip(), c.hint);
            // The English font was applied by its setter while the form was left-to-right. The
            // Arabic one was only stored, and the switch does not bring it out.
            EXPECT_EQ(button->font(), englishFont());
        }
    }
}

// A font setter changes the visible font only when the form is in that setter's own order. In a
// left-to-right form the Arabic font is stored and can be read back, but does not show.
TEST(SkinnedButtons, FontSettersApplyOnlyInTheirOrder)
{
    for (const AnyButton &kind : kButtons) {
        SCOPED_TRACE(kind.kind);
        QWidget form;
        SetBiDiMode(&form, bdLeftToRight);
        QAbstractButton *button = kind.make(&form);
        // The default font depends on platform and style, so it is read here rather than written
        // as a constant.
        const QFont start = button->font();
        pairsOf(button)->SetFont_a(arabicFont());
        EXPECT_EQ(button->font(), start);
        EXPECT_EQ(pairsOf(button)->Font_a(), arabicFont());
        pairsOf(button)->SetFont_e(englishFont());
        EXPECT_EQ(button->font(), englishFont());
    }
}

// The key's name becomes the tool tip only where there is none yet, so the tool tip has to be set
// before the hot key for this case to mean anything.
TEST(SkinnedButtons, HotKeyFillsABlankHint)
{
    for (const AnyButton &kind : kButtons) {
        SCOPED_TRACE(kind.kind);
        QWidget form;
        QAbstractButton *blank = kind.make(&form);
        QAbstractButton *hinted = kind.make(&form);
        hinted->setToolTip(QStringLiteral("Search"));
        pairsOf(blank)->SetHotKey(QKeySequence(Qt::Key_F3));
        pairsOf(hinted)->SetHotKey(QKeySequence(Qt::Key_F3));
        EXPECT_EQ(blank->toolTip(), QStringLiteral("F3"));
        EXPECT_EQ(hinted->toolTip(), QStringLiteral("Search"));
    }
}

// Two buttons share Return with a line edit that has the focus. The key goes to the enabled button
// made last and never reaches the edit, which the count of returnPressed shows.
TEST(SkinnedButtons, NewestEnabledButtonTakesTheKeyAndConsumesIt)
{
    QWidget form;
    auto *layout = new QHBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *older = new TsSpeedButtonMod(&form);
    auto *newer = new TsButtonMod(&form); // made later, in code
    layout->addWidget(edit);
    layout->addWidget(older);
    layout->addWidget(newer);
    int olderClicks = 0;
    int newerClicks = 0;
    int returns = 0;
    QObject::connect(older, &QToolButton::clicked, [&] { ++olderClicks; });
    QObject::connect(newer, &QPushButton::clicked, [&] { ++newerClicks; });
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returns; });
    older->SetHotKey(QKeySequence(Qt::Key_Return));
    newer->SetHotKey(QKeySequence(Qt::Key_Return));
    // The key is sent to the edit as the focus widget, so the window must be active and the edit
    // focused before the first click.
    ASSERT_TRUE(vhtest::ShowActive(form));
    edit->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return edit->hasFocus(); }));

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(newerClicks, 1);
    EXPECT_EQ(olderClicks, 0);
    EXPECT_EQ(returns, 0);

    // A disabled button is passed over and the next older one takes the key. It is still consumed,
    // so the edit's count stays at 0.
    newer->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(olderClicks, 1);
    EXPECT_EQ(returns, 0);

    // A destroyed button leaves the form's hot keys.
    delete older;
    // One button is disabled and the other gone, so nobody takes Return and the edit gets it for
    // the first time.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
}

// The hot key must do what a mouse click does: emit clicked once, then end the dialog with the
// button's modal result.
TEST(SkinnedButtons, BitButtonHotKeyRunsTheClickThenItsModalResult)
{
    QDialog dialog;
    auto *layout = new QHBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *ok = new TsBitBtnMod(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    ok->SetModalResult(QDialog::Accepted);
    ok->SetHotKey(QKeySequence(Qt::Key_Return));
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    // exec() blocks until the dialog ends, so the key is dispatched from the answer object while
    // the dialog is running. Dispatch returning true means that a button took the key.
    vhtest::ModalAnswer<QDialog> answer(
        [&](QDialog *) { EXPECT_TRUE(TxHotKeys::Dispatch(edit, QKeyCombination(Qt::Key_Return))); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(clicks, 1);
}

// Code that picks out library bit buttons by a cast to Tx11BitBtn passes these classes by. The
// last line fixes that TsButtonMod is itself a TsBitBtnMod, so a cast to that class finds both.
TEST(SkinnedButtons, SkinnedButtonsAreNoLibraryBitButtons)
{
    TsBitBtnMod bit;
    TsButtonMod button;
    EXPECT_EQ(qobject_cast<Tx11BitBtn *>(&bit), nullptr);
    EXPECT_EQ(qobject_cast<Tx11BitBtn *>(&button), nullptr);
    EXPECT_NE(qobject_cast<TsBitBtnMod *>(&button), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

TEST(SkinnedPanels, SwitchCaptionAndFontButNotTheHint)
{
    // Unlike the buttons, a panel changes its font with its caption, and its hint stays as it was
    // when the order switches.
    struct Case
    {
        const char *name;
        QString captionA;
        TBiDiMode to;
        QString caption;
        // True when the Arabic font is expected after the switch. It goes with the caption: where
        // the Arabic caption is blank, the English font stays too.
        bool arabicFont;
    };
    const Case cases[] = {
        {"Arabic", QStringLiteral("العملاء"), bdRightToLeft, QStringLiteral("العملاء"), true},
        {"blank Arabic keeps the English caption and font", QString(), bdRightToLeft, QStringLiteral("Customers"),
         false},
        {"mixed order changes nothing", QStringLiteral("العملاء"), bdRightToLeftNoAlign, QStringLiteral("Customers"),
         false},
    };
    for (bool gradient : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(gradient ? "gradient panel: " : "panel: ") + c.name);
            QWidget form;
            SetBiDiMode(&form, bdLeftToRight);
            // The gradient panel is handled through its base class, so both must keep the same
            // rules.
            TsPanelMod *panel = gradient ? new TsGradientPanelMod(&form) : new TsPanelMod(&form);
            panel->SetCaption_a(c.captionA);
            panel->SetCaption_e(QStringLiteral("Customers"));
            panel->SetFont_a(arabicFont());
            panel->SetFont_e(englishFont());
            // Both hints are set while the form is left-to-right, so just the English one shows.
            // It is still there after the switch to Arabic, which is what the last check is for.
            panel->SetHint_e(QStringLiteral("English hint"));
            panel->SetHint_a(QStringLiteral("تلميح"));
            EXPECT_EQ(panel->font(), englishFont());
            SetBiDiMode(&form, c.to);
            EXPECT_EQ(panel->Caption(), c.caption);
            EXPECT_EQ(panel->font(), c.arabicFont ? arabicFont() : englishFont());
            EXPECT_EQ(panel->toolTip(), QStringLiteral("English hint"));
        }
    }
}

// Setters called after the order is chosen show their value at once if it belongs to that order.
TEST(SkinnedPanels, PairSettersShowInTheirOrder)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *panel = new TsPanelMod(&form);
    panel->SetHint_a(QStringLiteral("تلميح"));
    panel->SetCaption_a(QStringLiteral("العملاء"));
    EXPECT_EQ(panel->toolTip(), QStringLiteral("تلميح"));
    EXPECT_EQ(panel->Caption(), QStringLiteral("العملاء"));

    // In a mixed order the English hint shows, but the English font only in left-to-right.
    SetBiDiMode(&form, bdRightToLeftReadingOnly);
    // Read after the switch, so the check below sees the effect of SetFont_e alone and not that of
    // the change of order.
    const QFont before = panel->font();
    panel->SetFont_e(englishFont());
    panel->SetHint_e(QStringLiteral("Hint"));
    EXPECT_EQ(panel->font(), before);
    EXPECT_EQ(panel->toolTip(), QStringLiteral("Hint"));
}

// ---------------------------------------------------------------------------------------------
// Skin
// ---------------------------------------------------------------------------------------------

TEST(Skin, StyleSheetOfALook)
{
    // One look and the exact text it must give, with spaces and line breaks, since the strings are
    // compared whole.
    struct Case
    {
        const char *name;
        TxSkinLook look;
        QString sheet;
    };
    // Each look sets only the fields of its case. What is left unset must leave no trace in the
    // sheet.
    TxSkinLook colour;
    colour.color = QColor(0xF0, 0xFB, 0xFF);
    TxSkinLook gradient;
    gradient.gradientFrom = Qt::white;
    gradient.gradientTo = QColor(0x20, 0x40, 0x60);
    gradient.cornerRadius = 6;
    TxSkinLook hover;
    hover.hoverColor = QColor(0xFF, 0xFB, 0xF0);
    hover.textColor = Qt::blue;
    TxSkinLook half;
    half.gradientFrom = Qt::white; // a gradient needs both colours
    // A coloured face keeps a frame a shade darker.
    auto border = [](const QColor &face) { return face.darker(150).name(); };
    // The frame of a gradient comes from its end colour. darker(150) divides the brightness by
    // 1.5, so the strongest channel of #204060, 0x60 or 96, becomes 64. A look with just hover and
    // text colours has no face, so it gets neither frame nor padding, and half a gradient gives an
    // empty sheet.
    const Case cases[] = {
        {"nothing set", TxSkinLook(), QString()},
        {"colour", colour,
         QStringLiteral("B { background-color: #f0fbff; border: 1px solid %1; padding: 2px 6px; }")
             .arg(border(colour.color))},
        {"gradient and corners", gradient,
         QStringLiteral("B { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #204060); "
                        "border: 1px solid %1; padding: 2px 6px; border-radius: 6px; }")
             .arg(border(gradient.gradientTo))},
        {"hover and text", hover, QStringLiteral("B { color: #0000ff; }\nB:hover { background: #fffbf0; }")},
        {"half a gradient is none", half, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkinStyleSheet(QStringLiteral("B"), c.look), c.sheet);
    }
}

// Each class names its own skin section, and a look given to a button and one given to a panel
// take different ways to the screen.
TEST(Skin, SectionsAndLooks)
{
    TsSpeedButtonMod speed;
    TsBitBtnMod bit;
    TsButtonMod button;
    TsPanelMod panel;
    TsGradientPanelMod gradient;
    EXPECT_EQ(speed.SkinSection(), QStringLiteral("SPEEDBUTTON"));
    EXPECT_EQ(bit.SkinSection(), QStringLiteral("BITBTN"));
    EXPECT_EQ(button.SkinSection(), QStringLiteral("BUTTON_HUGE"));
    // The section can also be read by name through Qt's property system, without knowing the
    // class.
    EXPECT_EQ(button.property("skinSection").toString(), QStringLiteral("BUTTON_HUGE"));
    EXPECT_EQ(panel.SkinSection(), QStringLiteral("PANEL"));
    // A gradient panel has its two colours from the start, before a look is set.
    EXPECT_EQ(gradient.SkinLook().gradientFrom, QColor(Qt::white));
    EXPECT_EQ(gradient.SkinLook().gradientTo, TxColorToQColor(clBtnFace));

    TxSkinLook look;
    look.hoverColor = Qt::yellow;
    button.SetSkinLook(look);
    // The sheet's selector is the button's class name, so renaming the class without the selector
    // would lose the look.
    EXPECT_EQ(button.styleSheet(), SkinStyleSheet(QStringLiteral("TsButtonMod"), look));
    speed.SetFlat(true);
    EXPECT_TRUE(speed.autoRaise());

    // A panel paints its look itself.
    TxSkinLook red;
    red.color = Qt::red;
    // The size is fixed first so that pixel (25, 10) is the middle of the 50 by 20 panel, away
    // from its edges.
    panel.resize(50, 20);
    panel.SetSkinLook(red);
    EXPECT_EQ(panel.grab().toImage().pixelColor(25, 10), QColor(Qt::red));
    EXPECT_TRUE(panel.styleSheet().isEmpty());
}

} // namespace
