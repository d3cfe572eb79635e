/*
 * Checks a check box and an icon button on three levels: plain functions that pick pictures and
 * compute positions, widgets changed through their setters, and simulated mouse and key events.
 * CheckForm and IconGroup build small forms and count the clicked signals, so a test can tell
 * whether an action raised a click. The reading order is set on the form, and the children are
 * expected to follow it. Where keyboard focus matters, the form is shown and made active first,
 * because a widget in an inactive window does not report focus.
 */
#include "widgets/Pellix11_CheckButtons.h"

#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_HotKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One solid colour, so that a single pixel is enough to tell whether the icon was drawn.
QIcon squareIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::darkGreen);
    return QIcon(pixmap);
}

// ---------------------------------------------------------------------------------------------
// Check box pictures and layout
// ---------------------------------------------------------------------------------------------

TEST(CheckBoxPictures, EightNamedPicturesFoundWithoutRegardToCase)
{
    struct Case
    {
        TxCheckBoxStyles style;
        bool checked;
        const char *name;
    };
    const Case cases[] = {
        {cbsStyle_1, true, "CheckBox1_ON"}, {cbsStyle_1, false, "CheckBox1_OFF"},
        {cbsStyle_2, true, "CheckBox2_ON"}, {cbsStyle_2, false, "CheckBox2_OFF"},
        {cbsStyle_3, true, "CheckBox3_ON"}, {cbsStyle_3, false, "CheckBox3_OFF"},
        {cbsStyle_4, true, "CheckBox4_ON"}, {cbsStyle_4, false, "CheckBox4_OFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckBoxPictureName(c.style, c.checked), QLatin1String(c.name));
        // The lowered name, such as "checkbox1_on", must find the same picture as the mixed-case
        // one.
        const QPixmap picture = CheckBoxPicture(QString::fromLatin1(c.name).toLower());
        // Stops the test here, since comparing sizes and images says nothing about a picture that
        // was not found.
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(16, 16));
        // The two states of a style look different.
        EXPECT_NE(picture.toImage(), CheckBoxPicture(CheckBoxPictureName(c.style, !c.checked)).toImage());
    }
    // An unknown name gives a null pixmap and no error, so callers can test for it.
    EXPECT_TRUE(CheckBoxPicture(QStringLiteral("CheckBox5_ON")).isNull());
}

TEST(CheckBoxPictures, LayoutByReadingOrder)
{
    // The caption starts after the 16 pixels of the picture and a gap of 4, at 20, and gets the
    // remaining 100 - 20 = 80 pixels.
    const TxCheckBoxLayout ltr = CheckBoxLayout(QSize(100, 16), false);
    EXPECT_EQ(ltr.picture, QPoint(0, 0));
    EXPECT_EQ(ltr.caption, QRect(20, 0, 80, 16));
    EXPECT_TRUE(ltr.captionFlags & Qt::AlignLeft);
    // Mirrored: the picture starts at 100 - 16 = 84, and the caption fills 0 to 80, leaving the
    // same gap of 4 before it.
    const TxCheckBoxLayout rtl = CheckBoxLayout(QSize(100, 16), true);
    EXPECT_EQ(rtl.picture, QPoint(84, 0));
    EXPECT_EQ(rtl.caption, QRect(0, 0, 80, 16));
    EXPECT_TRUE(rtl.captionFlags & Qt::AlignRight);
    for (int flags : {ltr.captionFlags, rtl.captionFlags}) {
        // Without AlignAbsolute, Qt swaps left and right when it draws in a right-to-left
        // direction, which would undo the side already chosen by the layout.
        EXPECT_TRUE(flags & Qt::AlignAbsolute);
        EXPECT_TRUE(flags & Qt::AlignVCenter);
        EXPECT_TRUE(flags & Qt::TextWordWrap);
        // Without this flag Qt draws an ampersand in the caption as an ordinary character.
        EXPECT_FALSE(flags & Qt::TextShowMnemonic);
    }
}

// ---------------------------------------------------------------------------------------------
// Tx11CheckBox
// ---------------------------------------------------------------------------------------------

