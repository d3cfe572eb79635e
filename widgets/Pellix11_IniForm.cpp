/*
 * Converts fonts, colours and window geometry to and from the texts of the settings file, and
 * applies them to Qt objects. Stored numbers go through one integer parser, with name tables tried
 * first for character sets and colours. A text that does not convert travels as an empty optional,
 * and the caller picks the fallback: a font keeps what was set so far, a layout value takes its
 * default. Form layouts pass through TxFormLayout both ways, so saving and loading must agree on
 * key names and on which sizes include the window frame. The only state kept here is the run-once
 * flag of the font substitutions, guarded by a mutex.
 */
#include "widgets/Pellix11_IniForm.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace {

// ---------------------------------------------------------------------------------------------
// Names and numbers of the stored texts
// ---------------------------------------------------------------------------------------------

struct NamedValue
{
    const char *name;
    int value;
};

// Used for reading only: FontToStr writes the number, so a name in a stored text comes back as
// digits after a save. HANGEUL_CHARSET and HANGUL_CHARSET are two spellings of the same value.
constexpr NamedValue kCharsetNames[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {"MAC_CHARSET", MAC_CHARSET},
    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
    {"HANGEUL_CHARSET", HANGEUL_CHARSET},
    {"HANGUL_CHARSET", HANGEUL_CHARSET},
    {"JOHAB_CHARSET", JOHAB_CHARSET},
    {"GB2312_CHARSET", GB2312_CHARSET},
    {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
    {"GREEK_CHARSET", GREEK_CHARSET},
    {"TURKISH_CHARSET", TURKISH_CHARSET},
    {"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
    {"HEBREW_CHARSET", HEBREW_CHARSET},
    {"ARABIC_CHARSET", ARABIC_CHARSET},
    {"BALTIC_CHARSET", BALTIC_CHARSET},
    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {"THAI_CHARSET", THAI_CHARSET},
    {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
    {"OEM_CHARSET", OEM_CHARSET},
};

constexpr NamedValue kColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

// N is deduced from the array, so a row added to a table is searched without further change. Case
// is ignored ("clblue" finds clBlue), but blanks are not, so callers trim the name first.
template <size_t N>
std::optional<int> lookUpName(const NamedValue (&table)[N], const QString &name)
{
    for (const NamedValue &entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return std::nullopt;
}

// The integer forms the stored texts use: an optional sign and decimal digits, or hex digits after
// "$" or "0x" (up to 32 bits, so "$FF000008" is the negative system colour). Blanks around the
// text are ignored.
std::optional<int> parseInt(const QString &text)
{
    const QString s = text.trimmed();
    bool ok = false;
    // Stays null unless a hex prefix is found; that is how the code below tells "no prefix" from
    // "a prefix with nothing after it".
    QString hex;
    if (s.startsWith(QLatin1Char('$')))
        hex = s.mid(1);
    else if (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        hex = s.mid(2);
    if (!hex.isNull()) {
        // Digits must follow the prefix directly: "$", "$-1" and "$+1" give no value.
        if (hex.isEmpty() || hex.startsWith(QLatin1Char('+')) || hex.startsWith(QLatin1Char('-')))
            return std::nullopt;
        // Parsed as unsigned because system colours exceed the range of int: "$FF000008" is
        // 4278190088, which the cast turns into -16777208, the value of clWindowText. More than 32
        // bits clears ok.
        const uint value = hex.toUInt(&ok, 16);
        return ok ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
    }
    // The base is fixed at 10, so a leading zero does not mean octal: "010" is 10. A number
    // outside the range of int, such as "3000000000", gives no value.
    const int value = s.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> parseCharset(const QString &text)
{
    if (const std::optional<int> named = lookUpName(kCharsetNames, text.trimmed()))
        return named;
    const std::optional<int> value = parseInt(text);
    // A character set is one byte. "300" or "-1" counts as not converted, which makes applyFields
    // stop there.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return value;
}

std::optional<int> parseColor(const QString &text)
{
    if (const std::optional<int> named = lookUpName(kColorNames, text.trimmed()))
        return named;
    // No range check as for character sets: negative numbers are valid here, being the system
    // colours.
    return parseInt(text);
}

// ---------------------------------------------------------------------------------------------
// System colours
// ---------------------------------------------------------------------------------------------

struct SystemRole
{
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Keyed by the low byte of a system colour. Several elements share a role (7 and 8 are both
// WindowText), and the colour group tells others apart, such as the inactive captions and the
// disabled grey text. There is no row for 25.
constexpr SystemRole kSystemRoles[] = {
    {0, QPalette::Active, QPalette::Button}, // scroll bar
    {1, QPalette::Active, QPalette::Window}, // desktop
    {2, QPalette::Active, QPalette::Highlight}, // active caption
    {3, QPalette::Inactive, QPalette::Mid}, // inactive caption
    {4, QPalette::Active, QPalette::Window}, // menu
    {5, QPalette::Active, QPalette::Base}, // window
    {6, QPalette::Active, QPalette::Shadow}, // window frame
    {7, QPalette::Active, QPalette::WindowText}, // menu text
    {8, QPalette::Active, QPalette::WindowText}, // window text
    {9, QPalette::Active, QPalette::HighlightedText}, // caption text
    {10, QPalette::Active, QPalette::Button}, // active border
    {11, QPalette::Inactive, QPalette::Button}, // inactive border
    {12, QPalette::Active, QPalette::Mid}, // application work space
    {13, QPalette::Active, QPalette::Highlight}, // highlight
    {14, QPalette::Active, QPalette::HighlightedText}, // highlight text
    {15, QPalette::Active, QPalette::Button}, // button face
    {16, QPalette::Active, QPalette::Dark}, // button shadow
    {17, QPalette::Disabled, QPalette::Text}, // grey text
    {18, QPalette::Active, QPalette::ButtonText}, // button text
    {19, QPalette::Inactive, QPalette::WindowText}, // inactive caption text
    {20, QPalette::Active, QPalette::Light}, // button highlight
    {21, QPalette::Active, QPalette::Shadow}, // 3D dark shadow
    {22, QPalette::Active, QPalette::Midlight}, // 3D light
    {23, QPalette::Active, QPalette::ToolTipText}, // info text
    {24, QPalette::Active, QPalette::ToolTipBase}, // info background
    {26, QPalette::Active, QPalette::Link}, // hot light
    {27, QPalette::Active, QPalette::Highlight}, // gradient active caption
    {28, QPalette::Inactive, QPalette::Mid}, // gradient inactive caption
    {29, QPalette::Active, QPalette::Highlight}, // menu highlight
    {30, QPalette::Active, QPalette::Window}, // menu bar
};

QColor systemColor(int index)
{
    // Fetched on each call and not cached, so a changed palette shows the next time a colour is
    // converted.
    const QPalette palette = QGuiApplication::palette();
    for (const SystemRole &entry : kSystemRoles) {
        if (entry.index == index)
            return palette.color(entry.group, entry.role);
    }
    return QColor();
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

const char *const kWindowsFamilies[] = {"Tahoma", "Arial", "Microsoft Sans Serif", "Arial Rounded MT Bold"};
// In order of preference: the installed ones are handed to Qt as substitutes in this order.
const char *const kArabicFamilies[] = {"Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"};

QString flag(bool set)
{
    return set ? QStringLiteral("T") : QStringLiteral("F");
}

int pointSizeOf(const QFont &font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    // A font sized in pixels reports a point size of -1. It is converted at a fixed 96 dots per
    // inch, whatever the screen: 16 pixels give 12 points, 11 give 8.25, rounded to 8.
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return qRound(font.pointSizeF());
}

// Sets the fields after the name; stops at the first that does not convert.
void applyFields(TxFont &result, const QStringList &fields)
{
    // Field 0, the name, is handled by StrToFont. Each size check must come before its at(), which
    // needs a valid index. Example: "Arial,178,x,clRed,T" sets character set 178 and stops at "x",
    // so the font stays 8 pt, not bold, in window text colour.
    if (fields.size() < 2)
        return;
    const std::optional<int> charset = parseCharset(fields.at(1));
    if (!charset)
        return;
    result.charset = *charset;
    if (fields.size() < 3)
        return;
    const std::optional<int> size = parseInt(fields.at(2));
    if (!size)
        return;
    // A size of zero or below still counts as converted, so reading goes on: "Arial,1,-11,255"
    // stays at 8 pt but becomes red.
    if (*size > 0) // QFont has no negative or zero point size
        result.font.setPointSize(*size);
    if (fields.size() < 4)
        return;
    const std::optional<int> color = parseColor(fields.at(3));
    if (!color)
        return;
    result.color = *color;
    // The flags cannot stop the reading. Only a capital "T" sets one; other text or a missing
    // field clears it.
    result.font.setBold(fields.size() > 4 && fields.at(4).trimmed() == QLatin1String("T"));
    result.font.setItalic(fields.size() > 5 && fields.at(5).trimmed() == QLatin1String("T"));
    result.font.setUnderline(fields.size() > 6 && fields.at(6).trimmed() == QLatin1String("T"));
    result.font.setStrikeOut(fields.size() > 7 && fields.at(7).trimmed() == QLatin1String("T"));
}

// ---------------------------------------------------------------------------------------------
// Form layout
// ---------------------------------------------------------------------------------------------

bool readLayoutBool(const QString &section, const QString &key)
{
    const QString text = ReadIni(section, key, false).toString().trimmed();
    if (TextToBool(text))
        return true;
    // Texts that TextToBool does not take as true get a second chance as a number, so "-1" is
    // true; what does not convert is false.
    const std::optional<int> number = parseInt(text);
    return number && *number != 0;
}

TxFormLayout layoutOf(const QWidget *form)
{
    TxFormLayout layout;
    layout.maximized = form->isMaximized();
    // A maximized form's own geometry is that of the maximized window, and saving it would lose
    // the size to restore. The empty QRect is invalid, so a form that is not maximized takes the
    // else branch, as does a maximized one without normal bounds.
    const QRect normal = layout.maximized ? form->normalGeometry() : QRect();
    if (normal.isValid()) {
        // normalGeometry() excludes the window frame; the stored place includes it, as pos() does.
        const QPoint frame = form->geometry().topLeft() - form->pos();
        // With a frame 8 wide at the left and 31 high at the top, normal contents at (108, 131)
        // are stored as (100, 100).
        layout.left = normal.x() - frame.x();
        layout.top = normal.y() - frame.y();
        layout.width = normal.width();
        layout.height = normal.height();
    } else {
        // For a window, x() and y() include the frame while width() and height() do not, matching
        // the move() and resize() in LoadFormLayout.
        layout.left = form->x();
        layout.top = form->y();
        layout.width = form->width();
        layout.height = form->height();
    }
    return layout;
}

} // namespace

QColor TxColorToQColor(int color)
{
    // clNone and clDefault are positive, so they need their own tests before the final line, which
    // would turn them into white and black.
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color < 0)
        return systemColor(color & 0xFF);
    if (color == clDefault)
        return QColor();
    // Red is the lowest byte: clSkyBlue, 0xF0CAA6, becomes red 166, green 202, blue 240.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QString FontToStr(const TxFont &font)
{
    const QFont &f = font.font;
    // The family is the one asked for, not the substitute Qt draws with, and a system colour is
    // written as its negative number, so both survive a save unresolved.
    return f.family() + QLatin1Char(',') + QString::number(font.charset) + QLatin1Char(',')
        + QString::number(pointSizeOf(f)) + QLatin1Char(',') + QString::number(font.color) + QLatin1Char(',')
        + flag(f.bold()) + QLatin1Char(',') + flag(f.italic()) + QLatin1Char(',') + flag(f.underline())
        + QLatin1Char(',') + flag(f.strikeOut());
}

TxFont StrToFont(const QString &text)
{
    InstallFontSubstitutions();
    TxFont result;
    if (IsBlank(text))
        return result;
    const QStringList fields = text.split(QLatin1Char(','));
    // Empty fields keep their place in the split, so ",178,10" leaves the name at Tahoma and still
    // sets the character set and 10 pt.
    const QString name = fields.at(0).trimmed();
    if (!name.isEmpty())
        result.font.setFamily(name);
    applyFields(result, fields);
    return result;
}

void InstallFontSubstitutions()
{
    static QMutex mutex;
    static bool done = false;
    const QMutexLocker locker(&mutex);
    // Without an application object the font database cannot be asked. The flag stays unset then,
    // so a later call does the work.
    if (done || !qGuiApp)
        return;
    // Set before the search, so finding no Arabic family is also final for this run.
    done = true;
    QStringList available;
    for (const char *family : kArabicFamilies) {
        if (QFontDatabase::hasFamily(QLatin1String(family)))
            available.append(QLatin1String(family));
    }
    if (available.isEmpty())
        return;
    for (const char *family : kWindowsFamilies) {
        if (!QFontDatabase::hasFamily(QLatin1String(family)))
            QFont::insertSubstitutions(QLatin1String(family), available);
    }
}

int ReadLayoutInt(const QString &section, const QString &key, int defaultValue)
{
    // The default serves twice: for ReadIni, and again below when the text it returns is not an
    // integer.
    const std::optional<int> value = parseInt(ReadIni(section, key, defaultValue).toString());
    return value.value_or(defaultValue);
}

QString FormLayoutSection(const QString &formName, const QString &controllerName)
{
    return formName + QLatin1Char('.') + controllerName;
}

TxFormLayout ReadFormLayout(const QString &section, const QSize &minimumSize)
{
    TxFormLayout layout;
    layout.left = ReadLayoutInt(section, QStringLiteral("Left"), 0);
    layout.top = ReadLayoutInt(section, QStringLiteral("Top"), 0);
    layout.width = ReadLayoutInt(section, QStringLiteral("Width"), minimumSize.width());
    layout.height = ReadLayoutInt(section, QStringLiteral("Height"), minimumSize.height());
    layout.maximized = readLayoutBool(section, QStringLiteral("Maximized"));
    return layout;
}

void WriteFormLayout(const QString &section, const TxFormLayout &layout)
{
    // The key names must stay the same as in ReadFormLayout.
    WriteIni(section, QStringLiteral("Left"), layout.left);
    WriteIni(section, QStringLiteral("Top"), layout.top);
    WriteIni(section, QStringLiteral("Width"), layout.width);
    WriteIni(section, QStringLiteral("Height"), layout.height);
    WriteIni(section, QStringLiteral("Maximized"), layout.maximized);
}

void SaveFormLayout(QWidget *form, const QString &section)
{
    if (form)
        WriteFormLayout(section, layoutOf(form));
}

void LoadFormLayout(QWidget *form, const QString &section)
{
    if (!form)
        return;
    const TxFormLayout layout = ReadFormLayout(section, form->minimumSize());
    // Maximizing is undone first so that the move and resize below act on the normal bounds. Only
    // that one flag is cleared; other window states stay.
    if (form->isMaximized())
        form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    form->move(layout.left, layout.top);
    // The minimum size stands in for missing values. For a form without one it is 0, and the
    // current size is kept.
    form->resize(layout.width > 0 ? layout.width : form->width(), layout.height > 0 ? layout.height : form->height());
    // Must come last, so that the bounds just set are the ones the form returns to when restored.
    if (layout.maximized)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
