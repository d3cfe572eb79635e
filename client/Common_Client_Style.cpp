/*
 * Reads and writes the appearance settings and styles a form's controls with them.
 * StyleFormControls reloads the settings into the shared SetupData, sets the form's background and
 * direction, then passes the child widgets not named in StyleSkipList to StyleControl, which picks
 * the treatment by widget class; a second pass over library buttons follows on request. Button
 * pictures are found by data action or by fragments of the object name, so renaming a button can
 * change its picture. While a skin is in use, several colours are left to it. SetControlsEditable
 * stands apart and switches controls between entry and display.
 */
#include "client/Common_Client_Style.h"

#include "client/Common_Client.h"
#include "client/UnitDataModule.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix60_Ctrls.h"
#include "widgets/Pellix60_dbGrid.h"
#include "widgets/acDBGridMod.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <exception>
#include <functional>

// ---------------------------------------------------------------------------------------------
// Appearance settings
// ---------------------------------------------------------------------------------------------

namespace {

// Colours are stored as blue * 65536 + green * 256 + red, so this one is 251 * 65536 + 240 * 256 +
// 230 = 16511206.
constexpr int kLightBlue = 16511206; // red 230, green 240, blue 251
constexpr int kCream = 15793151; // red 255, green 251, blue 240
const QString kDefaultButtonFont = QStringLiteral("Tahoma,ARABIC_CHARSET,8,clBlue,T,F,F");

QString Key(const char *field)
{
    return QStringLiteral("SetupData.") + QLatin1String(field);
}

// Parses the entry as trimmed text: 12 with blanks around it gives 12, while an empty or
// non-numeric entry gives the default instead of 0.
int ReadInt(const char *field, int defaultValue)
{
    bool ok = false;
    const int value = ReadIni(MainThemeSection, Key(field), defaultValue).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool ReadBool(const char *field, bool defaultValue)
{
    // A defaultValue handed back by ReadIni becomes the text true or false and so passes the same
    // comparison. Other texts, 1 and 0 among them, give the default.
    const QString text = ReadIni(MainThemeSection, Key(field), defaultValue).toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

QString ReadText(const char *field, const QString &defaultValue)
{
    return ReadIni(MainThemeSection, Key(field), defaultValue).toString();
}

} // namespace

// Overwrites the appearance fields of SetupData, so changes made there and not yet written by
// SaveAppearance are lost as soon as a form is styled.
void LoadAppearance()
{
    TAppSetupDataRec &s = SetupData;
    s.Maincolor = ReadInt("Maincolor", kLightBlue);
    s.Tocolor = ReadInt("Tocolor", kLightBlue);
    s.FromColor = ReadInt("FromColor", kLightBlue);
    s.Hovercolor = ReadInt("Hovercolor", kCream);
    s.buttonColors = ReadInt("buttonColors", kCream);
    s.Transparent = ReadBool("Transparent", true);
    s.Flat = ReadBool("Flat", true);
    s.MenuBackground = ReadInt("MenuBackground", kLightBlue);
    s.fontbutton = ReadText("fontbutton", kDefaultButtonFont);
    s.MSStyleName = ReadText("MSStyleName", QStringLiteral("Windows 10"));
    s.MSStylei = ReadInt("MSStylei", 2);
    // Derived from the name just read, so it must follow MSStyleName; the default, Windows 10,
    // gives 20.
    s.MSStyle = StyleNumberFromName(s.MSStyleName, s.MSStylei);
    s.UseglassButton = ReadBool("UseglassButton", false);
    s.CornerRadius = ReadInt("CornerRadius", 22);
    s.Rounding = ReadInt("Rounding", 8);
    s.BorderSkinName = ReadText("BorderSkinName", QStringLiteral("Air (internal)"));
}

// The field names must stay the same as in LoadAppearance, or a saved value is not found again.
// MSStyle is left out because loading derives it from MSStyleName.
void SaveAppearance()
{
    const TAppSetupDataRec &s = SetupData;
    const auto write = [](const char *field, const QVariant &value) { WriteIni(MainThemeSection, Key(field), value); };
    write("BorderSkinName", s.BorderSkinName);
    write("Maincolor", s.Maincolor);
    write("Tocolor", s.Tocolor);
    write("FromColor", s.FromColor);
    write("Hovercolor", s.Hovercolor);
    write("buttonColors", s.buttonColors);
    write("Transparent", s.Transparent);
    write("Flat", s.Flat);
    write("MenuBackground", s.MenuBackground);
    write("fontbutton", s.fontbutton);
    write("MSStyleName", s.MSStyleName);
    write("MSStylei", s.MSStylei);
    write("UseglassButton", s.UseglassButton);
    write("CornerRadius", s.CornerRadius);
    write("Rounding", s.Rounding);
}

// ---------------------------------------------------------------------------------------------
// Component styles
// ---------------------------------------------------------------------------------------------

const QList<TxStyleName> &StyleNames()
{
    // The rows stand in the order the picker shows them. The number is not the row's position:
    // Windows 7 comes first and has 11.
    static const QList<TxStyleName> names{
        {QStringLiteral("Windows 7"), 11},
        {QStringLiteral("Windows 8"), 16},
        {QStringLiteral("Windows 10"), 20},
        {QStringLiteral("Terminal"), 12},
        {QStringLiteral("Office 2003 Olive"), 2},
        {QStringLiteral("Office 2003 Silver"), 1},
        {QStringLiteral("Office 2003 Blue"), 0},
        {QStringLiteral("Office 2007 Luna"), 4},
        {QStringLiteral("Office 2007 Silver"), 9},
        {QStringLiteral("Office 2007 Obsidian"), 5},
        {QStringLiteral("Office 2010 Blue"), 13},
        {QStringLiteral("Office 2010 Silver"), 14},
        {QStringLiteral("Office 2010 Black"), 15},
        {QStringLiteral("Office 2013 White"), 17},
        {QStringLiteral("Office 2013 Light gray"), 18},
        {QStringLiteral("Office 2013 Gray"), 19},
        {QStringLiteral("Office 2016 White"), 21},
        {QStringLiteral("Office 2016 Gray"), 22},
        {QStringLiteral("Office 2016 Black"), 23},
        {QStringLiteral("Office 2019 White"), 24},
        {QStringLiteral("Office 2019 Gray"), 25},
        {QStringLiteral("Office 2019 Black"), 26},
    };
    return names;
}

void FillStyleList(QComboBox *picker)
{
    // Emptied first, so that a second call does not double the list. The number travels as item
    // data, so it can be read from the picker without looking up the name.
    picker->clear();
    for (const TxStyleName &style : StyleNames())
        picker->addItem(style.name, style.number);
}

int StyleNumberFromName(const QString &styleName, int index)
{
    Q_UNUSED(index);
    // The Office 2003 and 2007 names are offered by the picker but not known here.
    if (styleName.startsWith(QLatin1String("Office 2003"), Qt::CaseInsensitive)
        || styleName.startsWith(QLatin1String("Office 2007"), Qt::CaseInsensitive))
        return 0;
    for (const TxStyleName &style : StyleNames())
        if (style.name.compare(styleName, Qt::CaseInsensitive) == 0)
            return style.number;
    // No listed name that gets past the prefix check has the number 0, so 0 here means that the
    // name was not found.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Button pictures
// ---------------------------------------------------------------------------------------------

namespace {

// One row: a fragment looked for in the object name, without regard to letter case, and the
// picture's file name in the Buttons folder.
struct TbuttonImagesRec
{
    const char *btnName;
    const char *filename;
};

// The first fragment found in a button's name gives its picture.
constexpr TbuttonImagesRec kButtonImageTable[] = {
    {"btnpay", "payment.bmp"},
    {"btnGoto", "Goto.bmp"},
    {"btndown", "Downn.bmp"},
    {"btnUp", "Up.bmp"},
    {"btnFind", "Search.bmp"},
    {"btnDate", "Cal.bmp"},
    {"btnadd", "Add.bmp"},
    {"btndelete", "delete.bmp"},
    {"btn_del", "delete.bmp"},
    {"btncancel", "cancel2.bmp"},
    {"btn_cancel", "cancel2.bmp"},
    {"btnsave", "save.bmp"},
    {"btnRefresh", "Refresh2.bmp"},
    {"Exit", "Exit.bmp"},
    {"Close", "Exit.bmp"},
    {"Print", "Print.bmp"},
    {"btnOK", "Ok2.bmp"},
    {"btn_OK", "Ok2.bmp"},
    {"btn_Cancel", "cancel.bmp"},
    {"Add", "Add.bmp"},
    {"btnAdd", "Add.bmp"},
    {"Delete", "Delete2.bmp"},
    {"btnDeletaAllItems", "deleteAll.bmp"},
    {"btnDel", "Delete2.bmp"},
    {"btnClearAll", "Clear.bmp"},
    {"btnClear", "Clear.bmp"},
    {"find", "Search.bmp"},
    {"Search", "Search.bmp"},
    {"btn_Prev", "Up.bmp"},
    {"btn_Next", "Down.bmp"},
    {"btn_Jump", "Pick.bmp"},
    {"btn_Print", "Print.bmp"},
    {"btnEdit", "Edit.bmp"},
    {"btn_Edit", "Edit.bmp"},
    {"btn_Goto", "Edit.bmp"},
    {"btn_Month", "Month.bmp"},
    {"btnSMSEmail", "SMS.bmp"},
    {"btnFixAllNameAndCard", "OK4.bmp"},
    {"btnEnableAllEmp", "OK4.bmp"},
    {"btnDisableAll", "cancel2.bmp"},
    {"btnClearAllEmpCards", "cancel2.bmp"},
    {"btn_Details", "DocList.bmp"},
    {"btnEmplyeeList", "DocList.bmp"},
    {"btnChangeAll", "DocList.bmp"},
};

// Exceptions to the fragment table, which would otherwise match them: btnDelivery_Receipt holds
// btnDel and would get Delete2.bmp, and btnc_ProgrammingAcroprint holds Print.
constexpr const char *kNamesWithoutPicture[] = {"btnc_ProgrammingAcroprint", "btnDelivery_Receipt",
                                                "btnc_Deleteemployeesphotos"};

QString ExistingOrEmpty(const QString &path)
{
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

} // namespace

QString ButtonPicturesFolder()
{
    // The parts are joined without a separator, so AppPath has to end with a slash.
    return AppPaths().AppPath + QStringLiteral("Graphics/Buttons/");
}

// Gives the path for a data action without checking that the file exists. An action outside the
// switch gives an empty path, which makes FindButtonImage go on to the button's name.
QString ButtonImageByKind(int kind)
{
    const bool arabic = IsRightToLeft();
    const char *file = nullptr;
    switch (kind) {
    case atSave:
        file = "save.bmp";
        break;
    case atCancel:
        file = "cancel2.bmp";
        break;
    case atAdd:
        file = "Add.bmp";
        break;
    case atDelete:
        file = "delete.bmp";
        break;
    case atRefresh:
        file = "Refresh2.bmp";
        break;
    case atFirst:
        // The four moves swap their pictures in right-to-left mode, where the arrows point the
        // other way: atPrior shows Next.bmp there and left.bmp otherwise.
        file = arabic ? "Last.bmp" : "First.bmp";
        break;
    case atPrior:
        file = arabic ? "Next.bmp" : "left.bmp";
        break;
    case atNext:
        file = arabic ? "left.bmp" : "Next.bmp";
        break;
    case atLast:
        file = arabic ? "First.bmp" : "Last.bmp";
        break;
    default:
        return {};
    }
    return ButtonPicturesFolder() + QLatin1String(file);
}

// With useKind the action decides, and the name is consulted when the action has no picture.
// Without it the name decides and the action is the fallback.
QString FindButtonImage(const QString &buttonName, int kind, bool useKind)
{
    if (useKind) {
        const QString byKind = ButtonImageByKind(kind);
        if (!byKind.isEmpty())
            return byKind;
    }
    // Compared as whole names and ahead of the table. A match ends the search, so the fallback to
    // kind is not tried either.
    for (const char *name : kNamesWithoutPicture)
        if (buttonName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return {};
    // Row order matters, as the first hit ends the search: btnPrintClose holds both Close and
    // Print and gets Exit.bmp, because the Close row comes first. A hit whose file is missing
    // gives no picture and does not go on to kind.
    for (const TbuttonImagesRec &row : kButtonImageTable)
        if (buttonName.contains(QLatin1String(row.btnName), Qt::CaseInsensitive))
            return ExistingOrEmpty(ButtonPicturesFolder() + QLatin1String(row.filename));
    return ExistingOrEmpty(ButtonImageByKind(kind));
}

// Gives a null icon when the file cannot be read; SetPicture then keeps the icon the button has.
QIcon ButtonPicture(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        return {};
    if (!image.hasAlphaChannel()) {
        // The bottom-left pixel supplies the background colour. An image without an alpha channel
        // reads as opaque, before and after the conversion, so the comparison below matches.
        // Pixels of that colour inside the drawing become transparent too.
        const QRgb transparent = image.pixel(0, image.height() - 1);
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            // Format_ARGB32 holds one QRgb per pixel, which is what permits this cast; another
            // format would need other access.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent)
                    line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// ---------------------------------------------------------------------------------------------
// Form styling
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kBlue250 = 16384000; // caption bars: red 0, green 0, blue 250
constexpr int kGridColor = 15790320;

QColor C(int color)
{
    return TxColorToQColor(color);
}

// A background colour with a text colour that reads on it, so that a dark skin's light text
// does not land on a light appearance colour.
void SetBackground(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    const QPalette::ColorRole textRole = role == QPalette::Base ? QPalette::Text : QPalette::WindowText;
    // The light blue default has the lightness (251 + 230) / 2 = 240, so its text is black. A role
    // such as ButtonText is itself a text colour and changes alone.
    if (role == QPalette::Base || role == QPalette::Window)
        palette.setColor(textRole, color.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white));
    widget->setPalette(palette);
    // A child widget does not normally paint its Window colour by itself, so without this the new
    // background would not show.
    if (role == QPalette::Window)
        widget->setAutoFillBackground(true);
}

// A skin in use gives the colours a skin paints, as skinned forms and controls take them: the
// form and scroll box backgrounds and the text of buttons and labels. The appearance gives them
// to the unskinned program.
bool UnskinnedColours()
{
    // A null FormData counts as no skin, so forms can be styled without it.
    return !FormData || !FormData->SkinInUse();
}

// The button font of the settings, with its colour as the button's text colour.
void SetButtonFont(QWidget *button, TxBiPairControl *pairs, const TxFont &font)
{
    button->setFont(font.font);
    if (UnskinnedColours())
        SetBackground(button, QPalette::ButtonText, C(font.color));
    // pairs may be null for a button without the two fonts. Otherwise both get the same font, so
    // the button looks alike whichever of them is in force.
    if (pairs) {
        pairs->SetFont_a(font.font);
        pairs->SetFont_e(font.font);
    }
}

// An empty path or an unreadable file leaves the button's present icon in place.
void SetPicture(QAbstractButton *button, const QString &path)
{
    if (path.isEmpty())
        return;
    const QIcon icon = ButtonPicture(path);
    if (!icon.isNull())
        button->setIcon(icon);
}

bool IsCaptionBarName(const QString &name)
{
    return name.contains(QLatin1String("FormCap"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("PFPanel"), Qt::CaseInsensitive);
}

int PictureKind(TxActionType action)
{
    // These two actions are passed on as atUserOnClick, for which ButtonImageByKind has no
    // picture, so the button's name decides in FindButtonImage.
    return action == atRefresh || action == atApplyUpdates ? atUserOnClick : action;
}

void StyleGradientPanel(TsGradientPanelMod *panel)
{
    // Clears a caption still holding its placeholder text, so that it does not appear on the form;
    // other captions stay.
    if (panel->Caption_a().trimmed() == QStringLiteral("أكتب العنوان"))
        panel->SetCaption_a(QString());
    if (panel->Caption_e().trimmed() == QLatin1String("Type the caption"))
        panel->SetCaption_e(QString());
    // This is a copy: the changes below take effect through SetSkinLook at the end.
    TxSkinLook look = panel->SkinLook();
    // A gradient from white to clBtnFace is replaced; a panel given other colours keeps them.
    if (look.gradientFrom == QColor(Qt::white) && look.gradientTo == C(clBtnFace))
        look.gradientFrom = look.gradientTo = C(kLightBlue);
    // Comes after the gradient step, so that the caption bar's colours win over the light blue.
    if (IsCaptionBarName(panel->objectName())) {
        // Raises a lower minimum height to 35 but keeps a higher one, such as 50.
        panel->setMinimumHeight(std::max(panel->minimumHeight(), 35));
        look.gradientFrom = look.gradientTo = look.color = C(kBlue250);
        look.textColor = Qt::white;
        QFont font = panel->font();
        font.setPointSize(14);
        panel->setFont(font);
        panel->SetFont_a(font);
        panel->SetFont_e(font);
    }
    panel->SetSkinLook(look);
}

// Works on the columns present at the time of the call, so columns added later need another call.
// Cells and titles take the same colour, which leaves the title font to set the headings apart.
void StyleListGrid(TsDBGridMod *grid)
{
    grid->SetFixedColor(C(kGridColor));
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TxGridColumn *column = grid->Column(i);
        column->SetColor(C(kGridColor));
        column->SetTitleColor(C(kGridColor));
        QFont font(QStringLiteral("Arial Rounded MT Bold"));
        column->SetTitleFont_a(font);
        column->SetTitleFont_e(font);
    }
    grid->SetTitleFontColor(C(kBlue250));
}

void StyleServerGrid(Tx60DBGrid *grid)
{
    SetBackground(grid, QPalette::Base, C(14806749));
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        // The shading alternates by column, not by row: columns 0, 2 and 4 take the second colour
        // of each pair.
        const bool odd = i % 2 == 1;
        grid->Column(i)->SetColor(C(odd ? 15790320 : 14739692));
        grid->Column(i)->SetTitleColor(C(odd ? 13168890 : 11853030));
    }
}

void StyleSpeedButton(Tx11SpeedButton *button, const TxFont &font)
{
    // Caught here so that a failing button is logged and the loop in StyleFormControls goes on; an
    // error that leaves StyleControl ends that loop.
    try {
        button->setAutoRaise(SetupData.Flat);
        button->setAutoFillBackground(!SetupData.Transparent);
        SetPicture(button, FindButtonImage(button->objectName(), atUserOnClick, false));
        SetButtonFont(button, button, font);
    } catch (const std::exception &e) {
        WriteLogLine(QStringLiteral("Error: ") + button->objectName() + QStringLiteral(" Err:") + ErrorText(e));
    }
}

// The first matching cast decides, and qobject_cast also accepts derived classes, so a derived
// class has to be tested before its base when the two need different treatment.
void StyleControl(QWidget *w, const TxFont &font)
{
    if (auto *panel = qobject_cast<TsGradientPanelMod *>(w)) {
        StyleGradientPanel(panel);
    } else if (auto *grid = qobject_cast<TsDBGridMod *>(w)) {
        StyleListGrid(grid);
    } else if (auto *skinPanel = qobject_cast<TsPanelMod *>(w)) {
        // Other TsPanelMod panels end in this branch as well, unchanged but for the repaint.
        if (IsCaptionBarName(skinPanel->objectName()))
            skinPanel->setMinimumHeight(std::max(skinPanel->minimumHeight(), 35));
    } else if (auto *dbButton = qobject_cast<TsDBSpeedButtonMod *>(w)) {
        SetButtonFont(dbButton, dbButton, font);
        SetPicture(dbButton, FindButtonImage(dbButton->objectName(), PictureKind(dbButton->DataAction()), true));
    } else if (auto *speed = qobject_cast<Tx11SpeedButton *>(w); speed && !qobject_cast<Tx11dbSpeedButton *>(w)) {
        // Tx11dbSpeedButton is kept out of this branch, as the picture is chosen here by name
        // without regard to a data action.
        StyleSpeedButton(speed, font);
    } else if (auto *colorButton = qobject_cast<Tx60ColorButton *>(w)) {
        colorButton->SetHoverColor(C(SetupData.Hovercolor));
        colorButton->SetBackColor(C(SetupData.buttonColors));
        SetButtonFont(colorButton, colorButton, font);
    } else if (auto *scroll = qobject_cast<QScrollArea *>(w); scroll && UnskinnedColours()) {
        // The viewport is the part seen behind the contents, so it takes the colour, not the
        // scroll area itself. With a skin in use the condition fails and this background is not
        // set.
        SetBackground(scroll->viewport(), QPalette::Window, C(SetupData.MenuBackground));
    } else if (auto *serverGrid = qobject_cast<Tx60DBGrid *>(w)) {
        StyleServerGrid(serverGrid);
    } else if (auto *libPanel = qobject_cast<Tx11Panel *>(w)) {
        libPanel->SetColorFrom(C(SetupData.FromColor));
        libPanel->SetColorTo(C(SetupData.Tocolor));
        libPanel->SetColor(C(SetupData.Maincolor));
        libPanel->SetGradFill(true);
    } else if (auto *dbText = qobject_cast<Tx11dbText *>(w)) {
        dbText->SetColor(C(kGridColor));
        dbText->SetTransparent(false);
    } else if (auto *dbEdit = qobject_cast<Tx11dbEdit *>(w)) {
        SetBackground(dbEdit, QPalette::Base, Qt::white);
    } else if (auto *label = qobject_cast<Tx11Label *>(w)) {
        label->SetColor(C(16382709));
        label->SetTransparent(true);
        // Under a skin the text follows the application's palette, so that it suits the background
        // the skin paints.
        if (!UnskinnedColours())
            label->SetFontColor(QApplication::palette().color(QPalette::WindowText));
    } else if (qobject_cast<Tx60CheckBox *>(w) || qobject_cast<Tx11GroupBox *>(w)) {
        SetBackground(w, QPalette::Window, C(14931654));
    } else {
        // Leaves ahead of the repaint, since nothing was changed on this widget.
        return;
    }
    w->update();
}

// The replacing pass: the library's buttons take the skin buttons' look in place.
void RestyleLibraryButtons(const QList<QWidget *> &widgets, const TxFont &font)
{
    for (QWidget *w : widgets) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        // Null for a button that does not implement the interface, which SetButtonFont accepts.
        auto *pairs = dynamic_cast<TxBiPairControl *>(w);
        const bool library = qobject_cast<Tx11SpeedButton *>(w) || qobject_cast<Tx11CustomBitBtn *>(w)
            || qobject_cast<Tx11IconButton *>(w);
        // TsBitBtnMod is passed over even where it derives from one of the library types, since it
        // is a skin button already.
        if (!button || !library || qobject_cast<TsBitBtnMod *>(w))
            continue;
        // Auto-raise belongs to QToolButton, so buttons of another base skip both settings.
        if (auto *tool = qobject_cast<QToolButton *>(w)) {
            tool->setAutoRaise(SetupData.Flat);
            tool->setAutoFillBackground(!SetupData.Transparent);
        }
        SetButtonFont(button, pairs, font);
        const auto *dataButton = dynamic_cast<TxDataActionButton *>(w);
        // Data buttons pass their action unchanged, so atRefresh gives Refresh2.bmp here, whereas
        // PictureKind in StyleControl leaves that choice to the name.
        SetPicture(button,
                   dataButton ? FindButtonImage(button->objectName(), dataButton->DataAction(), true)
                              : FindButtonImage(button->objectName(), atUserOnClick, false));
    }
}

} // namespace

QStringList &StyleSkipList()
{
    // One list for the whole process, changed through the returned reference. Names are compared
    // exactly, letter case included, and an entry covers that widget alone: its children are still
    // styled.
    static QStringList names;
    return names;
}

void ApplyFormStyle(QWidget *form, bool replaceButtons)
{
    StyleFormControls(form, replaceButtons);
}

void StyleFormControls(QWidget *form, bool replaceButtons)
{
    // Must come first, because the font and the colours below are taken from SetupData.
    LoadAppearance();
    SetupData.UseCurvey = false;
    const TxFont font = StrToFont(SetupData.fontbutton);
    const TBiDiMode language = IsRightToLeft() ? bdRightToLeft : bdLeftToRight;
    if (UnskinnedColours())
        SetBackground(form, QPalette::Window, C(SetupData.MenuBackground));
    // A form without a Tx11Form controller skips this and still gets its direction from
    // SetBiDiMode.
    if (Tx11Form *controller = Tx11Form::Of(form))
        controller->SetLanguage(language);
    SetBiDiMode(form, language);

    // Collected once before styling, so that both passes work on the same widgets.
    QList<QWidget *> widgets;
    for (QWidget *w : form->findChildren<QWidget *>())
        if (!StyleSkipList().contains(w->objectName()))
            widgets.append(w);
    try {
        for (QWidget *w : widgets)
            StyleControl(w, font);
    } catch (const std::exception &e) {
        // Reached when a control raises an error: the controls after it stay unstyled in this
        // pass, but the button pass below still runs.
        WriteLogLine(QStringLiteral("Error: ") + form->objectName() + QStringLiteral(" Err:") + ErrorText(e));
    }
    if (replaceButtons)
        RestyleLibraryButtons(widgets, font);
}

void SetControlsEditable(const QList<QWidget *> &controls, bool editable)
{
    for (QWidget *control : controls) {
        // A line edit becomes read-only instead of disabled, so its text can still be selected and
        // copied. ClickFocus takes it out of the Tab order while the mouse can still reach it.
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            // Switching back gives white whatever the colour was before, so a field with a
            // background of its own loses it.
            SetBackground(edit, QPalette::Base, editable ? QColor(Qt::white) : C(clBtnFace));
            edit->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
            edit->setReadOnly(!editable);
        } else {
            control->setEnabled(editable);
        }
    }
}
