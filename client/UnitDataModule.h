#pragma once

// The skin data module: what the client's look shares. The skin in use (one of a few style
// sheets of our own, or a sheet file from the program folder's "Skins/"), the skin menu, the
// image lists of the side menu, and which side-menu buttons are selected.
//
// A skin is a palette and a style sheet set on the application. The names the settings store
// (the skin names and the component style names of older settings) map onto our skins through
// one table; a name that no table row and no file names leaves the program unskinned.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QImage;
class QMenu;
class QWidget;

// One of our own skins.
struct TxSkin
{
    QString name; // stored in the settings and shown in English
    QString arabicName;
    QColor window, base, text, button, hover, border, highlight, highlightText;
};

// The skin's name as the user reads it: the Arabic name in Arabic, the name in English.
QString SkinCaption(const TxSkin &skin);

// Our skins, the first the light one.
const QList<TxSkin> &InternalSkins();

// The skin a stored name stands for (the table of stored names, then our skins' own names,
// letter case ignored); nullptr for any other name.
const TxSkin *SkinForName(const QString &name);

// The application palette and style sheet of a skin.
QPalette SkinPalette(const TxSkin &skin);
QString SkinStyleSheetText(const TxSkin &skin);

class TFormData : public QObject
{
    Q_OBJECT

public:
    explicit TFormData(QObject *parent = nullptr);
    ~TFormData() override;

    // Reads the appearance ([MainTheme]), points the skin folder at the program folder's
    // "Skins/" while no skin is active and puts on the skin BorderSkinName names. Any failure
    // leaves the program unskinned, without a message.
    void UpdateSkinFolder();

    // The skin folder, and the skin name in use; setting the name puts the skin on the
    // application at once (unskinned when the name names no skin).
    const QString &SkinDirectory() const { return m_skinDirectory; }
    const QString &SkinName() const { return m_skinName; }
    void SetSkinName(const QString &name);
    // True once UpdateSkinFolder has run.
    bool Active() const { return m_active; }
    // True while a skin is on the application.
    bool SkinInUse() const { return m_inUse; }

    // The skin files of the skin folder ("*.qss"), by name without extension, sorted.
    QStringList ExternalSkinNames() const;

    // The skin menu: "-Available skins-", "Embedded skins", "External skins", "Exit", in the
    // user's language when it pops up (our skins by their Arabic names in Arabic). Its skin
    // items are made when it pops up and the submenus are empty; a change of the skin files
    // (SkinListChanged) empties them. The item of the skin in use is checked.
    QMenu *PopupMenu2() const { return m_popup; }
    QMenu *Builtinskins1() const { return m_builtin; }
    QMenu *Externalskins1() const { return m_external; }
    void GeneratePopupMenu();
    void PopupMenu2Popup();
    void SkinListChanged();
    // The skin of a menu item's caption, "&" removed (our skins by either of their names).
    void SkinMenuClick(const QString &caption);

    // The side menu's pictures: the group buttons and the quit button (0 settings, 1 operations,
    // 2 quit), and the entry buttons (0).
    const QList<QIcon> &sCharImageList1() const { return m_groupImages; }
    const QList<QIcon> &ImgListPalette() const { return m_entryImages; }

    // The selected group button of the side bar and entry button of the side panel. Selecting
    // one gives it the skin section "SELBTN" and its selection mark, and the one before it
    // "LBTN" without a mark; nullptr selects none.
    QAbstractButton *CurrentMenuBtn() const { return m_currentMenuBtn; }
    void SetCurrentMenuBtn(QAbstractButton *button);
    QAbstractButton *CurrentWorkBtn() const { return m_currentWorkBtn; }
    void SetCurrentWorkBtn(QAbstractButton *button);

    // The selection mark: an opaque stripe at the left edge of a button's picture, 4 pixels
    // scaled by the screen's dots per inch, as high as the picture, in the skin's selection
    // colour.
    void PaintSelRect(QImage &bmp, qreal dpiScale = 1.0) const;
    QColor SelectionColor() const;

private:
    void select(QPointer<QAbstractButton> &current, QAbstractButton *button);
    void fillSkinMenu(QMenu *menu, const QStringList &names);
    void showMenuCaptions();

    QString m_skinDirectory;
    QString m_skinName;
    bool m_active = false;
    bool m_inUse = false;
    QMenu *m_popup = nullptr;
    QAction *m_available = nullptr;
    QAction *m_exit = nullptr;
    QMenu *m_builtin = nullptr;
    QMenu *m_external = nullptr;
    QList<QIcon> m_groupImages;
    QList<QIcon> m_entryImages;
    QPointer<QAbstractButton> m_currentMenuBtn;
    QPointer<QAbstractButton> m_currentWorkBtn;
};

// The module of the running client, made at start before the main form; nullptr before.
extern TFormData *FormData;
