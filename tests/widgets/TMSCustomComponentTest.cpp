/*
 * Checks the curvy panel, smooth label and glass button as their form switches between Arabic and
 * English. For the panel, the place of the caption is tested first as plain arithmetic and then on
 * the real label inside a shown form. The tests set both halves of each pair, switch the form with
 * SetBiDiMode and read back text, font, tip and geometry. The controls differ in what a switch
 * changes, and a blank caption leaves the shown one in place.
 */
#include "widgets/TMSCustomComponent.h"

#include "support/TestSupport.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_IniForm.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Made when asked for: a font made before the application object has other metrics.
QFont arabicFont()
{
    // Differs from englishFont in family and size, so a check of a font or of a measured width
    // tells which of the two is in use.
    return QFont(QStringLiteral("Tahoma"), 13);
}

QFont englishFont()
{
    return QFont(QStringLiteral("Arial"), 9);
}

// ---------------------------------------------------------------------------------------------
// Curvy panel
// ---------------------------------------------------------------------------------------------

TEST(CurvyPanel, CaptionPlace)
{
    struct Case
    {
        const char *name;
        TBiDiMode mode;
        std::optional<TxCurvyCaptionPlace> place;
    };
    // The label is 20 wider than the caption width passed in: 80 gives 100. On a right-to-left
    // panel of 300 its left is 300 - 100 - 10 = 190. In a mixed order no place is returned and the
    // label is not moved.
    const Case cases[] = {
        {"right-to-left: right edge 10 inside", bdRightToLeft, TxCurvyCaptionPlace{190, 100}},
        {"left-to-right: 20 from the left", bdLeftToRight, TxCurvyCaptionPlace{20, 100}},
        {"mixed: left where it is", bdRightToLeftNoAlign, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CurvyCaptionPlace(c.mode, 300, 80), c.place);
    }
    // The caption width already holds 20 of padding, so with the 20 added by CurvyCaptionPlace a
    // label ends up 40 wider than its text.
    EXPECT_EQ(CurvyCaptionWidth(QStringLiteral("Tax"), englishFont()),
              QFontMetrics(englishFont()).horizontalAdvance(QStringLiteral("Tax")) + 20);
}

struct CurvyForm
{
    CurvyForm()
    {
        // Set before the panel is made, so each test starts in English whatever the application's
        // order is.
        SetBiDiMode(&form, bdLeftToRight);
        panel = new TMYCurvyPanelSmooth(&form);
        panel->setObjectName(QStringLiteral("mySample1"));
        panel->setGeometry(10, 10, 300, 40);
        panel->SetCaption_e(QStringLiteral("Sample"));
        panel->SetCaption_a(QStringLiteral("عينة"));
        panel->SetFont_a(arabicFont());
        panel->SetFont_e(englishFont());
        panel->SetHint_e(QStringLiteral("A sample"));
        panel->SetHint_a(QStringLiteral("عينة للمظهر"));
        form.show();
    }

    QWidget form;
    TMYCurvyPanelSmooth *panel = nullptr;
};

TEST(CurvyPanel, CaptionLabelSitsAtTheLeadingEndOfEachLanguage)
{
    CurvyForm f;
    const TMyAdvSmoothLabel *label = f.panel->CaptionLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Sample"));
    EXPECT_EQ(label->x(), 20);
    EXPECT_EQ(label->width(), CurvyCaptionWidth(QStringLiteral("Sample"), englishFont()) + 20);
    EXPECT_EQ(label->y(), 1);
    // The label takes the panel's height less 5: 40 gives 35, and after the resize below 60 gives
    // 55.
    EXPECT_EQ(label->height(), 35);
    EXPECT_EQ(label->Color(), TxColorToQColor(14475740));

    SetBiDiMode(&f.form, bdRightToLeft);
    EXPECT_EQ(label->text(), QStringLiteral("عينة"));
    EXPECT_EQ(label->font(), arabicFont());
    // QRect::right() is x + width - 1, so 1 is added to get the true edge, 10 inside the panel.
    EXPECT_EQ(label->geometry().right() + 1, 300 - 10);
    EXPECT_EQ(label->width(), CurvyCaptionWidth(QStringLiteral("عينة"), arabicFont()) + 20);
    EXPECT_EQ(f.panel->Caption(), QStringLiteral("عينة"));
    EXPECT_EQ(f.panel->Font(), arabicFont());
    EXPECT_EQ(f.panel->toolTip(), QStringLiteral("عينة للمظهر"));

    SetBiDiMode(&f.form, bdLeftToRight);
    EXPECT_EQ(label->x(), 20);
    EXPECT_EQ(f.panel->toolTip(), QStringLiteral("A sample"));

    f.panel->resize(300, 60);
    EXPECT_EQ(label->height(), 55);
}

