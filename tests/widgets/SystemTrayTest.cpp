/*
 * Checks the tray icon's tip text, its double click and its context menu without a real tray or
 * mouse. The tip is tested first as a plain function of hints, direction and title, then on a live
 * Tx11SystemTray that must follow each change. Double clicks are made by calling DoubleClick or by
 * emitting the icon's activated signal. Since title, reading order and the quit setting belong to
 * the whole application, each test that makes a tray first opens a TrayScope.
 */
#include "widgets/Pellix11_SystemTray.h"

#include "support/TestSupport.h"
#include "widgets/Pellix11_Widgets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// Keeps the application's title and reading order for the test and puts them back after.
class TrayScope
{
public:
    // The old values are read in the initialiser list, before the body overwrites them. The quit
    // setting is saved as well because making a tray turns it off, so a scope must be declared
    // before its tray and outlive it.
    explicit TrayScope(const QString &title)
        : m_title(QGuiApplication::applicationDisplayName()),
          m_rightToLeft(IsRightToLeft()),
          m_quitOnLastClosed(QApplication::quitOnLastWindowClosed())
    {
        QGuiApplication::setApplicationDisplayName(title);
        SetAppReadingOrder(false);
    }
    ~TrayScope()
    {
        QGuiApplication::setApplicationDisplayName(m_title);
        SetAppReadingOrder(m_rightToLeft);
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastClosed);
    }

private:
    QString m_title;
    bool m_rightToLeft;
    bool m_quitOnLastClosed;
};

TEST(SystemTrayTip, Table)
{
    const QString longHint(200, u'x');
    struct Case
    {
        const char *name;
        QString hint_a;
        QString hint_e;
        bool rightToLeft;
        QString expected;
    };
    // Only the hint of the current direction counts: with an Arabic hint alone, a left-to-right
    // application shows the title and not the Arabic text. The length limit keeps the first 127 of
    // 200 characters.
    const Case cases[] = {
        {"both hints empty: the title", QString(), QString(), false, QStringLiteral("Title")},
        {"both hints empty in Arabic: the title", QString(), QString(), true, QStringLiteral("Title")},
        {"English hint", QStringLiteral("خادم"), QStringLiteral("Server"), false, QStringLiteral("Server")},
        {"Arabic hint", QStringLiteral("خادم"), QStringLiteral("Server"), true, QStringLiteral("خادم")},
        {"English hint missing in English: the title", QStringLiteral("خادم"), QString(), false,
         QStringLiteral("Title")},
        {"200 characters are cut to 127", QString(), longHint, false, QString(127, u'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tx11SystemTray::TipTextFor(c.hint_a, c.hint_e, c.rightToLeft, QStringLiteral("Title")), c.expected);
    }
}

TEST(SystemTray, TipFollowsHintsLanguageAndTitleAtOnce)
{
    TrayScope scope(QStringLiteral("Quendral Manager "));
    Tx11SystemTray tray;
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("Quendral Manager "));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    tray.SetHint_a(QStringLiteral("خادم"));
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("Quendral Manager ")) << "the English hint is still empty";
    tray.SetHint_e(QStringLiteral("Server"));
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("Server"));
    // No setter of the tray is called here: the tip must follow the application's reading order by
    // itself.
    SetAppReadingOrder(true);
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("خادم"));
    SetAppReadingOrder(false);
    tray.SetHint_e(QString());
    // The title can show only because the English hint was emptied just before; the tray must then
    // notice a title changed after it was made.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Another title"));
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("Another title"));
}

// A menu with three top-level items and a submenu; which one is the default varies per case.
struct TrayMenu
{
    // Must stay the first member, because the actions and the submenu below are made from it
    // during initialisation.
    QMenu menu;
    QAction *first = menu.addAction(QStringLiteral("First"));
    QAction *second = menu.addAction(QStringLiteral("Second"));
    QMenu *sub = menu.addMenu(QStringLiteral("More"));
    QAction *nested = sub->addAction(QStringLiteral("Nested"));
    QStringList triggered;

    TrayMenu()
    {
        // The entry that opens the submenu is left out, so the list holds only the texts of real
        // commands, in the order they ran.
        for (QAction *action : {first, second, nested})
            QObject::connect(action, &QAction::triggered, [this, action] { triggered << action->text(); });
    }
};

TEST(SystemTray, DoubleClickRunsTheDefaultTopLevelItemThenTheEvent)
{
    TrayScope scope(QStringLiteral("Title"));
    struct Case
    {
        const char *name;
        bool withMenu;
        int defaultItem; // 0 none, 2 second, 3 the nested item
        bool withEvent;
        QStringList expected;
    };
    const Case cases[] = {
        {"default item, then the event", true, 2, true, {QStringLiteral("Second"), QStringLiteral("event")}},
        {"no default item: only the event", true, 0, true, {QStringLiteral("event")}},
        {"a default item in a submenu is not a top-level item", true, 3, true, {QStringLiteral("event")}},
        {"default item without an event", true, 2, false, {QStringLiteral("Second")}},
        {"neither menu nor event: nothing", false, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the tray, so the menu the tray points to and the list its handler fills
        // are still there when the tray is destroyed.
        TrayMenu m;
        if (c.defaultItem == 2)
            m.menu.setDefaultAction(m.second);
        if (c.defaultItem == 3)
            m.menu.setDefaultAction(m.nested);
        Tx11SystemTray tray;
        if (c.withMenu)
            tray.SetPopupMenu(&m.menu);
        QObject *sender = nullptr;
        if (c.withEvent) {
            tray.OnDblClick = [&](QObject *from) {
                sender = from;
                m.triggered << QStringLiteral("event");
            };
        }
        tray.DoubleClick();
        // One list takes both menu items and the event, so comparing it checks the order too: the
        // default item comes before the event.
        EXPECT_EQ(m.triggered, c.expected);
        if (c.withEvent) {
            // The handler is passed the tray object itself, not its icon.
            EXPECT_EQ(sender, &tray);
        }
    }
}

TEST(SystemTray, PlatformDoubleClickAndTheRightClickMenu)
{
    TrayScope scope(QStringLiteral("Title"));
    TrayMenu m;
    m.menu.setDefaultAction(m.first);
    Tx11SystemTray tray;
    tray.SetPopupMenu(&m.menu);
    // A right click opens the icon's context menu: the platform shows it at the mouse.
    EXPECT_EQ(tray.Icon()->contextMenu(), &m.menu);
    Q_EMIT tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    // A single click arrives as Trigger and must run nothing, so the list holds one entry and not
    // two.
    Q_EMIT tray.Icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(m.triggered, QStringList{QStringLiteral("First")});
}

} // namespace
