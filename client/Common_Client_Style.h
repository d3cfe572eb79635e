#pragma once

// The client's look: the appearance fields of SetupData and their [MainTheme] keys in the client's
// settings file, the component style names, the button pictures of the folder Graphics/Buttons
// beside the program, and ApplyFormStyle, which every form runs when it is about to open: it
// re-reads the appearance and gives the form's panels, labels, grids, edit boxes and buttons
// their colours, fonts and pictures, and switches the form to the application's language.

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// ---------------------------------------------------------------------------------------------
// Appearance settings
// ---------------------------------------------------------------------------------------------

// The section of the client's settings file that holds the appearance.
inline const QString MainThemeSection = QStringLiteral("MainTheme");

// Reads the appearance keys ("SetupData.<field>") of [MainTheme] into SetupData, a missing key
// giving its default, and works out MSStyle from the style name. Never fails.
void LoadAppearance();
// Writes the appearance keys from SetupData, BorderSkinName first.
void SaveAppearance();

// ---------------------------------------------------------------------------------------------
// Component styles
// ---------------------------------------------------------------------------------------------

struct TxStyleName
{
    QString name;
    int number;
};

// The 22 style names in the order the style picker lists them, each with its number.
const QList<TxStyleName> &StyleNames();

// Empties the picker and adds the style names in order, each with its number as item data.
void FillStyleList(QComboBox *picker);

// The number of a style name, compared without regard to letter case. Only the Windows,
// Terminal and Office 2010-2019 names are known; any other name, and an empty one, gives 0.
// The index is kept with the settings and not used.
int StyleNumberFromName(const QString &styleName, int index);

// ---------------------------------------------------------------------------------------------
// Button pictures
// ---------------------------------------------------------------------------------------------

// The folder of the pictures: the program folder + "Graphics/Buttons/".
QString ButtonPicturesFolder();

// The picture of a data-action kind (TxActionType as a number), as a path in the pictures
// folder; the moves swap sides in Arabic. Empty for a kind without one. The file is not tested.
QString ButtonImageByKind(int kind);

// The picture of a button: the kind's (with useKind), else the first name fragment found in the
// button's name (ignoring case) when its file exists, else the kind's when its file exists.
// Empty when nothing fits, and for the names that never get a picture.
QString FindButtonImage(const QString &buttonName, int kind, bool useKind);

// A picture file as a button icon. Pictures without transparency take the colour of their
// bottom-left pixel as transparent, as button bitmaps do. A null icon when it cannot be read.
QIcon ButtonPicture(const QString &path);

// ---------------------------------------------------------------------------------------------
// Form styling
// ---------------------------------------------------------------------------------------------

// Names of controls the styling passes over; the main form starts it empty.
QStringList &StyleSkipList();

// Styles the form (StyleFormControls). With replaceButtons (the main form's language switch)
// the library's buttons are restyled once more as the skin's buttons: flat and transparent as
// the settings say, the button font, and the picture by name and kind.
void ApplyFormStyle(QWidget *form, bool replaceButtons);
void StyleFormControls(QWidget *form, bool replaceButtons);

// Edit boxes get a white (editable) or button-face (locked) background, the tab stop and
// read-only by editable; any other control is enabled by it.
void SetControlsEditable(const QList<QWidget *> &controls, bool editable);
