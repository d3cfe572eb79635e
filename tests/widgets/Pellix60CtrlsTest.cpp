/*
 * Exercises the bilingual check box, bit button and colour button, mostly on small throwaway forms
 * whose reading direction is switched with SetBiDiMode. After a switch the tests read back
 * anchors, captions, fonts or glyph side, and several repeat a switch to show that only a real
 * change of direction counts. Other tests drive clicks, the Return key and hot keys and watch
 * where the focus goes and whether the click handlers run. The last test puts these controls
 * together with the Tx11 ones on one form, changes its language and checks positions and sizes in
 * both directions. Focus tests first need an active window, so they stop early when the form
 * cannot be shown active.
 */
#include "widgets/Pellix60_Ctrls.h"

#include "core/Pellix11.h"
#include "core/Pellix60_Classes.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Label.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds an equal font on each call. QFont compares the requested attributes, so the comparisons
// in the tests hold even where Tahoma is not installed.
QFont arabicFont()
{
    return QFont(QStringLiteral("Tahoma"), 13);
}

// ---------------------------------------------------------------------------------------------
// Anchors
// ---------------------------------------------------------------------------------------------

TEST(Anchors, MirroredForTheOtherDirection)
{
    // One anchor set and its expected mirror. Only a lone side moves: left+top becomes right+top,
    // while left+right and top+bottom are their own mirrors.
    struct Case
    {
        const char *name;
        TxAnchors anchors;
        TxAnchors mirrored;
    };
    const Case cases[] = {
        {"left moves right", akLeft | akTop, akRight | akTop},
        {"right moves left", akRight | akBottom, akLeft | akBottom},
        {"both sides keep stretching", akLeft | akRight | akTop, akLeft | akRight | akTop},
        {"neither side stays", akTop | akBottom, akTop | akBottom},
        {"none", TxAnchors(), TxAnchors()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MirroredAnchors(c.anchors), c.mirrored);
        // Mirroring twice must give the start again, for example left+top to right+top and back,
        // or a control would drift after a switch there and back.
        EXPECT_EQ(MirroredAnchors(MirroredAnchors(c.anchors)), c.anchors);
    }
}

// The three controls share the anchor rule; each case runs on all of them.
struct AnchoredControl
{
    const char *kind;
    // Makes the control as a child of the given widget, which then owns it, so the tests never
    // delete it themselves.
    std::function<QWidget *(QWidget *)> make;
};

// Reaches the anchor interface from a plain QWidget pointer. A cast across to another base class
// needs dynamic_cast, and it gives null for a control without that interface, which the caller
// asserts against before use.
TxMirroredAnchors *anchorsOf(QWidget *control)
{
    return dynamic_cast<TxMirroredAnchors *>(control);
}

const AnchoredControl kAnchored[] = {
    {"check box", [](QWidget *p) { return static_cast<QWidget *>(new Tx60CheckBox(p)); }},
    {"bit button", [](QWidget *p) { return static_cast<QWidget *>(new Tx60BitBtn(p)); }},
    {"colour button", [](QWidget *p) { return static_cast<QWidget *>(new Tx60ColorButton(p)); }},
};

TEST(Anchors, FollowTheReadingOrderAndRepeatsChangeNothing)
{
    for (const AnchoredControl &kind : kAnchored) {
        SCOPED_TRACE(kind.kind);
        QWidget form;
        // The direction is fixed before the control exists, so the starting anchors and the first
        // switch do not depend on the direction the application runs in.
        SetBiDiMode(&form, bdLeftToRight);
        QWidget *control = kind.make(&form);
        TxMirroredAnchors *anchors = anchorsOf(control);
        ASSERT_NE(anchors, nullptr);
        EXPECT_EQ(anchors->Anchors(), akLeft | akTop);
        EXPECT_TRUE(anchors->ChangeAnchors());

        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(anchors->Anchors(), akRight | akTop);
        // The same direction again must not mirror again. A control that flipped on every call
        // would be back at left+top here.
        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(anchors->Anchors(), akRight | akTop);
        SetBiDiMode(&form, bdLeftToRight);
        EXPECT_EQ(anchors->Anchors(), akLeft | akTop);

        // A control held on both sides stretches with the form and has no side to change, so the
        // switch leaves it alone.
        anchors->SetAnchors(akLeft | akRight);
        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(anchors->Anchors(), akLeft | akRight);

        anchors->SetAnchors(akRight);
        // With ChangeAnchors off the switch from right-to-left to left-to-right must leave
        // akRight; with it on, the anchor would have become akLeft.
        anchors->SetChangeAnchors(false);
        SetBiDiMode(&form, bdLeftToRight);
        EXPECT_EQ(anchors->Anchors(), TxAnchors(akRight));
    }
}

