#pragma once

// Fonts as one settings value, the stored colour values, and the saved place and size of forms.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QWidget;

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

// Colours are stored as signed 32-bit values: red in the low byte, then green, then blue. A
// negative value (high byte 0xFF) is a system colour whose low byte is the element's index; it
// follows the desktop's palette.
inline constexpr int clBlack = 0x000000;
inline constexpr int clMaroon = 0x000080;
inline constexpr int clGreen = 0x008000;
inline constexpr int clOlive = 0x008080;
inline constexpr int clNavy = 0x800000;
inline constexpr int clPurple = 0x800080;
inline constexpr int clTeal = 0x808000;
inline constexpr int clGray = 0x808080;
inline constexpr int clSilver = 0xC0C0C0;
inline constexpr int clRed = 0x0000FF;
inline constexpr int clLime = 0x00FF00;
inline constexpr int clYellow = 0x00FFFF;
inline constexpr int clBlue = 0xFF0000;
inline constexpr int clFuchsia = 0xFF00FF;
inline constexpr int clAqua = 0xFFFF00;
inline constexpr int clWhite = 0xFFFFFF;
inline constexpr int clLtGray = 0xC0C0C0;
inline constexpr int clDkGray = 0x808080;
inline constexpr int clMoneyGreen = 0xC0DCC0;
inline constexpr int clSkyBlue = 0xF0CAA6;
inline constexpr int clCream = 0xF0FBFF;
inline constexpr int clMedGray = 0xA4A0A0;
inline constexpr int clNone = 0x1FFFFFFF; // no colour: transparent
inline constexpr int clDefault = 0x20000000; // the control's own colour

inline constexpr int TxSystemColor(int index)
{
    return static_cast<int>(0xFF000000u | unsigned(index));
}

inline constexpr int clScrollBar = TxSystemColor(0);
inline constexpr int clBackground = TxSystemColor(1);
inline constexpr int clActiveCaption = TxSystemColor(2);
inline constexpr int clInactiveCaption = TxSystemColor(3);
inline constexpr int clMenu = TxSystemColor(4);
inline constexpr int clWindow = TxSystemColor(5);
inline constexpr int clWindowFrame = TxSystemColor(6);
inline constexpr int clMenuText = TxSystemColor(7);
inline constexpr int clWindowText = TxSystemColor(8);
inline constexpr int clCaptionText = TxSystemColor(9);
inline constexpr int clActiveBorder = TxSystemColor(10);
inline constexpr int clInactiveBorder = TxSystemColor(11);
inline constexpr int clAppWorkSpace = TxSystemColor(12);
inline constexpr int clHighlight = TxSystemColor(13);
inline constexpr int clHighlightText = TxSystemColor(14);
inline constexpr int clBtnFace = TxSystemColor(15);
inline constexpr int clBtnShadow = TxSystemColor(16);
inline constexpr int clGrayText = TxSystemColor(17);
inline constexpr int clBtnText = TxSystemColor(18);
inline constexpr int clInactiveCaptionText = TxSystemColor(19);
inline constexpr int clBtnHighlight = TxSystemColor(20);
inline constexpr int cl3DDkShadow = TxSystemColor(21);
inline constexpr int cl3DLight = TxSystemColor(22);
inline constexpr int clInfoText = TxSystemColor(23);
inline constexpr int clInfoBk = TxSystemColor(24);
inline constexpr int clHotLight = TxSystemColor(26);
inline constexpr int clGradientActiveCaption = TxSystemColor(27);
inline constexpr int clGradientInactiveCaption = TxSystemColor(28);
inline constexpr int clMenuHighlight = TxSystemColor(29);
inline constexpr int clMenuBar = TxSystemColor(30);

// The colour a stored value stands for. System colours come from the application palette (the
// matching role); clNone is transparent; clDefault and unknown system colours give an invalid
// QColor, which means "the widget's own colour".
QColor TxColorToQColor(int color);

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

// Character sets of the stored font texts. Qt picks glyphs by script, so the value is only kept
// to be written back.
enum TxCharset : int {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    MAC_CHARSET = 77,
    SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129,
    JOHAB_CHARSET = 130,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    VIETNAMESE_CHARSET = 163,
    HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238,
    OEM_CHARSET = 255,
};

// A font as the settings store it: QFont has no colour and no character set.
// The default is Tahoma 8 pt, default character set, in the colour of window text.
struct TxFont
{
    QFont font{QStringLiteral("Tahoma"), 8};
    int charset = DEFAULT_CHARSET;
    int color = clWindowText;

    bool operator==(const TxFont &other) const = default;
};

// The font as text: name,charset,size,colour,B,I,U,S with decimal numbers and "T"/"F" flags,
// e.g. "Tahoma,178,8,-16777208,F,F,F,F".
QString FontToStr(const TxFont &font);

// The font a text describes; never fails. An empty or blank text gives the default font.
// Fields are taken one by one at ","; blanks around a field are ignored. The character set and
// the colour may be numbers (decimal, or hex after "$") or names (ARABIC_CHARSET, clBlue, ...).
// A style flag is set when its field is "T". At the first field that does not convert, the rest
// is ignored and the font keeps what was set so far; missing fields keep their defaults, so
// "Tahoma,ARABIC_CHARSET,8,clBlue,T,F,F" has no strike-out flag.
TxFont StrToFont(const QString &text);

// Makes the Windows families the stored texts name (Tahoma, Arial, Microsoft Sans Serif, Arial
// Rounded MT Bold) resolve to an installed font with Arabic glyphs when they are not installed,
// so the stored name stays as it is. Runs once, when the application object exists; StrToFont
// calls it, and the program start-up should too.
void InstallFontSubstitutions();

// ---------------------------------------------------------------------------------------------
// Saved form layout
// ---------------------------------------------------------------------------------------------

// The settings section of a form's layout: the form's name, ".", its controller's name
// (e.g. "ClientMainForm.Fx").
QString FormLayoutSection(const QString &formName, const QString &controllerName);

// An integer of the program's settings file; the default when the key is missing or not a number.
int ReadLayoutInt(const QString &section, const QString &key, int defaultValue);

// The keys of a layout section: "Left", "Top", "Width", "Height" (integers), "Maximized" (Boolean).
// Left and top are the window's outer position, width and height the size of its contents; for a
// maximized form they are its normal bounds.
struct TxFormLayout
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
};

// The layout stored in the program's settings file. A missing key, or one whose text does not
// convert, reads as left and top 0, width and height the given minimum size, maximized false.
TxFormLayout ReadFormLayout(const QString &section, const QSize &minimumSize);
// Writes the five keys. Raises Exception "Unable to write to ..." when the file cannot be written.
void WriteFormLayout(const QString &section, const TxFormLayout &layout);

// Stores the form's place, size and maximized state under the section (position first). Raises
// like WriteFormLayout; a caller saving from a destructor must catch.
void SaveFormLayout(QWidget *form, const QString &section);

// Applies the stored layout to the form: the position, the size (a width or height of 0 keeps
// the form's current one, so a form with a minimum size and nothing stored gets that size), then
// the maximized state. Centring a form that has no stored place is the caller's choice.
void LoadFormLayout(QWidget *form, const QString &section);
