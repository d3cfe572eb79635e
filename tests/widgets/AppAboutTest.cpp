/*
 * Checks that the About box takes its texts and direction from the application's reading order,
 * which keys close it, and that the modal call leaves no box behind. Widgets are found by object
 * name, so those names are part of what is tested. Keys are sent straight to the box, so no test
 * needs it to be the active window.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "widgets/App_About.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// A label that is not there gives a text no case expects, so the comparison fails with a readable
// message instead of a null pointer being used.
QString labelText(const QWidget *box, const char *name)
{
    const auto *label = box->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// sendEvent delivers before it returns, so the caller can check the result in its next line.
void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

TEST(AboutBox, ShowsTheProductAndVersionInTheLanguageOfTheReadingOrder)
{
    const struct
    {
        const char *name;
        bool rtl;
        const char *version;
        const char *title;
        const char *product;
        const char *versionText;
        const char *ok;
    } cases[] = {
        {"English", false, "1.0.13", "About", "Quendral Manager ", "Ver: 1.0.13", "Ok"},
        {"Arabic", true, "1.0.13", "معلومات", "ادارة الاملاك العقارات ", "الإصدار: 1.0.13", "موافق"},
        {"no version", false, "", "About", "Quendral Manager ", "Ver: ", "Ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order has to be set before the box is made. It also outlives the box, since locals
        // are destroyed in reverse.
        vhtest::ReadingOrderScope order(c.rtl);
        TAppAbout box(QString::fromUtf8(c.version));

        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(labelText(&box, "Header"), QString::fromUtf8(c.title));
        EXPECT_EQ(labelText(&box, "Title"), QString::fromUtf8(c.product));
        EXPECT_EQ(labelText(&box, "Description"), QString::fromUtf8(c.product));
        EXPECT_EQ(labelText(&box, "Version"), QString::fromUtf8(c.versionText));
        EXPECT_FALSE(box.findChild<QLabel *>(QStringLiteral("Logo"))->pixmap().isNull());
        const auto *ok = box.findChild<QPushButton *>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QString::fromUtf8(c.ok));
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(box.layoutDirection(), c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

// Esc closes the box only when pressed alone; with Shift, Ctrl or Alt the box stays open.
TEST(AboutBox, EscWithoutModifiersAndEnterClose)
{
    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, true},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, false},
        {"Ctrl+Esc", Qt::Key_Escape, Qt::ControlModifier, false},
        {"Alt+Esc", Qt::Key_Escape, Qt::AltModifier, false},
        {"Enter presses Ok", Qt::Key_Return, Qt::NoModifier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAppAbout box(QStringLiteral("1.0.13"));
        box.show();
        sendKey(&box, c.key, c.modifiers);
        EXPECT_EQ(box.isVisible(), !c.closes);
    }
}

TEST(AboutBox, ShownModallyItIsGoneAfterClosing)
{
    QPointer<QWidget> seen;
    QTimer answer;
    answer.setInterval(0);
    // ShowAbout blocks in its own event loop, so the key has to come from a timer that runs inside
    // it. A tick without a modal widget does nothing and the next one tries again.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = modal;
        sendKey(modal, Qt::Key_Escape, Qt::NoModifier);
    });
    answer.start();
    TAppAbout::ShowAbout(QStringLiteral("1.0.13"));
    answer.stop();

    EXPECT_TRUE(seen.isNull()) << "the box was shown and freed";
    // Looks for a box still alive among the top-level windows, hidden ones included.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TAppAbout *>(window), nullptr);
}

} // namespace