// ---------------------------------------------------------------------------------------------
// Tx60CheckBox
// ---------------------------------------------------------------------------------------------

TEST(Check60, LinkedControlFollowsTheStateFromClicksAndCode)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *box = new Tx60CheckBox(&form);
    box->setObjectName(QStringLiteral("chkGlass"));
    auto *edit = new QLineEdit(&form);
    layout->addWidget(box);
    layout->addWidget(edit);
    // Linking applies the current state at once: the box starts unchecked, so the edit is disabled
    // before any click.
    box->SetControl(edit);
    EXPECT_FALSE(edit->isEnabled());
    // Shown before the click so that the layout has placed the box and its height, used for the
    // click position, is the real one.
    form.show();
    // On the box itself: a check box without a caption is clicked only there.
    QTest::mouseClick(form.findChild<Tx60CheckBox *>(QStringLiteral("chkGlass")), Qt::LeftButton, {},
                      QPoint(6, box->height() / 2));
    EXPECT_TRUE(edit->isEnabled());
    box->setChecked(false);
    EXPECT_FALSE(edit->isEnabled());
    // The linked control may die before the box. The next state change must then find a null link,
    // not a dangling pointer to the deleted edit.
    delete edit;
    box->setChecked(true);
    EXPECT_EQ(box->Control(), nullptr);
}

TEST(Check60, EnterMovesTheFocusWithoutToggling)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *box = new Tx60CheckBox(&form);
    auto *edit = new QLineEdit(&form);
    layout->addWidget(box);
    layout->addWidget(edit);
    // Widgets get the keyboard focus only in an active window, so without one the rest of the test
    // would prove nothing.
    ASSERT_TRUE(vhtest::ShowActive(form));
    box->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return box->hasFocus(); }));
    // Return acts like a move to the next field: the focus goes on to the edit and the box keeps
    // its state.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(edit->hasFocus());
}

TEST(Check60, NeedsOnlyTheCaptionOfTheNewLanguage)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *box = new Tx60CheckBox(&form);
    EXPECT_TRUE(box->Font_e().bold());
    EXPECT_FALSE(box->Font_a().bold());
    // With a blank English caption the box still takes the Arabic one, because only the caption of
    // the direction being entered has to be there. The buttons further down are stricter and want
    // both.
    box->SetCaption_e(QString());
    box->SetCaption_a(QStringLiteral("استخدم  الزر الزجاجى"));
    box->SetFont_a(arabicFont());
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(box->text(), QStringLiteral("استخدم  الزر الزجاجى"));
    EXPECT_EQ(box->font(), arabicFont());
    // Going back finds a blank English caption, so the Arabic text stays instead of the box losing
    // its text.
    SetBiDiMode(&form, bdLeftToRight);
    EXPECT_EQ(box->text(), QStringLiteral("استخدم  الزر الزجاجى"));
    // Setting the caption of the language now in use shows it at once, without another switch.
    box->SetCaption_e(QStringLiteral("Use Glass Button"));
    EXPECT_EQ(box->text(), QStringLiteral("Use Glass Button"));
    // This direction does not bring in the Arabic caption, although one is set: the English text
    // stays.
    SetBiDiMode(&form, bdRightToLeftNoAlign);
    EXPECT_EQ(box->text(), QStringLiteral("Use Glass Button"));
    EXPECT_EQ(box->About(), QStringLiteral("v7.XE.2013-10-21"));
}