struct CheckForm
{
    // The form owns the three children, so the raw pointers need no cleanup. The reading order is
    // fixed at the start so that captions do not depend on the default of the machine.
    CheckForm()
    {
        SetBiDiMode(&form, bdLeftToRight);
        auto *layout = new QVBoxLayout(&form);
        box = new Tx11CheckBox(&form);
        box->setObjectName(QStringLiteral("chkActive"));
        box->SetCaption_e(QStringLiteral("Active"));
        box->SetCaption_a(QStringLiteral("فعال"));
        // Created straight after the box, which makes it the next widget in Qt's focus chain; the
        // Enter test relies on that.
        next = new QLineEdit(&form);
        linked = new QLineEdit(&form);
        layout->addWidget(box);
        layout->addWidget(next);
        layout->addWidget(linked);
        // The lambda keeps this. The QWidget member makes the struct impossible to copy, so the
        // address stays valid while the box lives.
        QObject::connect(box, &QAbstractButton::clicked, [this] { ++clicks; });
    }

    QWidget form;
    Tx11CheckBox *box = nullptr;
    QLineEdit *next = nullptr;
    QLineEdit *linked = nullptr;
    int clicks = 0;
};

TEST(CheckBox, LinkedControlFollowsAndCodeRaisesNoClick)
{
    CheckForm f;
    // Linking applies the state at once: the box is unchecked, so the edit is disabled before
    // anything is toggled.
    f.box->SetControl(f.linked);
    EXPECT_FALSE(f.linked->isEnabled());
    f.box->SetChecked(true);
    EXPECT_TRUE(f.linked->isEnabled());
    f.box->SetChecked(false);
    EXPECT_FALSE(f.linked->isEnabled());
    EXPECT_EQ(f.clicks, 0);

    // Qt takes a deleted child out of its parent, so the form does not delete it a second time.
    // The pointer f.linked must not be used from here on.
    delete f.linked;
    f.box->SetChecked(true); // a destroyed control is skipped
    EXPECT_EQ(f.box->Control(), nullptr);
}

TEST(CheckBox, ClickTogglesTakesTheFocusAndRaisesClicked)
{
    CheckForm f;
    f.box->SetControl(f.linked);
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    // Puts the focus elsewhere first, so that finding it on the box later proves the click moved
    // it.
    f.next->setFocus();
    QTest::mouseClick(f.form.findChild<Tx11CheckBox *>(QStringLiteral("chkActive")), Qt::LeftButton);
    EXPECT_TRUE(f.box->Checked());
    EXPECT_TRUE(f.linked->isEnabled());
    EXPECT_TRUE(f.box->hasFocus());
    EXPECT_EQ(f.clicks, 1);

    // The mouse click left the box checked and focused, so Space unchecks it and raises the second
    // click.
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_FALSE(f.box->Checked());
    EXPECT_EQ(f.clicks, 2);

    f.next->setFocus();
    // A click() from code behaves like the user's: it toggles from unchecked to checked and takes
    // the focus, whereas SetChecked raises no click.
    f.box->click();
    EXPECT_TRUE(f.box->Checked());
    EXPECT_TRUE(f.box->hasFocus());
}

TEST(CheckBox, EnterMovesTheFocusWithoutToggling)
{
    CheckForm f;
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    f.box->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return f.box->hasFocus(); }));
    // Return acts as a move to the next field here and must not count as a press of the box.
    QTest::keyClick(f.box, Qt::Key_Return);
    EXPECT_FALSE(f.box->Checked());
    EXPECT_TRUE(f.next->hasFocus());
    EXPECT_EQ(f.clicks, 0);
}

TEST(CheckBox, CaptionFollowsTheReadingOrder)
{
    CheckForm f;
    EXPECT_EQ(f.box->Caption(), QStringLiteral("Active"));
    SetBiDiMode(&f.form, bdRightToLeft);
    EXPECT_EQ(f.box->Caption(), QStringLiteral("فعال"));
    // Only the full right-to-left order selects the Arabic caption; this variant falls back to the
    // English one.
    SetBiDiMode(&f.form, bdRightToLeftNoAlign);
    EXPECT_EQ(f.box->Caption(), QStringLiteral("Active"));
}

