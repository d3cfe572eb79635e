/*
 * Shows a tray icon whose tip follows the application's language and title, and turns a double
 * click into the menu's default action plus a callback. New hints, a changed layout direction or
 * display name, and activation of the icon lead to UpdateTip, which works the text out afresh. The
 * menu is held by a guarded pointer, so once it is destroyed a double click just raises the
 * callback.
 */
#include "widgets/Pellix11_SystemTray.h"

#include "core/Pellix11.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

namespace {

QIcon TrayIcon()
{
    const QIcon own = QApplication::windowIcon();
    if (!own.isNull())
        return own;
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

} // namespace

Tx11SystemTray::Tx11SystemTray(QObject *owner) : QObject(owner), m_icon(new QSystemTrayIcon(this))
{
    // The program lives as its icon: its dialogs come and go without ending it.
    QApplication::setQuitOnLastWindowClosed(false);
    m_icon->setIcon(TrayIcon());
    UpdateTip();
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        UpdateTip();
        if (reason == QSystemTrayIcon::DoubleClick)
            DoubleClick();
    });
    // The tip follows the language and the title as soon as they change.
    connect(qApp, &QGuiApplication::layoutDirectionChanged, this, [this] { UpdateTip(); });
    connect(qApp, &QGuiApplication::applicationDisplayNameChanged, this, [this] { UpdateTip(); });
    m_icon->show();
}

Tx11SystemTray::~Tx11SystemTray()
{
    m_icon->hide();
}

void Tx11SystemTray::SetHint_a(const QString &hint)
{
    m_hint_a = hint;
    UpdateTip();
}

void Tx11SystemTray::SetHint_e(const QString &hint)
{
    m_hint_e = hint;
    UpdateTip();
}

void Tx11SystemTray::SetPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
    m_icon->setContextMenu(menu);
}

QString Tx11SystemTray::TipTextFor(const QString &hint_a, const QString &hint_e, bool rightToLeft, const QString &title)
{
    QString tip = rightToLeft ? hint_a : hint_e;
    // Only the chosen hint counts: with an empty Arabic hint and a filled English one, a
    // right-to-left program shows the title, not the English hint.
    if (tip.isEmpty())
        tip = title;
    return tip.left(MaxTipLength);
}

QString Tx11SystemTray::TipText() const
{
    // IsRightToLeft is the core's flag. TxApplication sets it in its own layoutDirectionChanged
    // slot, connected in its constructor and so run before the tray's slot.
    return TipTextFor(m_hint_a, m_hint_e, IsRightToLeft(), QGuiApplication::applicationDisplayName());
}

void Tx11SystemTray::UpdateTip()
{
    const QString tip = TipText();
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
}

void Tx11SystemTray::DoubleClick()
{
    if (m_popupMenu) {
        QAction *chosen = m_popupMenu->defaultAction();
        if (chosen && m_popupMenu->actions().contains(chosen))
            chosen->trigger();
    }
    if (OnDblClick)
        OnDblClick(this);
}

bool Tx11SystemTray::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