TEST(Check60, DataStoreKeepsTheCheckedProperty)
{
    QWidget form;
    form.setObjectName(QStringLiteral("SettingsForm"));
    auto *store = new Tx60DataStore(&form);
    auto *box = new Tx60CheckBox(&form);
    box->setObjectName(QStringLiteral("chkGlass"));
    // Handing the box a store is enough to register it; the test adds no entry itself.
    box->SetDataStore(store);
    // Asserted, not just expected, because constFirst on an empty list is undefined.
    ASSERT_EQ(store->Entries().size(), 1);
    EXPECT_EQ(store->Entries().constFirst().Control, box);
    EXPECT_EQ(store->Entries().constFirst().PropertyName, QStringLiteral("Checked"));
    // The store may be deleted before the controls that use it, and the box must then report null
    // rather than keep the old pointer.
    delete store;
    EXPECT_EQ(box->DataStore(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Tx60BitBtn
// ---------------------------------------------------------------------------------------------

TEST(BitBtn60, SwitchesOnlyWithBothCaptions)
{
    // One pair of captions and what the button shows after the switch to right-to-left. The Arabic
    // caption is set in both cases, so a blank English one alone is what blocks the change of text
    // and font.
    struct Case
    {
        const char *name;
        QString captionE;
        QString shown;
        bool arabicFont;
    };
    const Case cases[] = {
        {"both captions", QStringLiteral("OK"), QStringLiteral("موافق"), true},
        {"blank English keeps the caption and font", QString(), QStringLiteral("start"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        SetBiDiMode(&form, bdLeftToRight);
        auto *button = new Tx60BitBtn(&form);
        button->setText(QStringLiteral("start"));
        // Taken before the Arabic font is set, as the font the button must still have when the
        // switch is refused.
        const QFont start = button->font();
        button->SetHint_e(QStringLiteral("stays"));
        button->SetCaption_a(QStringLiteral("موافق"));
        button->SetFont_a(arabicFont());
        button->SetCaption_e(c.captionE);
        // Setting captions may already have changed the text. Putting the known text back means
        // that whatever differs after the switch was done by the switch.
        button->setText(QStringLiteral("start"));
        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(button->text(), c.shown);
        // The flag c.arabicFont and the function arabicFont() share a name: the flag chooses which
        // font is expected, the function builds it.
        EXPECT_EQ(button->font(), c.arabicFont ? arabicFont() : start);
        // Only the English hint is set, so the switch must leave it in place even when caption and
        // font change.
        EXPECT_EQ(button->toolTip(), QStringLiteral("stays"));
        EXPECT_TRUE(button->Font_e().bold());
    }
}

TEST(BitBtn60, GlyphSideFollowsTheReadingOrder)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *button = new Tx60BitBtn(&form);
    EXPECT_FALSE(button->GlyphOnRight());
    SetBiDiMode(&form, bdRightToLeft);
    // The second call repeats the direction. If the glyph side were toggled on each call, it would
    // be back on the left now.
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_TRUE(button->GlyphOnRight());
    SetBiDiMode(&form, bdLeftToRight);
    EXPECT_FALSE(button->GlyphOnRight());
}

TEST(BitBtn60, FocusControlAfterTheClickHandlers)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *button = new Tx60BitBtn(&form);
    auto *edit = new QLineEdit(&form);
    auto *other = new QLineEdit(&form);
    layout->addWidget(other);
    layout->addWidget(button);
    layout->addWidget(edit);
    button->SetFocusControl(edit);
    // Starts as true so that the check after the click fails if the handler never ran.
    bool focusedInHandler = true;
    // The handler runs once more after the edit has been deleted. QPointer turns null at that
    // moment, where a plain pointer would dangle.
    const QPointer<QLineEdit> watched(edit);
    QObject::connect(button, &QPushButton::clicked, [&] { focusedInHandler = watched && watched->hasFocus(); });
    ASSERT_TRUE(vhtest::ShowActive(form));
    // The focus is put on a third control, so that finding it on the edit later can only be the
    // work of the click.
    other->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return other->hasFocus(); }));
    // click() runs the handlers before it returns. The focus must still be elsewhere inside the
    // handler and on the edit afterwards, so a handler sees the state from before the move.
    button->click();
    EXPECT_FALSE(focusedInHandler);
    EXPECT_TRUE(edit->hasFocus());

    delete edit;
    EXPECT_EQ(button->FocusControl(), nullptr);
    button->click(); // nothing to focus: ignored
}

