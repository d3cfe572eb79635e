/*
 * Applies a skin to the whole program as a palette and a style sheet, and marks the selected
 * side-menu and work buttons. A skin name is resolved through the table of stored names, then
 * among the built-in skins, and last as a .qss file in the folder that UpdateSkinFolder sets. The
 * popup menu offers built-in and file skins and hands the clicked caption back to SetSkinName,
 * which also moves the check marks. The skin's name and the in-use flag are the shared state: they
 * decide the checked item and the colour of the selection stripe.
 */
#include "client/UnitDataModule.h"

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "widgets/AlphaComponentMineDB.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <exception>
#include <functional>

// The destructor resets this when it still points to the object being destroyed; the constructor
// leaves it alone.
TFormData *FormData = nullptr;

// ---------------------------------------------------------------------------------------------
// Skins
// ---------------------------------------------------------------------------------------------

const QList<TxSkin> &InternalSkins()
{
    // name, window, base, text, button, hover, border, highlight, highlight text
    static const QList<TxSkin> skins{
        {QStringLiteral("Light"), QStringLiteral("فاتح"), QColor(0xF3F5F8), QColor(0xFFFFFF), QColor(0x1D1D1D),
         QColor(0xE9EDF2), QColor(0xDCE6F2), QColor(0xB9C2CC), QColor(0x2F6FB3), QColor(0xFFFFFF)},
        {QStringLiteral("Dark"), QStringLiteral("داكن"), QColor(0x2B2D31), QColor(0x1F2023), QColor(0xE6E6E6),
         QColor(0x3A3D42), QColor(0x4A4E55), QColor(0x55595F), QColor(0x4A90D9), QColor(0xFFFFFF)},
        {QStringLiteral("Blue"), QStringLiteral("أزرق"), QColor(0xDFEAF7), QColor(0xFFFFFF), QColor(0x102A43),
         QColor(0xC9DCF2), QColor(0xB3CDEB), QColor(0x8EAFD6), QColor(0x1F5FA8), QColor(0xFFFFFF)},
        {QStringLiteral("Silver"), QStringLiteral("فضي"), QColor(0xE6E7E9), QColor(0xFBFBFB), QColor(0x202020),
         QColor(0xD4D6D9), QColor(0xC6C9CD), QColor(0xA5A9AF), QColor(0x5E6B7E), QColor(0xFFFFFF)},
        {QStringLiteral("Olive"), QStringLiteral("زيتوني"), QColor(0xE9ECD9), QColor(0xFBFCF5), QColor(0x2B2F1A),
         QColor(0xD5DBB5), QColor(0xC6CE9C), QColor(0xA3AC78), QColor(0x6B7D2A), QColor(0xFFFFFF)},
    };
    return skins;
}

QString SkinCaption(const TxSkin &skin)
{
    return BiText(skin.arabicName, skin.name);
}