TEST(CurvyPanel, BlankCaptionKeepsTheShownCaptionAndIsNotCut)
{
    CurvyForm f;
    // Spaces alone count as blank. The switch then keeps the English text and measures it in the
    // English font, yet still moves the label to the right edge.
    f.panel->SetCaption_a(QStringLiteral("  "));
    SetBiDiMode(&f.form, bdRightToLeft);
    const TMyAdvSmoothLabel *label = f.panel->CaptionLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Sample"));
    EXPECT_EQ(f.panel->Caption(), QStringLiteral("Sample"));
    EXPECT_EQ(label->width(), CurvyCaptionWidth(QStringLiteral("Sample"), englishFont()) + 20);
    EXPECT_EQ(label->geometry().right() + 1, 290);
}

// ---------------------------------------------------------------------------------------------
// Smooth label and glass button
// ---------------------------------------------------------------------------------------------

TEST(SmoothLabel, BlankEnglishCaptionKeepsTheArabicCaptionAndFont)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *label = new TMyAdvSmoothLabel(&form);
    label->SetCaption_a(QStringLiteral("الضريبة"));
    label->SetFont_a(arabicFont());
    // The empty English caption also holds back the English font set next: text and font switch
    // together or not at all.
    label->SetCaption_e(QString());
    label->SetFont_e(englishFont());
    label->SetHint_a(QStringLiteral("تلميح"));
    label->SetHint_e(QStringLiteral("Hint"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("تلميح"));

    SetBiDiMode(&form, bdLeftToRight);
    EXPECT_EQ(label->text(), QStringLiteral("الضريبة"));
    EXPECT_EQ(label->font(), arabicFont());
    // The hint does not switch.
    EXPECT_EQ(label->toolTip(), QStringLiteral("تلميح"));
    // Plain text keeps a caption that contains markup characters from being read as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(GlassButton, CaptionHintAndHotKey)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *button = new TMyAdvGlassButton(&form);
    button->SetCaption_a(QStringLiteral("موافق"));
    button->SetCaption_e(QStringLiteral("OK"));
    // The Arabic hint shows at once on a right-to-left form.
    button->SetHint_a(QStringLiteral("تأكيد"));
    button->SetHint_e(QStringLiteral("Confirm"));
    EXPECT_EQ(button->text(), QStringLiteral("موافق"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("تأكيد"));

    SetBiDiMode(&form, bdLeftToRight);
    EXPECT_EQ(button->text(), QStringLiteral("OK"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Confirm"));
    // The form is left-to-right here, so this font is shown at once; the switch back to Arabic
    // must then leave it alone.
    button->SetFont_e(englishFont());
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(button->font(), englishFont()); // the switch keeps the font

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->SetHotKey(QKeySequence(Qt::Key_F6));
    // Dispatch is called directly, so the hot key is tested without a shown window or a key event.
    // It reports the key as handled and clicks the button once.
    EXPECT_TRUE(TxHotKeys::Dispatch(button, QKeyCombination(Qt::Key_F6)));
    EXPECT_EQ(clicks, 1);

    button->SetCornerRadius(22);
    EXPECT_EQ(button->CornerRadius(), 22);
    // The radius must reach the style sheet as well as the property, since the sheet is what draws
    // the corner.
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("border-radius: 22px")));
    EXPECT_EQ(button->SkinSection(), QStringLiteral("GLASSBUTTON"));
}

} // namespace