TEST(BitBtn60, AClickWhoseHandlerRaisedLeavesTheFocusWhereTheHandlerPutIt)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *button = new Tx60BitBtn(&form);
    auto *edit = new QLineEdit(&form);
    auto *amount = new QLineEdit(&form);
    layout->addWidget(amount);
    layout->addWidget(button);
    layout->addWidget(edit);
    button->SetFocusControl(edit);
    bool raise = true;
    // OnClick is used instead of a plain connect because the handler throws. The EAbort must not
    // come out of click(), which is called below without a try block.
    OnClick(button, [&] {
        if (raise) {
            amount->setFocus(); // as an error message does with the control it is about
            throw EAbort();
        }
    });
    ASSERT_TRUE(vhtest::ShowActive(form));
    button->click();
    // The move to the focus control is skipped after a raised handler; otherwise the user would be
    // taken away from the field the message was about.
    EXPECT_TRUE(amount->hasFocus());
    // The same button with a handler that ends normally moves the focus again, so one failed click
    // leaves nothing behind.
    raise = false;
    button->click();
    EXPECT_TRUE(edit->hasFocus());
}

TEST(BitBtn60, HotKeyWithAModalResultClosesWithoutTheClick)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *ok = new Tx60BitBtn(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    ok->SetModalResult(QDialog::Accepted);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    // A button joins the dialog's list only once it has a hot key; the modal result alone does not
    // put it there.
    EXPECT_FALSE(TxHotKeys::Buttons(&dialog).contains(ok));
    ok->SetHotKey(QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(TxHotKeys::Buttons(&dialog).contains(ok));
    // Set up before exec(), which blocks until the dialog ends. The answer then dispatches Return
    // as if typed in the edit, and true means that a button took the key.
    vhtest::ModalAnswer<QDialog> answer(
        [&](QDialog *) { EXPECT_TRUE(TxHotKeys::Dispatch(edit, QKeyCombination(Qt::Key_Return))); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The dialog was accepted through the modal result alone, so code that must run on acceptance
    // cannot rely on the clicked signal when the hot key is used.
    EXPECT_EQ(clicks, 0);
}

// ---------------------------------------------------------------------------------------------
// Tx60ColorButton
// ---------------------------------------------------------------------------------------------

TEST(ColorButton, FaceRectangle)
{
    // The expected face for each state of a 75 by 25 button. Up, the border takes 2 pixels on
    // every side (75 - 4 = 71, 25 - 4 = 21), or 3 with the extra frame (69 by 19). Down, the inset
    // is one less but the whole face moves one pixel right and down: inset 1 gives 73 by 23,
    // starting at 2,2 instead of 1,1.
    struct Case
    {
        const char *name;
        bool framed;
        bool down;
        QRect face;
    };
    const QRect item(0, 0, 75, 25);
    const Case cases[] = {
        {"up: inside the raised frame", false, false, QRect(2, 2, 71, 21)},
        {"up, default or focused: the dark frame too", true, false, QRect(3, 3, 69, 19)},
        {"down: inside the shadow frame, moved down-right", false, true, QRect(2, 2, 73, 23)},
        {"down and focused", true, true, QRect(3, 3, 71, 21)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorButtonFaceRect(item, c.framed, c.down), c.face);
    }
}

TEST(ColorButton, DefaultsAndColours)
{
    Tx60ColorButton button;
    EXPECT_EQ(button.BackColor(), TxColorToQColor(clBtnFace));
    EXPECT_EQ(button.ForeColor(), TxColorToQColor(clBtnText));
    EXPECT_EQ(button.HoverColor(), TxColorToQColor(clBtnFace));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.About(), QStringLiteral("v7.XE.2013-10-21"));
    // A fixed size makes the sampled pixel predictable. At 80 by 25 the face of a raised button
    // covers rows 2 to 22, or 3 to 21 with the extra frame, so the point 5,20 lies on the face in
    // both cases and clear of the middle, where a caption would be.
    button.resize(80, 25);
    button.SetBackColor(QColor(10, 200, 30));
    EXPECT_EQ(button.grab().toImage().pixelColor(5, 20), QColor(10, 200, 30));
}

TEST(ColorButton, HoverShowsTheHoverColourAndLeavingRestoresTheFace)
{
    Tx60ColorButton button;
    button.SetBackColor(Qt::white);
    button.SetHoverColor(Qt::yellow);
    // The events are sent straight to the button, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &enter);
    // Hovering replaces BackColor itself, so while the pointer is inside, the getter returns the
    // hover colour and not the one that was set.
    EXPECT_EQ(button.BackColor(), QColor(Qt::yellow));
    // A colour set while the pointer is over the button is undone when it leaves.
    button.SetBackColor(Qt::red);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.BackColor(), QColor(Qt::white));
    // A second leave without an enter in between must change nothing.
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.BackColor(), QColor(Qt::white));
}