namespace {

// The stored skin and component style names, and the skin each stands for.
struct TxSkinAlias
{
    const char *storedName;
    const char *skin;
};

// Searched before the skins' own names. Each name on the right has to exist in InternalSkins:
// otherwise SkinForName returns null and SetSkinName goes on to look for a file of the stored
// name.
constexpr TxSkinAlias kSkinAliases[] = {
    {"Air (internal)", "Light"},
    {"Material Paper (internal)", "Light"},
    {"Windows 7", "Light"},
    {"Windows 8", "Light"},
    {"Windows 10", "Light"},
    {"Terminal", "Dark"},
    {"Office 2003 Olive", "Olive"},
    {"Office 2003 Silver", "Silver"},
    {"Office 2003 Blue", "Blue"},
    {"Office 2007 Luna", "Blue"},
    {"Office 2007 Silver", "Silver"},
    {"Office 2007 Obsidian", "Dark"},
    {"Office 2010 Blue", "Blue"},
    {"Office 2010 Silver", "Silver"},
    {"Office 2010 Black", "Dark"},
    {"Office 2013 White", "Light"},
    {"Office 2013 Light gray", "Silver"},
    {"Office 2013 Gray", "Silver"},
    {"Office 2016 White", "Light"},
    {"Office 2016 Gray", "Silver"},
    {"Office 2016 Black", "Dark"},
    {"Office 2019 White", "Light"},
    {"Office 2019 Gray", "Silver"},
    {"Office 2019 Black", "Dark"},
};

// The pointer leads into the static list of InternalSkins, so callers may keep it and must not
// delete it. An unknown name gives null.
const TxSkin *InternalSkin(const QString &name)
{
    for (const TxSkin &skin : InternalSkins())
        if (skin.name.compare(name, Qt::CaseInsensitive) == 0)
            return &skin;
    return nullptr;
}

QString StripAmpersands(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// The side menu's pictures, drawn in the skin's text colour on a transparent ground.
QIcon DrawIcon(const std::function<void(QPainter &)> &draw)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is fixed and the icons are drawn once, in the constructor, so a change of skin
    // leaves them as they are.
    painter.setPen(QPen(QColor(0x2F6FB3), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(painter);
    // Painting has to end before the image is converted, while no painter is active on it.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QList<QIcon> GroupImages()
{
    const QIcon settings = DrawIcon([](QPainter &p) {
        // Eight teeth, 45 degrees apart: the origin moves to the centre (16, 16) and each line
        // runs from radius 9 to 13, just outside the circle of radius 8. Save and restore keep one
        // tooth's rotation from adding to the next.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawLine(0, 9, 0, 13);
            p.restore();
        }
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.drawEllipse(QPointF(16, 16), 3, 3);
    });
    const QIcon operations = DrawIcon([](QPainter &p) {
        p.drawRoundedRect(QRectF(6, 5, 20, 23), 3, 3);
        p.drawLine(11, 12, 21, 12);
        p.drawLine(11, 17, 21, 17);
        p.drawLine(11, 22, 17, 22);
    });
    const QIcon quit = DrawIcon([](QPainter &p) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 120 and runs 300 degrees to 420, which is 60, leaving a gap of 60 degrees
        // at the top for the vertical stroke.
        p.drawArc(QRectF(6, 7, 20, 20), 120 * 16, 300 * 16);
        p.drawLine(16, 4, 16, 16);
    });
    return {settings, operations, quit};
}

QList<QIcon> EntryImages()
{
    return {DrawIcon([](QPainter &p) {
        p.drawRect(QRectF(7, 7, 18, 18));
        p.drawLine(11, 16, 21, 16);
    })};
}

} // namespace

const TxSkin *SkinForName(const QString &name)
{
    // "office 2010 black" matches an alias whatever its letter case and gives the Dark skin; a
    // name that is no alias is tried as a skin's own name.
    for (const TxSkinAlias &alias : kSkinAliases)
        if (name.compare(QLatin1String(alias.storedName), Qt::CaseInsensitive) == 0)
            return InternalSkin(QLatin1String(alias.skin));
    return InternalSkin(name);
}

QPalette SkinPalette(const TxSkin &skin)
{
    QPalette palette;
    palette.setColor(QPalette::Window, skin.window);
    palette.setColor(QPalette::WindowText, skin.text);
    palette.setColor(QPalette::Base, skin.base);
    palette.setColor(QPalette::AlternateBase, skin.button);
    palette.setColor(QPalette::Text, skin.text);
    palette.setColor(QPalette::Button, skin.button);
    palette.setColor(QPalette::ButtonText, skin.text);
    palette.setColor(QPalette::Highlight, skin.highlight);
    palette.setColor(QPalette::HighlightedText, skin.highlightText);
    palette.setColor(QPalette::ToolTipBase, skin.base);
    palette.setColor(QPalette::ToolTipText, skin.text);
    palette.setColor(QPalette::PlaceholderText, skin.border);
    // The disabled colours come after the general ones: setColor without a group writes every
    // group and would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, skin.border);
    palette.setColor(QPalette::Disabled, QPalette::Text, skin.border);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, skin.border);
    return palette;
}

