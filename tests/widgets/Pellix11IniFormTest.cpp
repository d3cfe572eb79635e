/*
 * Pins the conversions between stored settings and live Qt objects: colour numbers to QColor, font
 * texts to TxFont and back, and ini values to the place and size of a window. The colour and font
 * tests need no stored state and mostly walk tables of cases. The layout tests share a fixture
 * that points the application paths at a temporary directory, so what SaveFormLayout or WriteIni
 * puts there is what LoadFormLayout and ReadFormLayout find later in the same test. Across the
 * font and layout tests one rule returns: a value that cannot be read gives way to a default and
 * is not reported as an error.
 */
#include "widgets/Pellix11_IniForm.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/TestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

TEST(TxColor, PlainColoursHaveRedInTheLowByteAndSystemColoursFollowThePalette)
{
    const QPalette palette = QGuiApplication::palette();
    struct Case
    {
        const char *name;
        int value;
        QColor expected;
    };
    // The stored number shows the byte order: 16511206 is 251 * 65536 + 240 * 256 + 230, so blue
    // is the high byte, green the middle and red the low one. The unknown system colour must give
    // an invalid QColor, which differs from the transparent one of clNone.
    const Case cases[] = {
        {"clRed", clRed, QColor(255, 0, 0)},
        {"clBlue", clBlue, QColor(0, 0, 255)},
        {"clOlive", clOlive, QColor(128, 128, 0)},
        {"stored appearance colour", 16511206, QColor(230, 240, 251)},
        {"clWindowText", clWindowText, palette.color(QPalette::Active, QPalette::WindowText)},
        {"clBtnFace", clBtnFace, palette.color(QPalette::Active, QPalette::Button)},
        {"clHighlight", clHighlight, palette.color(QPalette::Active, QPalette::Highlight)},
        {"clNone", clNone, QColor(Qt::transparent)},
        {"unknown system colour", TxSystemColor(99), QColor()},
    };
    // System colours are negative: this one is -16777216 + 8. The font texts below hold the same
    // number, so changing the constant would change how such stored texts read.
    EXPECT_EQ(clWindowText, -16777208);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TxColorToQColor(c.value), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Font texts
// ---------------------------------------------------------------------------------------------

TEST(FontText, FontToStrWritesTheEightDecimalFields)
{
    // Only the charset is set here, so the other fields of the expected text are the defaults of
    // TxFont: Tahoma, 8 points, clWindowText and no styles.
    TxFont arabic;
    arabic.charset = ARABIC_CHARSET;
    EXPECT_EQ(FontToStr(arabic), "Tahoma,178,8,-16777208,F,F,F,F");

    TxFont styled;
    styled.font = QFont(QStringLiteral("Arial"), 12);
    styled.font.setBold(true);
    styled.font.setStrikeOut(true);
    styled.charset = ANSI_CHARSET;
    styled.color = clBlue;
    // The flags stand in the order bold, italic, underline, strikeout, so bold with strikeout
    // gives T,F,F,T. Blue is written as 16711680, which is 255 * 65536.
    EXPECT_EQ(FontToStr(styled), "Arial,0,12,16711680,T,F,F,T");
    EXPECT_EQ(StrToFont(FontToStr(styled)), styled);
}

TEST(FontText, StrToFontKeepsWhatParsedAndNeverFails)
{
    struct Case
    {
        const char *name;
        QString text;
        QString family;
        int charset, size, color;
        bool bold, italic, underline, strikeOut;
    };
    const int dflt = DEFAULT_CHARSET;
    // Fields are read from the left, and the first bad charset, size or colour ends the reading:
    // "Verdana,178,big,255,T,T,T,T" keeps the name and 178, but the valid 255 and the flags after
    // "big" are dropped. A flag does not end it: after t, Y and 1, which count as false, the last
    // T still sets strikeout. In "Tahoma, 8" the 8 is the charset, while the size of 8 is the
    // default.
    const Case cases[] = {
        {"full", "Tahoma,178,8,-16777208,F,F,F,F", "Tahoma", 178, 8, clWindowText, false, false, false, false},
        {"full with styles", "Arial,0,12,255,T,T,T,T", "Arial", 0, 12, clRed, true, true, true, true},
        {"symbolic, seven fields", "Tahoma,ARABIC_CHARSET,8,clBlue,T,F,F", "Tahoma", 178, 8, clBlue, true, false, false,
         false},
        {"hex colour", "Tahoma,DEFAULT_CHARSET,10,$00FF0000,F,T,F,F", "Tahoma", dflt, 10, clBlue, false, true, false,
         false},
        {"blanks around fields", " Courier New , 0 , 11 , clMaroon , T , F , T , F ", "Courier New", 0, 11, clMaroon,
         true, false, true, false},
        {"name and one number", "Tahoma, 8", "Tahoma", 8, 8, clWindowText, false, false, false, false},
        {"name only", "Verdana", "Verdana", dflt, 8, clWindowText, false, false, false, false},
        {"short", "Verdana,178,14", "Verdana", 178, 14, clWindowText, false, false, false, false},
        {"empty", "", "Tahoma", dflt, 8, clWindowText, false, false, false, false},
        {"blank", "   ", "Tahoma", dflt, 8, clWindowText, false, false, false, false},
        {"bad size field", "Verdana,178,big,255,T,T,T,T", "Verdana", 178, 8, clWindowText, false, false, false, false},
        {"empty size field", "Verdana,178,,255,T,T,T,T", "Verdana", 178, 8, clWindowText, false, false, false, false},
        {"unknown charset name", "Verdana,KLINGON_CHARSET,12,255", "Verdana", dflt, 8, clWindowText, false, false,
         false, false},
        {"charset out of range", "Verdana,300,12,255", "Verdana", dflt, 8, clWindowText, false, false, false, false},
        {"bad colour", "Verdana,0,12,clPlaid,T,T,T,T", "Verdana", 0, 12, clWindowText, false, false, false, false},
        {"flags are T exactly", "Verdana,0,12,0,t,Y,1,T", "Verdana", 0, 12, clBlack, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TxFont font = StrToFont(c.text);
        EXPECT_EQ(font.font.family(), c.family);
        // The charset is checked on TxFont itself, because a QFont does not carry one.
        EXPECT_EQ(font.charset, c.charset);
        EXPECT_EQ(font.font.pointSize(), c.size);
        EXPECT_EQ(font.color, c.color);
        EXPECT_EQ(font.font.bold(), c.bold);
        EXPECT_EQ(font.font.italic(), c.italic);
        EXPECT_EQ(font.font.underline(), c.underline);
        EXPECT_EQ(font.font.strikeOut(), c.strikeOut);
    }
}

TEST(FontText, MissingWindowsFamiliesResolveToAnArabicFont)
{
    // With Tahoma installed the font would resolve to itself and there would be no substitution to
    // check.
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        GTEST_SKIP() << "Tahoma is installed here";
    const TxFont font = StrToFont(QStringLiteral("Tahoma,178,8,-16777208,F,F,F,F"));
    EXPECT_EQ(font.font.family(), "Tahoma") << "the stored name stays";
    // QFont::family() gives the name that was asked for, QFontInfo the family that is really used.
    // Saving must write the first, or a substitute of this machine would end up in the settings.
    const QString used = QFontInfo(font.font).family();
    EXPECT_TRUE(used == "Noto Sans Arabic" || used == "Noto Naskh Arabic" || used == "DejaVu Sans")
        << used.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Saved form layout
// ---------------------------------------------------------------------------------------------

class FormLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current paths must be read before they are replaced, since TearDown puts them back
        // for the tests that run later in this process. GoogleTest builds a new fixture for each
        // test, so each one starts with an empty directory.
        m_saved = AppPaths();
        SetAppPaths(AppPathsFor(m_dir.filePath(QStringLiteral("Varnhold"))));
    }
    void TearDown() override { SetAppPaths(m_saved); }

    const QString m_section = FormLayoutSection(QStringLiteral("ClientMainForm"), QStringLiteral("Fx"));
    // Deletes its directory when the fixture is destroyed, which is after TearDown has moved the
    // paths away from it.
    QTemporaryDir m_dir;
    TAppPaths m_saved;
};

TEST_F(FormLayoutTest, SectionIsFormNameDotControllerName)
{
    EXPECT_EQ(m_section, "ClientMainForm.Fx");
}

TEST_F(FormLayoutTest, NothingStoredGivesOriginMinimumSizeAndNotMaximized)
{
    QWidget constrained;
    constrained.setMinimumSize(300, 200);
    LoadFormLayout(&constrained, m_section);
    EXPECT_EQ(constrained.pos(), QPoint(0, 0));
    EXPECT_EQ(constrained.size(), QSize(300, 200)) << "opens at its minimum size";
    EXPECT_FALSE(constrained.isMaximized());

    // Without a minimum size there is nothing to fall back on, so a load with no stored values
    // must leave 420 x 310 alone.
    QWidget free;
    free.resize(420, 310);
    LoadFormLayout(&free, m_section);
    EXPECT_EQ(free.size(), QSize(420, 310)) << "no minimum size: keeps its own";
}

TEST_F(FormLayoutTest, SavedPlaceAndSizeComeBack)
{
    QWidget form;
    form.move(40, 50);
    form.resize(500, 350);
    SaveFormLayout(&form, m_section);
    EXPECT_EQ(ReadIni(m_section, "Left").toString(), "40");
    EXPECT_EQ(ReadIni(m_section, "Height").toString(), "350");
    EXPECT_EQ(ReadIni(m_section, "Maximized").toString(), "False");

    QWidget again;
    // The minimum is smaller than the saved size, so falling back to it would show as 100 x 100 in
    // place of 500 x 350.
    again.setMinimumSize(100, 100);
    LoadFormLayout(&again, m_section);
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    EXPECT_EQ(again.size(), QSize(500, 350));
    EXPECT_FALSE(again.isMaximized());
}

TEST_F(FormLayoutTest, MaximizedFormStoresItsNormalBoundsAndOpensMaximized)
{
    QWidget form;
    form.setGeometry(60, 70, 400, 300);
    form.show();
    form.setWindowState(Qt::WindowMaximized);
    // If the platform did not maximize the window, the checks after this would say nothing, so the
    // test stops here.
    ASSERT_TRUE(form.isMaximized());
    SaveFormLayout(&form, m_section);
    EXPECT_EQ(ReadIni(m_section, "Maximized").toString(), "True");
    // 400 is the width before maximizing. Storing the maximized width would leave the user no
    // normal size to return to.
    EXPECT_EQ(ReadIni(m_section, "Width").toString(), "400");

    QWidget again;
    LoadFormLayout(&again, m_section);
    EXPECT_TRUE(again.isMaximized());
    again.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(again.size(), QSize(400, 300)) << "the normal bounds were set before maximizing";
}

TEST_F(FormLayoutTest, ValuesThatDoNotConvertReadAsMissing)
{
    WriteIni(m_section, "Left", "left");
    WriteIni(m_section, "Top", "");
    WriteIni(m_section, "Width", "wide");
    WriteIni(m_section, "Height", "12px");
    WriteIni(m_section, "Maximized", "yes");
    // The size passed in is the fallback for width and height, while left and top fall back to 0.
    // "12px" is not read as 12: a value converts as a whole or counts as missing.
    const TxFormLayout layout = ReadFormLayout(m_section, QSize(300, 200));
    EXPECT_EQ(layout.left, 0);
    EXPECT_EQ(layout.top, 0);
    EXPECT_EQ(layout.width, 300);
    EXPECT_EQ(layout.height, 200);
    EXPECT_FALSE(layout.maximized);

    QWidget form;
    form.setMinimumSize(300, 200);
    // The same bad values through the whole load: here the form's minimum size is the fallback.
    LoadFormLayout(&form, m_section);
    EXPECT_EQ(form.geometry(), QRect(0, 0, 300, 200));
}

} // namespace