TEST(CheckBox, RightToLeftDrawsTheBoxAtTheRightEdge)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *box = new Tx11CheckBox(&form);
    // With no caption text, dark pixels can come only from the picture.
    box->SetCaption_a(QString());
    box->resize(100, 16);
    box->SetChecked(true);
    QImage image(box->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background, so the white fill stays wherever the
    // box paints nothing.
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage picture = CheckBoxPicture(QStringLiteral("CheckBox1_ON")).toImage();
    // The box's dark frame and tick lie at the right edge, nothing at the left.
    auto darkIn = [&](int left) {
        for (int y = 0; y < 16; ++y) {
            for (int x = left; x < left + 16; ++x) {
                // qGray runs from 0 for black to 255 for white, so the white fill is far above
                // this limit.
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(picture.isNull());
    // 84 is 100 - 16, so the scan covers columns 84 to 99, just the width of the picture.
    EXPECT_TRUE(darkIn(84));
    EXPECT_FALSE(darkIn(0));
}

// ---------------------------------------------------------------------------------------------
// Icon button layout
// ---------------------------------------------------------------------------------------------

TEST(IconButtonLayout, Table)
{
    // A margin of -1 asks for icon and caption to be centred as a group, and a spacing of -1 asks
    // for the gap to be worked out from the free width. Right-to-left order swaps the left and
    // right layouts and leaves top and bottom alone.
    struct Case
    {
        const char *name;
        QRect client;
        int icon;
        QSize text;
        TxButtonLayout layout;
        int margin;
        int spacing;
        bool rtl;
        QPoint offset;
        QPoint iconAt;
        QPoint textAt;
    };
    const QRect client(0, 0, 100, 30);
    // In the side layouts each part is centred vertically on its own: (30 - 16 + 1) / 2 = 7 for
    // the icon and (30 - 14 + 1) / 2 = 8 for the text. With the icon on the right, the caption
    // takes the margin of 20 and the icon follows at 20 + 40 + 4 = 64.
    const Case cases[] = {
        // margin = (100 - (16 + 4 + 40) + 1) / 2 = 20
        {"left, centred", client, 16, QSize(40, 14), blIconLeft, -1, 4, false, {}, {20, 7}, {40, 8}},
        {"right, centred", client, 16, QSize(40, 14), blIconRight, -1, 4, false, {}, {64, 7}, {20, 8}},
        {"right-to-left mirrors left", client, 16, QSize(40, 14), blIconLeft, -1, 4, true, {}, {64, 7}, {20, 8}},
        {"right-to-left mirrors right", client, 16, QSize(40, 14), blIconRight, -1, 4, true, {}, {20, 7}, {40, 8}},
        // a third each: (100 - 56) / 3 = 14
        {"negative spacing shares the free width in thirds",
         client,
         16,
         QSize(40, 14),
         blIconLeft,
         -1,
         -1,
         false,
         {},
         {14, 7},
         {44, 8}},
        // spacing = (100 - 5 - 16 - 40) / 2 = 19
        {"given margin with negative spacing",
         client,
         16,
         QSize(40, 14),
         blIconLeft,
         5,
         -1,
         false,
         {},
         {5, 7},
         {40, 8}},
        {"given margin and spacing", client, 16, QSize(40, 14), blIconLeft, 3, 2, false, {}, {3, 7}, {21, 8}},
        // no caption: spacing 0, margin (100 - 16 + 1) / 2 = 42
        {"empty caption centres the icon", client, 16, QSize(0, 0), blIconLeft, -1, 4, false, {}, {42, 7}, {58, 15}},
        {"no icon centres the caption", client, 0, QSize(40, 14), blIconLeft, -1, 4, false, {}, {30, 15}, {30, 8}},
        // top: x centred; margin = (60 - (16 + 4 + 14) + 1) / 2 = 13
        {"top", QRect(0, 0, 50, 60), 16, QSize(40, 14), blIconTop, -1, 4, false, {}, {17, 13}, {5, 33}},
        {"bottom", QRect(0, 0, 50, 60), 16, QSize(40, 14), blIconBottom, -1, 4, false, {}, {17, 31}, {5, 13}},
        {"top is not mirrored", QRect(0, 0, 50, 60), 16, QSize(40, 14), blIconTop, -1, 4, true, {}, {17, 13}, {5, 33}},
        {"client corner and press offset move both",
         QRect(2, 3, 100, 30),
         16,
         QSize(40, 14),
         blIconLeft,
         -1,
         4,
         false,
         {1, 1},
         {23, 11},
         {43, 12}},
        // an odd free width: (99 - 60 + 1) / 2 = 20, centred rows (29 - 16 + 1) / 2 = 7
        {"odd sizes round the centring up",
         QRect(0, 0, 99, 29),
         16,
         QSize(40, 14),
         blIconLeft,
         -1,
         4,
         false,
         {},
         {20, 7},
         {40, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TxIconButtonPlaces places = IconButtonLayout(c.client, c.icon, c.text, c.layout, c.margin, c.spacing,
                                                           c.rtl, c.offset);
        EXPECT_EQ(places.icon, c.iconAt);
        EXPECT_EQ(places.text.topLeft(), c.textAt);
        // The layout only places the caption; the measured size has to come back unchanged.
        EXPECT_EQ(places.text.size(), c.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Tx11IconButton
// ---------------------------------------------------------------------------------------------

struct IconGroup
{
    // The shared group index makes the three buttons exclude one another. They are 22 wide and
    // start 30 apart, so they do not overlap and a click reaches just one.
    IconGroup()
    {
        form.resize(200, 40);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new Tx11IconButton(&form);
            buttons[i]->setObjectName(QStringLiteral("btn%1").arg(i));
            buttons[i]->setGeometry(i * 30, 0, 22, 23);
            buttons[i]->SetGroupIndex(1);
            // The index is captured by value, so each button keeps its own counter after the loop
            // has moved on.
            QObject::connect(buttons[i], &QAbstractButton::clicked, [this, i] { ++clicks[i]; });
        }
    }

    QWidget form;
    Tx11IconButton *buttons[3] = {};
    int clicks[3] = {};
};

TEST(IconButton, Defaults)
{
    Tx11IconButton button;
    EXPECT_EQ(button.size(), QSize(22, 23));
    EXPECT_FALSE(button.Flat());
    EXPECT_TRUE(button.Transparent());
    EXPECT_EQ(button.Margin(), -1);
    EXPECT_EQ(button.Spacing(), 4);
    EXPECT_EQ(button.Layout(), blIconLeft);
    EXPECT_EQ(button.State(), bsUp);
    // A margin below -1 is brought back to -1, the value for automatic centring.
    button.SetMargin(-2);
    EXPECT_EQ(button.Margin(), -1);
}

TEST(IconButton, GroupedButtonWithoutAllowAllUpCannotBeRaisedByClicking)
{
    IconGroup g;
    QTest::mouseClick(g.buttons[0], Qt::LeftButton);
    EXPECT_TRUE(g.buttons[0]->Down());
    // A group button that stays down reports bsExclusive; bsDown is the state while the mouse
    // holds a button pressed.
    EXPECT_EQ(g.buttons[0]->State(), bsExclusive);
    QTest::mouseClick(g.buttons[0], Qt::LeftButton);
    EXPECT_TRUE(g.buttons[0]->Down());
    // The second click changes nothing in the state, yet clicked is still raised for it.
    EXPECT_EQ(g.clicks[0], 2);

    // Another button of the group goes down and raises the first.
    QTest::mouseClick(g.form.findChild<Tx11IconButton *>(QStringLiteral("btn1")), Qt::LeftButton);
    EXPECT_TRUE(g.buttons[1]->Down());
    EXPECT_FALSE(g.buttons[0]->Down());
    EXPECT_EQ(g.buttons[0]->State(), bsUp);
}

TEST(IconButton, AllowAllUpLetsTheDownButtonRiseAndReachesTheGroup)
{
    IconGroup g;
    // Set on the third button and read from the first: the setting belongs to the whole group.
    g.buttons[2]->SetAllowAllUp(true);
    EXPECT_TRUE(g.buttons[0]->AllowAllUp());
    // Works because the button is in a group. The click that follows can raise it only because
    // AllowAllUp is on; without it the button would stay down.
    g.buttons[0]->SetDown(true);
    QTest::mouseClick(g.buttons[0], Qt::LeftButton);
    EXPECT_FALSE(g.buttons[0]->Down());
    EXPECT_EQ(g.buttons[0]->State(), bsUp);
}

TEST(IconButton, DownOutsideAGroupStaysUpAndReleasingOutsideDoesNotClick)
{
    Tx11IconButton button;
    button.resize(22, 23);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The button has no group index, so there is no lasting down state and the call has no effect.
    button.SetDown(true);
    EXPECT_FALSE(button.Down());

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.State(), bsDown);
    // A hand-made move event: no button changed, but the left one is still held, as in a drag. The
    // point (50, 50) lies outside the 22 by 23 button, so the press is shown as released.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), button.mapToGlobal(QPointF(50, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
    EXPECT_EQ(button.State(), bsUp);
    // Released outside, so the press is abandoned and clicked is not raised.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.State(), bsUp);
}

TEST(IconButton, DisabledShowsItsDisabledIconOrNone)
{
    Tx11IconButton button;
    button.SetIconEnabled(squareIcon(16));
    button.setEnabled(false);
    EXPECT_EQ(button.State(), bsDisabled);
    // Only the enabled icon is set at this point, and a disabled button must not fall back to it.
    const QImage plain = button.grab().toImage();
    button.SetIconDisabled(squareIcon(16));
    const QImage withIcon = button.grab().toImage();
    // Places gives the icon's top left corner, and 8 more each way is the middle of the 16-pixel
    // square. The point is in widget coordinates, which equal image pixels at a device pixel ratio
    // of 1.
    const QPoint centre = button.Places().icon + QPoint(8, 8);
    EXPECT_NE(plain.pixelColor(centre), QColor(Qt::darkGreen));
    EXPECT_EQ(withIcon.pixelColor(centre), QColor(Qt::darkGreen));

    button.setEnabled(true);
    EXPECT_EQ(button.State(), bsUp);
}

TEST(IconButton, CaptionHintAndLayoutFollowTheReadingOrder)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *button = new Tx11IconButton(&form);
    button->resize(100, 30);
    button->SetIconEnabled(squareIcon(16));
    button->SetCaption_e(QStringLiteral("Print"));
    button->SetCaption_a(QStringLiteral("طباعة"));
    button->SetHint_e(QStringLiteral("Print the list"));
    button->SetHint_a(QStringLiteral("طباعة القائمة"));
    EXPECT_LT(button->Places().icon.x(), button->Places().text.x());

    // Nothing is called on the button itself: changing the form's order must switch caption, hint
    // and icon side together.
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(button->Caption(), QStringLiteral("طباعة"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("طباعة القائمة"));
    EXPECT_GT(button->Places().icon.x(), button->Places().text.x());

    // The mixed orders show the English pair.
    SetBiDiMode(&form, bdRightToLeftReadingOnly);
    EXPECT_EQ(button->Caption(), QStringLiteral("Print"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Print the list"));
}

TEST(IconButton, HotKeyAndPopupMenu)
{
    QWidget form;
    form.resize(200, 100);
    auto *button = new Tx11IconButton(&form);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    button->SetHotKey(QKeySequence(Qt::Key_F4));
    // With no hint set, the tooltip is the key text alone.
    EXPECT_EQ(button->toolTip(), QStringLiteral("F4"));
    // The result tells whether some button took the key; a disabled button does not, so the second
    // dispatch below returns false.
    EXPECT_TRUE(TxHotKeys::Dispatch(button, QKeyCombination(Qt::Key_F4)));
    EXPECT_EQ(clicks, 1);

    button->setEnabled(false);
    EXPECT_FALSE(TxHotKeys::Dispatch(button, QKeyCombination(Qt::Key_F4)));
    // Enabled again because a disabled button would ignore the mouse click below.
    button->setEnabled(true);

    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    button->SetPopupMenu(&menu);
    form.show();
    QTest::mouseClick(button, Qt::LeftButton);
    // With a menu attached, the mouse click opens the menu and raises no clicked, so the count
    // stays at 1 from the hot key.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return menu.isVisible(); }));
    // An open popup grabs mouse and keyboard in Qt, so it is closed before the test ends.
    menu.close();
}

TEST(IconButton, AcceleratorClicksTheEnabledButton)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *button = new Tx11IconButton(&form);
    layout->addWidget(edit);
    layout->addWidget(button);
    button->SetCaption_e(QStringLiteral("&Print"));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(vhtest::ShowActive(form));
    // The focus sits in the edit, so Alt+P has to reach the button through the window and not by
    // being typed into it.
    edit->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return edit->hasFocus(); }));
    QTest::keyClick(edit, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    button->setEnabled(false);
    // The count must stay at 1, as a disabled button does not answer its accelerator.
    QTest::keyClick(edit, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST(IconButton, DoubleClickOnADownButton)
{
    IconGroup g;
    int doubles = 0;
    g.buttons[0]->OnDblClick = [&] { ++doubles; };
    QTest::mouseDClick(g.buttons[0], Qt::LeftButton);
    EXPECT_EQ(doubles, 0);
    // The callback depends on the button already being down: the double click on the raised button
    // gave 0, and this one gives 1.
    g.buttons[0]->SetDown(true);
    QTest::mouseDClick(g.buttons[0], Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
}

} // namespace