// In the sheet %1 is the button colour, %2 the border, %3 the hover and %4 the base. The SELBTN
// rules stand last because the later of two equally weighted rules wins; their variant with
// autoRaise is needed to weigh as much as the autoRaise hover rule.
QString SkinStyleSheetText(const TxSkin &skin)
{
    // Buttons take their text colour from the palette, so that a button font's colour stays. A
    // selected side-menu button (SELBTN) takes the hover colour, on which its selection mark in
    // the highlight colour stands out. The narrow button inside an edit ("...") has no room for
    // a button's padding.
    return QStringLiteral(
               "QPushButton, QToolButton { background: %1; border: 1px solid %2; border-radius: 4px;"
               " padding: 3px 8px; }\n"
               "QPushButton:hover, QToolButton:hover { background: %3; }\n"
               "QPushButton:pressed, QToolButton:pressed, QToolButton:checked { background: %2; }\n"
               "QLineEdit QPushButton { padding: 0px; border-radius: 2px; }\n"
               "QToolButton[autoRaise=\"true\"] { background: transparent; border: none; }\n"
               "QToolButton[autoRaise=\"true\"]:hover { background: %3; }\n"
               "QLineEdit, QComboBox, QSpinBox { background: %4; border: 1px solid %2; border-radius: 3px;"
               " padding: 2px; }\n"
               "QGroupBox { border: 1px solid %2; border-radius: 4px; margin-top: 1.2em; padding-top: 4px; }\n"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; padding: 0 4px; }\n"
               "QPushButton[skinSection=\"SELBTN\"], QToolButton[skinSection=\"SELBTN\"],"
               " QToolButton[autoRaise=\"true\"][skinSection=\"SELBTN\"] { background: %3; }\n")
        .arg(skin.button.name(), skin.border.name(), skin.hover.name(), skin.base.name());
}

// ---------------------------------------------------------------------------------------------
// The module
// ---------------------------------------------------------------------------------------------

TFormData::TFormData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FormData"));
    // Made without a parent, since a widget can only have a widget as parent and this object is a
    // plain QObject; the destructor deletes it.
    m_popup = new QMenu;
    m_popup->setObjectName(QStringLiteral("PopupMenu2"));
    m_available = m_popup->addAction(QString());
    // Disabled, so that it serves as a heading and cannot be chosen.
    m_available->setEnabled(false);
    m_builtin = m_popup->addMenu(QString());
    m_builtin->setObjectName(QStringLiteral("Builtinskins1"));
    m_external = m_popup->addMenu(QString());
    m_external->setObjectName(QStringLiteral("Externalskins1"));
    m_exit = m_popup->addAction(QString());
    m_exit->setObjectName(QStringLiteral("Exit2"));
    connect(m_exit, &QAction::triggered, this, [] {
        if (QMessageBox::question(nullptr, QString(),
                                  BiText(QStringLiteral("إغلاق البرنامج؟"), QStringLiteral("Close application?")))
            == QMessageBox::Yes)
            QCoreApplication::quit();
    });
    connect(m_popup, &QMenu::aboutToShow, this, &TFormData::PopupMenu2Popup);
    // The items above were made with empty texts; this gives them their first captions.
    showMenuCaptions();
    m_groupImages = GroupImages();
    m_entryImages = EntryImages();
}

TFormData::~TFormData()
{
    // The popup owns its submenus and actions, so they go with it.
    delete m_popup;
    if (FormData == this)
        FormData = nullptr;
}

void TFormData::UpdateSkinFolder()
{
    try {
        LoadAppearance();
        // The folder is worked out until a first call succeeds; later calls only load the
        // appearance again and apply its skin.
        if (!m_active)
            m_skinDirectory = AppPaths().AppPath + QStringLiteral("Skins/");
        SetSkinName(SetupData.BorderSkinName);
        // Set last, so that after an exception the next call works out the folder again.
        m_active = true;
    } catch (const std::exception &) {
        // Unskinned: the program runs with Qt's own look.
    }
}