TEST(ColorButton, ClickFinishesTheEditorFirstAndRunsOnceOrShowsTheMenu)
{
    QWidget form;
    form.resize(300, 200);
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *button = new Tx60ColorButton(&form);
    layout->addWidget(edit);
    layout->addWidget(button);
    int clicks = 0;
    // Starts as true, so the check below also fails when the handler does not run.
    bool editHadFocus = true;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        editHadFocus = edit->hasFocus();
    });
    ASSERT_TRUE(vhtest::ShowActive(form));
    edit->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return edit->hasFocus(); }));
    // Without a focus policy Qt does not move the focus on a mouse press. If the edit has lost it
    // by the time the handler runs, the button itself saw to that, which lets the editor finish
    // its input first.
    button->setFocusPolicy(Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(editHadFocus);

    button->SetHotKey(QKeySequence(Qt::Key_F8));
    // The hot key takes the same route as a mouse click and emits clicked once, bringing the count
    // from 1 to 2.
    EXPECT_TRUE(TxHotKeys::Dispatch(edit, QKeyCombination(Qt::Key_F8)));
    EXPECT_EQ(clicks, 2);

    QMenu menu;
    menu.addAction(QStringLiteral("Red"));
    // With a menu attached a click opens the menu instead of emitting clicked, so the count stays
    // at 2.
    button->SetPopupMenu(&menu);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return menu.isVisible(); }));
    // An open popup takes the mouse and keyboard input, so it is closed before the test ends.
    menu.close();
}

TEST(ColorButton, SwitchesOnlyWithBothCaptions)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *button = new Tx60ColorButton(&form);
    button->SetCaption_e(QStringLiteral("General Button"));
    // A blank Arabic caption blocks the switch, the opposite gap to the one tested on the bit
    // button.
    button->SetCaption_a(QString());
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(button->text(), QStringLiteral("General Button"));
    button->SetCaption_a(QStringLiteral("زر عام"));
    // Goes back and forth so that the text is decided by a fresh switch made with both captions
    // present.
    SetBiDiMode(&form, bdLeftToRight);
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(button->text(), QStringLiteral("زر عام"));
}

// ---------------------------------------------------------------------------------------------
// A sample form in both languages
// ---------------------------------------------------------------------------------------------

QPixmap sampleIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it must be cleared before the circle is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker());
    // The circle spans 1.5 to 14.5, which leaves the outline room inside the 16 pixels on every
    // side.
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pixmap;
}

