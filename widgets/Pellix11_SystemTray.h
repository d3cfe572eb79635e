#pragma once

// The application's icon in the desktop's notification area (the system tray): a tip in the
// application's language, a pop-up menu on a right click, and on a double click the menu's
// default item and an event of its own. A program whose main window carries one lives as an
// icon: its main window is never shown and closing its last dialog does not end it.
//
// Where the desktop has no notification area (a headless server, the offscreen platform) the
// component keeps its state and answers the same calls, but nothing appears on a screen.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSystemTrayIcon;

class Tx11SystemTray : public QObject
{
    Q_OBJECT

public:
    // The longest tip the icon shows; a longer text is cut.
    static constexpr int MaxTipLength = 127;

    // Adds the icon (the application's icon, or a standard one when it has none) with the tip
    // of the moment, and switches off the ending of the program when its last window closes.
    explicit Tx11SystemTray(QObject *owner = nullptr);
    // Removes the icon.
    ~Tx11SystemTray() override;

    // The Arabic and English tips. The tip shown follows these and the reading order.
    const QString &Hint_a() const { return m_hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_hint_e; }
    void SetHint_e(const QString &hint);

    // The menu a right click opens at the mouse (the platform opens it as the icon's context
    // menu); nullptr for none. The menu stays its owner's.
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu);

    // Raised on a double click, with the component as sender, after the menu's default item.
    std::function<void(QObject *sender)> OnDblClick;

    // The tip now: the Arabic hint when the application reads right-to-left, else the English
    // one; the application's title (its display name) when that hint is empty; at most
    // MaxTipLength characters.
    QString TipText() const;
    static QString TipTextFor(const QString &hint_a, const QString &hint_e, bool rightToLeft, const QString &title);

    // What the icon does for a double click: clicks the menu's default item when it is one of
    // the menu's top-level items, then raises OnDblClick.
    void DoubleClick();

    // The platform's icon (for the platform's own events and for tests).
    QSystemTrayIcon *Icon() const { return m_icon; }
    // True when the desktop shows the icon.
    static bool IsAvailable();

private:
    void UpdateTip();

    QString m_hint_a;
    QString m_hint_e;
    QPointer<QMenu> m_popupMenu;
    QSystemTrayIcon *m_icon = nullptr;
};
