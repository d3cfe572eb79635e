// The client's look: the [MainTheme] keys with their defaults and their round trip, the style
// names, the button pictures found by name and kind, and a small form styled offscreen (colours,
// fonts, pictures, the language).

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix60_dbGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so a caller sees no difference between a
// missing ini file and an empty one.
QString IniText()
{
    QFile file(AppPaths().IniFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ---------------------------------------------------------------------------------------------
// [MainTheme]
// ---------------------------------------------------------------------------------------------

TEST(CommonClientStyleAppearance, DefaultsOfAFreshClient)
{
    // Both scopes have to outlive the calls below: the ini file is looked up in the program
    // folder, and the values are loaded into the process-wide SetupData.
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    LoadAppearance();
    const TAppSetupDataRec &s = SetupData;
    EXPECT_EQ(s.Maincolor, 16511206);
    EXPECT_EQ(s.Tocolor, 16511206);
    EXPECT_EQ(s.FromColor, 16511206);
    EXPECT_EQ(s.Hovercolor, 15793151);
    EXPECT_EQ(s.buttonColors, 15793151);
    EXPECT_TRUE(s.Transparent);
    EXPECT_TRUE(s.Flat);
    EXPECT_EQ(s.MenuBackground, 16511206);
    EXPECT_EQ(s.fontbutton, QStringLiteral("Tahoma,ARABIC_CHARSET,8,clBlue,T,F,F"));
    EXPECT_EQ(s.MSStyleName, QStringLiteral("Windows 10"));
    // MSStylei and MSStyle are two separate numbers. MSStyle is the one that StyleNumberFromName
    // gives for the style name, 20 for "Windows 10".
    EXPECT_EQ(s.MSStylei, 2);
    EXPECT_EQ(s.MSStyle, 20);
    EXPECT_FALSE(s.UseglassButton);
    EXPECT_EQ(s.CornerRadius, 22);
    EXPECT_EQ(s.Rounding, 8);
    EXPECT_EQ(s.BorderSkinName, QStringLiteral("Air (internal)"));
    EXPECT_TRUE(IniText().isEmpty()) << "reading writes nothing";
}

TEST(CommonClientStyleAppearance, SaveAndLoadRoundTrip)
{
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    LoadAppearance();
    const TAppSetupDataRec defaults = SetupData;
    SaveAppearance();
    const QString text = IniText();
    // The keys in the order they are expected in the file. MSStyle is not among them, as it is
    // worked out from MSStyleName on loading.
    const QStringList order{"BorderSkinName", "Maincolor",   "Tocolor",        "FromColor",      "Hovercolor",
                            "buttonColors",   "Transparent", "Flat",           "MenuBackground", "fontbutton",
                            "MSStyleName",    "MSStylei",    "UseglassButton", "CornerRadius",   "Rounding"};
    qsizetype at = text.indexOf(QLatin1String("[MainTheme]"));
    ASSERT_GE(at, 0);
    // Each search starts where the previous key was found, so a key that is missing or too early
    // gives -1 and fails. From -1 the next search begins at the last character, so the keys after
    // it fail as well; the first one reported is the one to look at. The prefix and the equals
    // sign keep a key from matching inside a longer one.
    for (const QString &key : order) {
        const qsizetype next = text.indexOf(QStringLiteral("SetupData.") + key + QLatin1Char('='), at);
        EXPECT_GT(next, at) << key.toStdString() << " in its place";
        at = next;
    }
    EXPECT_TRUE(text.contains(QLatin1String("SetupData.Transparent=True")));
    EXPECT_TRUE(text.contains(QLatin1String("SetupData.fontbutton=Tahoma,ARABIC_CHARSET,8,clBlue,T,F,F")));

    // Clears the record, so that whatever comes back can only have been read from the file.
    SetupData = TAppSetupDataRec();
    LoadAppearance();
    EXPECT_EQ(SetupData, defaults) << "the defaults come back as written";

    // Every value set here differs from its default. False and 0 matter most: a loader that took
    // them for "not set" would bring back True and 8.
    SetupData.Maincolor = 255;
    SetupData.Transparent = false;
    // Has eight parts where the default has seven. The text must come back as it was written,
    // without being cut or completed.
    SetupData.fontbutton = QStringLiteral("Arial,0,10,clRed,F,T,F,F");
    SetupData.MSStyleName = QStringLiteral("office 2016 black");
    SetupData.BorderSkinName = QStringLiteral("Dark");
    SetupData.Rounding = 0;
    const TAppSetupDataRec changed = SetupData;
    SaveAppearance();
    SetupData = TAppSetupDataRec();
    LoadAppearance();
    EXPECT_EQ(SetupData.Maincolor, 255);
    EXPECT_FALSE(SetupData.Transparent);
    EXPECT_EQ(SetupData.fontbutton, changed.fontbutton);
    // The record still held 20 when it was saved, since just the name was changed. The lookup
    // ignores letter case, so "office 2016 black" gives 23.
    EXPECT_EQ(SetupData.MSStyle, 23) << "the style number follows the stored name";
    EXPECT_EQ(SetupData.BorderSkinName, QStringLiteral("Dark"));
    EXPECT_EQ(SetupData.Rounding, 0);
}

TEST(CommonClientStyleAppearance, UnreadableValuesGiveTheirDefaults)
{
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    // Written straight to the file, past SaveAppearance, to get text that is neither a number nor
    // a truth value. Each unreadable key falls back to its own default and the load goes on.
    WriteIni(MainThemeSection, QStringLiteral("SetupData.Maincolor"), QStringLiteral("blue"));
    WriteIni(MainThemeSection, QStringLiteral("SetupData.Flat"), QStringLiteral("maybe"));
    LoadAppearance();
    EXPECT_EQ(SetupData.Maincolor, 16511206);
    EXPECT_TRUE(SetupData.Flat);
}

// ---------------------------------------------------------------------------------------------
// Style names
// ---------------------------------------------------------------------------------------------

TEST(CommonClientStyleNames, NumberOfEachName)
{
    struct Case
    {
        const char *name;
        int number;
    };
    // Letter case does not matter, but the rest of the name must match exactly: the leading blank
    // in " Windows 10" is enough to make it unknown. Unknown names give 0, which no known name
    // has.
    const Case cases[] = {
        {"Windows 7", 11},
        {"Windows 8", 16},
        {"Windows 10", 20},
        {"Terminal", 12},
        {"Office 2010 Blue", 13},
        {"Office 2010 Silver", 14},
        {"Office 2010 Black", 15},
        {"Office 2013 White", 17},
        {"Office 2013 Light gray", 18},
        {"Office 2013 Gray", 19},
        {"Office 2016 White", 21},
        {"Office 2016 Gray", 22},
        {"Office 2016 Black", 23},
        {"Office 2019 White", 24},
        {"Office 2019 Gray", 25},
        {"Office 2019 Black", 26},
        {"office 2016 gray", 22},
        {"WINDOWS 7", 11},
        // Offered by the picker but not known to the lookup.
        {"Office 2003 Olive", 0},
        {"Office 2003 Blue", 0},
        {"Office 2007 Luna", 0},
        {"Office 2007 Obsidian", 0},
        {"Windows 11", 0},
        {"", 0},
        {" Windows 10", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is a number that no row expects, so a lookup handing it back for an
        // unknown name would be noticed.
        EXPECT_EQ(StyleNumberFromName(QString::fromLatin1(c.name), 5), c.number);
    }
}

TEST(CommonClientStyleNames, PickerListsTheNamesInOrderWithTheirNumbers)
{
    QComboBox picker;
    // Filling must replace what the list held. If this entry survived, the count would be 23 and
    // each name would sit one place lower.
    picker.addItem(QStringLiteral("left over"));
    FillStyleList(&picker);
    ASSERT_EQ(picker.count(), 22);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Windows 7"));
    EXPECT_EQ(picker.itemData(0).toInt(), 11);
    // The item carries 2, while StyleNumberFromName gives 0 for the same name. For such entries
    // the number has to be taken from the item data and not looked up again.
    EXPECT_EQ(picker.itemText(4), QStringLiteral("Office 2003 Olive"));
    EXPECT_EQ(picker.itemData(4).toInt(), 2);
    EXPECT_EQ(picker.itemText(10), QStringLiteral("Office 2010 Blue"));
    EXPECT_EQ(picker.itemText(21), QStringLiteral("Office 2019 Black"));
    EXPECT_EQ(picker.itemData(21).toInt(), 26);
}

// ---------------------------------------------------------------------------------------------
// Button pictures
// ---------------------------------------------------------------------------------------------

// A pictures folder in the temporary program folder; each picture a plain colour of its own
// on a magenta ground, so that a test can tell which one a button shows.
class ButtonPicturesFixture : public ::testing::Test
{
protected:
    // The member scopes are built before SetUp runs, so the pictures folder already lies in the
    // temporary program folder. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(ButtonPicturesFolder()));
        for (const QString &file : Files())
            Write(file, ColorOf(file));
    }

    static QStringList Files()
    {
        return {"Add.bmp",  "delete.bmp", "Delete2.bmp", "save.bmp", "Refresh2.bmp",
                "left.bmp", "Next.bmp",   "First.bmp",   "Last.bmp"};
    }
    static QColor ColorOf(const QString &file)
    {
        // The position in the list sets the hue in steps of 37, so the nine files reach 8 * 37 =
        // 296. Hues must stay below 360, which an eleventh name (370) would break. Going through
        // rgb() matters because QColor compares the colour model too, and an HSV colour would
        // never equal one read from an image.
        return QColor(QColor::fromHsv(int(Files().indexOf(file)) * 37, 220, 200).rgb());
    }

    static void Write(const QString &file, const QColor &color)
    {
        // The colour fills the pixels 2 to 13 each way, which leaves a magenta border two pixels
        // wide. The tests read the centre at (8, 8) for the picture's colour and the corner at (0,
        // 15) for the ground. BMP keeps both exactly.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                image.setPixelColor(x, y, color);
        ASSERT_TRUE(image.save(ButtonPicturesFolder() + file, "BMP"));
    }

    // The picture file a button shows, by its colour; empty for none.
    static QString ShownPicture(const QAbstractButton &button)
    {
        if (button.icon().isNull())
            return {};
        const QImage image = button.icon().pixmap(16, 16).toImage();
        for (const QString &file : Files())
            if (image.pixelColor(8, 8) == ColorOf(file))
                return file;
        // An icon in none of the known colours is told apart from no icon at all, so that a wrong
        // picture does not pass as a missing one.
        return QStringLiteral("?");
    }

    vhtest::TraceLogScope m_folder;
    vhtest::ClientSetupScope m_setup;
};

TEST_F(ButtonPicturesFixture, FoundByNameAndKind)
{
    struct Case
    {
        const char *name;
        const char *button;
        int kind;
        bool useKind;
        bool arabic;
        const char *file;
    };
    // Without useKind the name decides and the kind helps out when no fragment fits: btnStore with
    // atSave gives save.bmp. A fragment that fits ends the search even if it has no picture, so
    // btnSMSEmail with atSave gives nothing. With useKind the kind goes first and the name is the
    // fallback, as in btnRefreshList. In Arabic the arrows are mirrored, so atPrior takes
    // Next.bmp.
    const Case cases[] = {
        {"fragment btnadd, any letter case", "btnAddRow", 0, false, false, "Add.bmp"},
        {"btnDelete takes fragment 8, not Delete", "btnDeleteRow", 0, false, false, "delete.bmp"},
        {"btnDel alone takes Delete2", "btnDelItem", 0, false, false, "Delete2.bmp"},
        {"a name without a picture", "btnDelivery_Receipt", 0, false, false, ""},
        {"a name without a picture, other letter case", "BTNDELIVERY_RECEIPT", 0, false, false, ""},
        {"fragment whose file is missing", "btnSMSEmail", atSave, false, false, ""},
        {"no fragment: the kind's file", "btnStore", atSave, false, false, "save.bmp"},
        {"no fragment, kind without a file", "btnStore", atEdit, false, false, ""},
        {"the kind first", "btnAddRow", atSave, true, false, "save.bmp"},
        {"next in English", "dbNext", atNext, true, false, "Next.bmp"},
        {"next in Arabic", "dbNext", atNext, true, true, "left.bmp"},
        {"prior in Arabic", "dbPrior", atPrior, true, true, "Next.bmp"},
        {"first in Arabic", "dbFirst", atFirst, true, true, "Last.bmp"},
        {"last in English", "dbLast", atLast, true, false, "Last.bmp"},
        {"refresh by name only", "btnRefreshList", atUserOnClick, true, false, "Refresh2.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.arabic);
        const QString found = FindButtonImage(QLatin1String(c.button), c.kind, c.useKind);
        // An empty file name in the table stands for no picture, and the result must then be empty
        // and not the bare folder path.
        EXPECT_EQ(found, *c.file ? ButtonPicturesFolder() + QLatin1String(c.file) : QString());
    }
    EXPECT_EQ(ButtonImageByKind(atDelete), ButtonPicturesFolder() + QStringLiteral("delete.bmp"));
    EXPECT_EQ(ButtonImageByKind(atCloseForm), QString());
}

TEST_F(ButtonPicturesFixture, BottomLeftColourIsTransparent)
{
    // (0, 15) is the bottom left pixel of a picture 16 high. It lies in the magenta border, so its
    // colour is the one made transparent, while the centre keeps its own. A file that does not
    // exist gives a null icon and no error.
    const QImage image = ButtonPicture(ButtonPicturesFolder() + QStringLiteral("save.bmp")).pixmap(16, 16).toImage();
    EXPECT_EQ(image.pixelColor(0, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(8, 8), ColorOf(QStringLiteral("save.bmp")));
    EXPECT_TRUE(ButtonPicture(ButtonPicturesFolder() + QStringLiteral("none.bmp")).isNull());
}

// ---------------------------------------------------------------------------------------------
// Form styling
// ---------------------------------------------------------------------------------------------

TEST_F(ButtonPicturesFixture, StylesASmallForm)
{
    // The form is built anew for each language, so nothing styled in the first pass can hide a
    // fault in the second. The controls are children of the form and are deleted with it.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::ReadingOrderScope order(arabic);
        QWidget form;
        form.setObjectName(QStringLiteral("SampleForm"));
        auto *controller = new Tx11Form(&form);
        controller->Loaded();
        auto *caption = new TsGradientPanelMod(&form);
        caption->setObjectName(QStringLiteral("FormCap"));
        // Starts below the 35 that is expected after styling, while PFPanel2 starts above it at
        // 50. One shows that a low panel is raised, the other that a tall one is not shrunk.
        caption->setMinimumHeight(30);
        caption->SetCaption_e(QStringLiteral(" Type the caption "));
        auto *tall = new TsGradientPanelMod(&form);
        tall->setObjectName(QStringLiteral("PFPanel2"));
        tall->setMinimumHeight(50);
        auto *toolbar = new TsGradientPanelMod(&form);
        toolbar->setObjectName(QStringLiteral("ToolBar"));
        auto *panel = new Tx11Panel(&form);
        auto *label = new Tx11Label(&form);
        auto *edit = new Tx11dbEdit(&form);
        auto *add = new Tx11SpeedButton(&form);
        add->setObjectName(QStringLiteral("btnAddRow"));
        auto *next = new TsDBSpeedButtonMod(&form);
        next->setObjectName(QStringLiteral("sbNext"));
        // The arrow picture follows this action and the reading order, so the same button shows
        // Next.bmp in English and left.bmp in Arabic.
        next->SetDataAction(atNext);
        auto *skipped = new Tx11SpeedButton(&form);
        skipped->setObjectName(QStringLiteral("btnAddSkipped"));
        auto *grid = new Tx60DBGrid(&form);
        for (int i = 0; i < 3; ++i)
            grid->AddColumn();
        // The list is shared by the whole process, so it is set before the call and emptied right
        // after it. The name contains the fragment btnAdd and would get Add.bmp if it were not
        // listed here.
        StyleSkipList() = {QStringLiteral("btnAddSkipped")};

        ApplyFormStyle(&form, false);
        StyleSkipList().clear();

        EXPECT_EQ(form.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(controller->Language(), arabic ? bdRightToLeft : bdLeftToRight);
        // The setting is the whole number 16511206, or FBF0E6 in hexadecimal, with red in the
        // lowest byte: E6 is 230, F0 is 240 and FB is 251. Reading it as an RGB value would swap
        // red and blue.
        EXPECT_EQ(form.palette().color(QPalette::Window), QColor(230, 240, 251)) << "MenuBackground";
        EXPECT_EQ(caption->minimumHeight(), 35);
        EXPECT_EQ(caption->Caption_e(), QString()) << "the placeholder caption is cleared";
        EXPECT_EQ(caption->SkinLook().color, QColor(0, 0, 250));
        EXPECT_EQ(caption->SkinLook().textColor, QColor(Qt::white));
        EXPECT_EQ(caption->font().pointSize(), 14);
        EXPECT_EQ(tall->minimumHeight(), 50);
        EXPECT_EQ(toolbar->SkinLook().gradientFrom, QColor(230, 240, 251)) << "white to button face turns light blue";
        EXPECT_EQ(panel->Color(), QColor(230, 240, 251));
        EXPECT_TRUE(panel->GradFill());
        EXPECT_EQ(label->Color(), QColor(0xF5, 0xFA, 0xF9));
        EXPECT_TRUE(label->Transparent());
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(add->font().family(), QStringLiteral("Tahoma"));
        EXPECT_TRUE(add->font().bold());
        EXPECT_EQ(add->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        EXPECT_TRUE(add->autoRaise());
        EXPECT_EQ(ShownPicture(*add), QStringLiteral("Add.bmp"));
        EXPECT_EQ(ShownPicture(*next), arabic ? QStringLiteral("left.bmp") : QStringLiteral("Next.bmp"));
        EXPECT_EQ(ShownPicture(*skipped), QString()) << "a skipped name is left alone";
        // Three columns are the fewest that show the alternation: the third returns to the colour
        // of the first.
        EXPECT_EQ(grid->Column(0)->Color(), QColor(0xEC, 0xE8, 0xE0));
        EXPECT_EQ(grid->Column(1)->Color(), QColor(0xF0, 0xF0, 0xF0));
        EXPECT_EQ(grid->Column(2)->Color(), QColor(0xEC, 0xE8, 0xE0));
    }
}

TEST(CommonClientStyleEditable, LocksEditsAndDisablesTheRest)
{
    QWidget form;
    auto *edit = new Tx11Edit(&form);
    auto *dbEdit = new Tx11dbEdit(&form);
    auto *check = new QCheckBox(&form);
    // Locks first and then unlocks the same controls, so the second pass also proves that every
    // change is taken back.
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "locked");
        SetControlsEditable({edit, dbEdit, check}, editable);
        for (QLineEdit *line : {static_cast<QLineEdit *>(edit), static_cast<QLineEdit *>(dbEdit)}) {
            EXPECT_EQ(line->isReadOnly(), !editable);
            EXPECT_EQ(line->focusPolicy() == Qt::StrongFocus, editable) << "tab stop";
            EXPECT_EQ(line->palette().color(QPalette::Base) == QColor(Qt::white), editable);
            // A locked edit stays enabled, so its text can still be selected and copied. A check
            // box has no read-only state and is therefore disabled.
            EXPECT_TRUE(line->isEnabled());
        }
        EXPECT_EQ(check->isEnabled(), editable);
    }
}

} // namespace