// A small data entry form built from the bilingual controls: a title panel, labelled edits, a
// time, two check boxes and a button bar.
class SampleForm : public QWidget
{
public:
    // All controls are children of the form, which deletes them. Captions are set in both
    // languages before the form helper is loaded at the end.
    SampleForm()
    {
        setObjectName(QStringLiteral("SampleForm"));
        auto *outer = new QVBoxLayout(this);
        // The outer layout has no margins so that the title panel reaches the edges; the grid and
        // the button bar bring their own.
        outer->setContentsMargins(0, 0, 0, 0);
        title = new Tx11Panel(this);
        title->setObjectName(QStringLiteral("FormCap"));
        title->SetParentBackground(false);
        title->SetGradFill(true);
        title->SetCaption_e(QStringLiteral("Tenant contract"));
        title->SetCaption_a(QStringLiteral("عقد المستأجر"));
        QFont big(QStringLiteral("Tahoma"), 14);
        big.setBold(true);
        title->SetFont_e(big);
        title->SetFont_a(big);
        title->SetTextStyle(Tx3D);
        outer->addWidget(title);

        auto *grid = new QGridLayout;
        grid->setContentsMargins(10, 10, 10, 10);
        outer->addLayout(grid);
        // The assignment inside the argument list keeps the new field in its member and passes it
        // on to addRow in one step.
        addRow(grid, 0, QStringLiteral("Tenant"), QStringLiteral("المستأجر"), name = new Tx11EditButton(this));
        name->SetFixedSize(2);
        name->setText(QStringLiteral("Jane Doe"));
        addRow(grid, 1, QStringLiteral("Rent"), QStringLiteral("الإيجار"), amount = new Tx11Edit(this));
        amount->SetDataEntry(DeFloat);
        amount->setText(QStringLiteral("1250.50"));
        addRow(grid, 2, QStringLiteral("Visit time"), QStringLiteral("وقت الزيارة"), time = new Tx11TimeEdit(this));
        time->setText(QStringLiteral("09:30"));
        auto *disabled = new Tx11Edit(this);
        disabled->setText(QStringLiteral("C-104"));
        disabled->setEnabled(false);
        addRow(grid, 3, QStringLiteral("Unit"), QStringLiteral("الوحدة"), disabled);

        check = new Tx11CheckBox(this);
        check->setObjectName(QStringLiteral("chkFurnished"));
        check->SetCaption_e(QStringLiteral("Furnished"));
        check->SetCaption_a(QStringLiteral("مفروشة"));
        check->SetChecked(true);
        grid->addWidget(check, 4, 1);
        check60 = new Tx60CheckBox(this);
        check60->SetCaption_e(QStringLiteral("Renew automatically"));
        check60->SetCaption_a(QStringLiteral("تجديد تلقائي"));
        grid->addWidget(check60, 5, 1);

        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(10, 0, 10, 10);
        outer->addLayout(bar);
        ok = new Tx11BitBtn(this);
        ok->setObjectName(QStringLiteral("btnOK"));
        ok->SetCaption_e(QStringLiteral("OK"));
        ok->SetCaption_a(QStringLiteral("موافق"));
        ok->setIcon(sampleIcon(Qt::darkGreen));
        cancel = new Tx60BitBtn(this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->SetCaption_e(QStringLiteral("Cancel"));
        cancel->SetCaption_a(QStringLiteral("إلغاء"));
        cancel->setIcon(sampleIcon(Qt::darkRed));
        colour = new Tx60ColorButton(this);
        colour->SetCaption_e(QStringLiteral("General Button"));
        colour->SetCaption_a(QStringLiteral("زر عام"));
        colour->SetBackColor(TxColorToQColor(15793151));
        skinned = new TsSpeedButtonMod(this);
        skinned->SetCaption_e(QStringLiteral("Find"));
        skinned->SetCaption_a(QStringLiteral("بحث"));
        print = new Tx11IconButton(this);
        print->SetCaption_e(QStringLiteral("&Print"));
        print->SetCaption_a(QStringLiteral("&طباعة"));
        print->SetIconEnabled(QIcon(sampleIcon(Qt::darkBlue)));
        print->SetFlat(true);
        bar->addWidget(ok);
        bar->addWidget(cancel);
        // The stretch keeps OK and Cancel together at the leading end and pushes the others to the
        // trailing end. Both ends swap when the layout direction does.
        bar->addStretch();
        bar->addWidget(print);
        bar->addWidget(skinned);
        bar->addWidget(colour);

        fx = new Tx11Form(this);
        fx->SetCaption_e(QStringLiteral("Contract"));
        fx->SetCaption_a(QStringLiteral("العقد"));
        fx->Loaded();
    }

    void addRow(QGridLayout *grid, int row, const QString &english, const QString &arabic, QWidget *field)
    {
        auto *label = new Tx11Label(this);
        label->SetCaption_e(english);
        label->SetCaption_a(arabic);
        label->SetTransparent(true);
        // Kept in the order of the calls, so the first label is the one beside the name field,
        // which the position checks depend on.
        labels.append(label);
        grid->addWidget(label, row, 0);
        // Leading alignment keeps the field at its own width instead of filling the column, and
        // follows the layout direction: left in English, right in Arabic.
        grid->addWidget(field, row, 1, Qt::AlignLeading);
    }

    Tx11Panel *title = nullptr;
    QList<Tx11Label *> labels;
    Tx11EditButton *name = nullptr;
    Tx11Edit *amount = nullptr;
    Tx11TimeEdit *time = nullptr;
    Tx11CheckBox *check = nullptr;
    Tx60CheckBox *check60 = nullptr;
    Tx11BitBtn *ok = nullptr;
    Tx60BitBtn *cancel = nullptr;
    Tx60ColorButton *colour = nullptr;
    TsSpeedButtonMod *skinned = nullptr;
    Tx11IconButton *print = nullptr;
    Tx11Form *fx = nullptr;
};

// Every control of the form got at least the size its content needs (the edit button's own
// button is as wide as the edit gives it).
void expectNothingCut(const SampleForm &form)
{
    const auto children = form.findChildren<QWidget *>();
    for (const QWidget *child : children) {
        // Hidden widgets are skipped because a layout gives them no place, so their size says
        // nothing.
        if (!child->isVisible() || qobject_cast<Tx11EditButton *>(child->parentWidget()))
            continue;
        SCOPED_TRACE(child->metaObject()->className());
        // A widget with no hint of its own and no layout reports -1 by -1 and so passes.
        EXPECT_GE(child->width(), child->minimumSizeHint().width());
        EXPECT_GE(child->height(), child->minimumSizeHint().height());
    }
}

// Builds the sample form in each language and writes each picture to the folder named by
// VH_SCREENSHOT_DIR (nothing is written when it is not set) for a person to look at.
TEST(SampleForm, BothLanguagesMirrorAndFit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The application paths are shared by the whole process, so they are kept here and put back at
    // the end; meanwhile they point into the temporary folder.
    const TAppPaths saved = AppPaths();
    SetAppPaths(AppPathsFor(dir.filePath(QStringLiteral("Client"))));
    vhtest::ReadingOrderScope english(false);
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    {
        // The inner block destroys the form while the temporary paths are still set, before the
        // old ones return.
        SampleForm form;
        form.show();
        form.resize(form.sizeHint());
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.isVisible(); }));
        // Pending layout work has to run first, or the positions read next could be out of date.
        QCoreApplication::processEvents();
        EXPECT_LT(form.labels.first()->x(), form.name->x());
        EXPECT_LT(form.ok->x(), form.cancel->x());
        expectNothingCut(form);
        // Taken before the language changes, since the same form is then switched and grabbed
        // again.
        const QPixmap englishShot = form.grab();

        form.fx->SetLanguage(bdRightToLeft);
        // Grows the form where the Arabic content needs more room but never shrinks it: a hint of
        // 400 by 300 on a form of 420 by 280 gives 420 by 300.
        form.resize(form.sizeHint().expandedTo(form.size()));
        QCoreApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("العقد"));
        EXPECT_EQ(form.labels.first()->Caption(), QStringLiteral("المستأجر"));
        EXPECT_EQ(form.title->CaptionLabel()->Caption(), QStringLiteral("عقد المستأجر"));
        EXPECT_GT(form.labels.first()->x(), form.name->x());
        EXPECT_GT(form.ok->x(), form.cancel->x());
        // The margins are left, top, right, bottom, so the 20 pixels kept free of text are on the
        // left in the right-to-left form.
        EXPECT_EQ(form.name->textMargins(), QMargins(20, 0, 0, 0));
        expectNothingCut(form);
        const QPixmap arabicShot = form.grab();

        if (!shots.isEmpty()) {
            // mkpath also succeeds when the folder already exists, so repeated runs overwrite the
            // same two pictures.
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(englishShot.save(QDir(shots).filePath(QStringLiteral("sample-form-en.png"))));
            EXPECT_TRUE(arabicShot.save(QDir(shots).filePath(QStringLiteral("sample-form-ar.png"))));
        }
    }
    SetAppPaths(saved);
}

} // namespace