void TFormData::SetSkinName(const QString &name)
{
    m_skinName = name;
    QString sheet;
    // Starting from the style's standard palette keeps the colours of the previous skin from
    // lingering when the new name is no built-in skin.
    QPalette palette = QApplication::style()->standardPalette();
    if (const TxSkin *skin = SkinForName(name)) {
        sheet = SkinStyleSheetText(*skin);
        palette = SkinPalette(*skin);
    } else if (QFile file(m_skinDirectory + name + QStringLiteral(".qss"));
               !name.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // A file skin brings only a sheet; the palette stays the standard one.
        sheet = QString::fromUtf8(file.readAll());
    }
    // An empty name, an unreadable file and an empty file all leave the sheet empty, which counts
    // as no skin in use: no item is checked and SelectionColor falls back to the palette.
    m_inUse = !sheet.isEmpty();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(palette);
        // An empty sheet removes the rules of the skin before it.
        qApp->setStyleSheet(sheet);
    }
    // Moves the check marks on the items already made, without rebuilding the menus; menus not
    // filled yet have nothing to update.
    const auto check = [this](QMenu *menu) {
        for (QAction *item : menu->actions())
            item->setChecked(m_inUse && item->data().toString() == m_skinName);
    };
    check(m_builtin);
    check(m_external);
}

QStringList TFormData::ExternalSkinNames() const
{
    QStringList names;
    // completeBaseName drops only the last suffix: "My.Skin.qss" gives "My.Skin", from which
    // SetSkinName builds the same file name again.
    for (const QFileInfo &file :
         QDir(m_skinDirectory).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name))
        names.append(file.completeBaseName());
    return names;
}

void TFormData::fillSkinMenu(QMenu *menu, const QStringList &names)
{
    // An action group is exclusive by default, so choosing one item unchecks the others of its
    // menu.
    auto *group = new QActionGroup(menu);
    for (const QString &name : names) {
        const TxSkin *skin = menu == m_builtin ? InternalSkin(name) : nullptr;
        QAction *item = menu->addAction(skin ? SkinCaption(*skin) : name);
        // The data keeps the skin's own name, because the text may be the Arabic caption;
        // SetSkinName and showMenuCaptions recognise the item by it.
        item->setData(name);
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setChecked(m_inUse && name == m_skinName);
        if (item->isChecked()) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        // The text is read at the click, not captured here, as showMenuCaptions may have changed
        // it since. The connection ends with the item, so the captured pointer is not used after a
        // clear.
        connect(item, &QAction::triggered, this, [this, item] { SkinMenuClick(item->text()); });
    }
}

void TFormData::GeneratePopupMenu()
{
    m_builtin->clear();
    m_external->clear();
    QStringList internal;
    for (const TxSkin &skin : InternalSkins())
        internal.append(skin.name);
    fillSkinMenu(m_builtin, internal);
    fillSkinMenu(m_external, ExternalSkinNames());
}

void TFormData::PopupMenu2Popup()
{
    showMenuCaptions();
    // The built-in list is not empty, so once filled the menus stay as they are until
    // SkinListChanged empties them; a .qss file added to the folder appears only after that.
    if (m_builtin->isEmpty() && m_external->isEmpty())
        GeneratePopupMenu();
}

// The menu's captions in the language the program reads in now: it may have changed since the
// items were made.
void TFormData::showMenuCaptions()
{
    m_available->setText(BiText(QStringLiteral("-الواجهات المتاحة-"), QStringLiteral("-Available skins-")));
    m_builtin->setTitle(BiText(QStringLiteral("الواجهات المدمجة"), QStringLiteral("Embedded skins")));
    m_external->setTitle(BiText(QStringLiteral("الواجهات الخارجية"), QStringLiteral("External skins")));
    m_exit->setText(BiText(QStringLiteral("خروج"), QStringLiteral("Exit")));
    // Only built-in items have a second caption; file skins show their file name in either
    // language.
    for (QAction *item : m_builtin->actions()) {
        if (const TxSkin *skin = InternalSkin(item->data().toString()))
            item->setText(SkinCaption(*skin));
    }
}

