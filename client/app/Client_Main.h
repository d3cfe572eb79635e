#pragma once

// The client's main window: the child windows of the business screens in its MDI area, the
// three popup menus of commands, the side menu built from them, the header bar with the
// language switch, and the start-up sequence (Client_Startup.h) run by its timer's first tick
// and again on a change of user.
//
// [Global] "GUI" of the client's settings file: 1 Arabic (right to left), otherwise English. The
// language switch writes the other value and ends the program; it applies at the next start. It is
// read once, when the window is made.

#include "client/Client_Startup.h"
#include "client/Side_Menu.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMdiArea;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;
class Tx11Form;

class TClientMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TClientMainForm(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    QMdiArea *MdiArea() const { return m_mdi; }
    QTimer *Timer() const { return m_timer; }
    QMenu *MenuSettings() const { return m_menuSettings; }
    QMenu *pmOperation() const { return m_pmOperation; }
    QMenu *pmSetupData() const { return m_pmSetupData; }
    const QList<TCmpData> &SideMenuEntries() const { return m_entries; }
    bool SidePanelOpen() const;
    // The group whose entries the side panel lists; -1 before the first.
    int OpenGroup() const { return m_openGroup; }

    // The steps of the start-up sequence (the real ones unless replaced).
    TStartupSteps StartupSteps;
    // Ends the process at once (TerminateProgram unless replaced).
    std::function<void()> EndProgram;

    void SetStatusText(const QString &text, int panel = 0);

    // The start-up sequence, guarded against running twice at once.
    void TimerTimer();
    // Runs the command of the menu item; an error a screen raises is shown in the error box.
    void MenueClick(const QString &itemName);
    // Closes every child window; when none is left, runs the start-up sequence again.
    void ChangeUser();
    // The language switch: writes the other language and ends the program.
    void GUIClick();

    void GroupButtonClick(int group);
    void RunMenuItem(QAbstractButton *button);

    // Where the form takes its look: the skin's form styling is applied to the form here.
    void StyleForm(QWidget *form);
    // Where a side-menu button takes its picture (the group's or the entry's image) and its
    // selection mark.
    void StyleSideButton(QAbstractButton *button, const QList<QIcon> &images, int imgIndex);
    // The side menu's pictures of the skin module (none before it exists).
    static const QList<QIcon> &GroupImages();
    static const QList<QIcon> &EntryImages();

protected:
    // The user's close asks message 1 (default No); on Yes the connection closes and the window
    // closes. The application's quitting closes without asking.
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FxBeforeOpen();
    void BuildMenus();
    void BuildLayout();
    void ApplyMainCaptions();
    // The header's skin selector: our own skins; picking one puts it on at once.
    void BuildSkinSelector(QWidget *header, QHBoxLayout *layout);
    void ShowCurrentSkin();
    void ApplyMenuPlacement();
    void BuildSideMenu();
    void BuildGroupButtons();
    void ShowGroupItems(int group);
    void AddEntryButton(int index);
    void SetSidePanelOpen(bool open);
    void EndProgramAsk();
    TStartupSteps RealStartupSteps();

    Tx11Form *m_fx = nullptr;
    QMdiArea *m_mdi = nullptr;
    QTimer *m_timer = nullptr;
    QMenu *m_menuSettings = nullptr;
    QMenu *m_pmOperation = nullptr;
    QMenu *m_pmSetupData = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_sideBar = nullptr;
    QWidget *m_sidePanel = nullptr;
    QScrollArea *m_panelMenu = nullptr;
    QWidget *m_panelMenuItems = nullptr;
    QWidget *m_fakeBtn = nullptr;
    QToolButton *m_titleButton = nullptr;
    QToolButton *m_quitButton = nullptr;
    QLabel *m_titleInfo = nullptr;
    QLabel *m_imgLabel = nullptr;
    QLabel *m_statusPanel = nullptr;
    QAbstractButton *m_languageButton = nullptr;
    QToolButton *m_changeType = nullptr;
    QToolButton *m_exitButton = nullptr;
    QLabel *m_skinCaption = nullptr;
    QComboBox *m_skinSelector = nullptr;
    QAbstractButton *m_guiButton = nullptr;
    QList<TCmpData> m_entries;
    QList<QToolButton *> m_groupButtons;
    QPointer<QAbstractButton> m_currentEntry;
    int m_openGroup = -1;
    bool m_timerBusy = false;
    bool m_arabic = false; // the language the program started in
};