// Only empties the submenus. The next time the popup is about to show, PopupMenu2Popup finds both
// empty and reads the skin folder again.
void TFormData::SkinListChanged()
{
    m_builtin->clear();
    m_external->clear();
}

void TFormData::SkinMenuClick(const QString &caption)
{
    // Our skins show their Arabic names in Arabic; the settings keep the skin's own name.
    const QString shown = StripAmpersands(caption);
    // "داكن" is turned into "Dark" here; an English caption or a file skin's name matches no
    // Arabic name and is passed on unchanged.
    for (const TxSkin &skin : InternalSkins()) {
        if (shown == skin.arabicName) {
            SetSkinName(skin.name);
            return;
        }
    }
    SetSkinName(shown);
}

// ---------------------------------------------------------------------------------------------
// Side-menu selection
// ---------------------------------------------------------------------------------------------

namespace {

// The stripe is found again as a child of this name, so no pointer to it has to be kept.
const QString kSelRect = QStringLiteral("SelRect");

void SetSection(QAbstractButton *button, const char *section)
{
    // A TxSkinned button takes the section through its own setter; on others it becomes a dynamic
    // property, which the sheet's [skinSection="SELBTN"] selectors match.
    if (auto *skinned = dynamic_cast<TxSkinned *>(button))
        skinned->SetSkinSection(QString::fromLatin1(section));
    else
        button->setProperty("skinSection", QString::fromLatin1(section));
    // Qt does not evaluate property selectors again when a property changes; unpolishing and
    // polishing makes the new section show.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

} // namespace

void TFormData::select(QPointer<QAbstractButton> &current, QAbstractButton *button)
{
    // The QPointer is null once the old button was destroyed, so only a living one is reset.
    // Selecting the same button again keeps its stripe and brings its colour and size up to date
    // below.
    if (current && current != button) {
        SetSection(current, "LBTN");
        delete current->findChild<QFrame *>(kSelRect, Qt::FindDirectChildrenOnly);
    }
    current = button;
    // A null button just clears the selection.
    if (!button)
        return;
    SetSection(button, "SELBTN");
    auto *stripe = button->findChild<QFrame *>(kSelRect, Qt::FindDirectChildrenOnly);
    if (!stripe) {
        stripe = new QFrame(button);
        stripe->setObjectName(kSelRect);
        // Lets clicks on the stripe reach the button beneath it.
        stripe->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A sheet of its own, so that the application's skin sheet cannot repaint it.
    stripe->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(SelectionColor().name()));
    // Four pixels wide at 96 dpi, so 6 at 144. The height is the button's at this moment: a button
    // resized later needs selecting again for the stripe to fit.
    stripe->setGeometry(0, 0, qRound(4 * button->logicalDpiX() / 96.0), button->height());
    stripe->show();
}

// The menu button and the work button are tracked separately, so selecting one leaves the other's
// mark in place.
void TFormData::SetCurrentMenuBtn(QAbstractButton *button)
{
    select(m_currentMenuBtn, button);
}

void TFormData::SetCurrentWorkBtn(QAbstractButton *button)
{
    select(m_currentWorkBtn, button);
}

QColor TFormData::SelectionColor() const
{
    // A file skin is in use without being in the built-in list; SkinForName then gives null and
    // the palette's highlight is taken.
    const TxSkin *skin = m_inUse ? SkinForName(m_skinName) : nullptr;
    return skin ? skin->highlight : QApplication::palette().color(QPalette::Highlight);
}

void TFormData::PaintSelRect(QImage &bmp, qreal dpiScale) const
{
    QPainter painter(&bmp);
    // Source mode replaces the pixels, alpha included, instead of blending with what the image
    // held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QColor color = SelectionColor();
    color.setAlpha(255);
    // Covers the left edge over the full height, 5 pixels wide at a scale of 1.25; the rest of the
    // image stays untouched.
    painter.fillRect(QRect(0, 0, qRound(4 * dpiScale), bmp.height()), color);
}
