/*
 * Pins down the colour arithmetic of LightenColor, the shape of the hand cursor and the language a
 * message holder picks on a widget. LightenColor is tried on QColor and on a packed qint32, and
 * the system-colour test unpacks the integer result to compare the two. The tables run under
 * SCOPED_TRACE, so a failure names its row.
 */
#include "widgets/Pellix90.h"

#include "core/Pellix60_Classes.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(LightenColor, AddsTheAmountToEachPartWithinRange)
{
    struct Case
    {
        const char *name;
        QColor color;
        int amount;
        QColor expected;
    };
    // The amount is added to red, green and blue separately and each sum is held to 0..255: -40 on
    // (250, 100, 30) gives 210, 60 and -10, and the last becomes 0. The largest int must end at
    // 255 too, not wrap round.
    const Case cases[] = {
        {"red reaches the top", QColor(250, 100, 0), 10, QColor(255, 110, 10)},
        {"darkened below zero", QColor(250, 100, 30), -300, QColor(0, 0, 0)},
        {"darkened a little", QColor(250, 100, 30), -40, QColor(210, 60, 0)},
        {"no change", QColor(1, 2, 3), 0, QColor(1, 2, 3)},
        {"white stays white", QColor(Qt::white), 50, QColor(Qt::white)},
        {"other colour model", QColor::fromHsv(0, 255, 200), 10, QColor(210, 10, 10)},
        {"huge amount", QColor(1, 2, 3), std::numeric_limits<int>::max(), QColor(255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LightenColor(c.color, c.amount), c.expected);
    }
    EXPECT_EQ(LightenColor(QColor(10, 20, 30, 128), 5).alpha(), 128);
}

TEST(LightenColor, WorksOnPlatformColourValues)
{
    struct Case
    {
        const char *name;
        qint32 color;
        int amount;
        qint32 expected;
    };
    // Red is in the lowest byte, so 0x0000FA is red 250: adding 10 caps red at FF and lifts green
    // and blue to 0A, which packs to 0x0A0AFF.
    const Case cases[] = {
        {"red 250 plus 10", 0x0000FA, 10, 0x0A0AFF},
        {"blue and green", 0x806040, 16, 0x907050},
        {"darkened below zero", 0x1E64FA, -300, 0},
        {"high byte dropped", 0x1FFFFFFF, -1, 0xFEFEFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LightenColor(c.color, c.amount), c.expected);
    }
}

TEST(LightenColor, ResolvesSystemColoursThroughThePalette)
{
    // The set top bit marks the low byte as an index into the system colours.
    const qint32 buttonFace = qint32(0x8000000F);
    const QColor face = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    const QColor expected = LightenColor(face, 20);
    const qint32 value = LightenColor(buttonFace, 20);
    EXPECT_EQ(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF), expected);
    EXPECT_EQ(LightenColor(qint32(0x80000019), 7), 0x070707); // unused index: black
    EXPECT_EQ(LightenColor(buttonFace, -300), 0);
}

TEST(HandCursor, IsThePointingHand)
{
    EXPECT_EQ(HandCursor().shape(), Qt::PointingHandCursor);
}

TEST(MsgHolderOnAWidget, GetItemFollowsTheOwningWidgetsDirection)
{
    struct Case
    {
        const char *name;
        Qt::LayoutDirection widget;
        bool application;
        bool arabic;
    };
    // Form and application point opposite ways in each row, so a holder that followed the
    // application would return the wrong language.
    const Case cases[] = {
        {"right-to-left form, left-to-right application", Qt::RightToLeft, false, true},
        {"left-to-right form, right-to-left application", Qt::LeftToRight, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.application);
        QWidget form;
        form.setLayoutDirection(c.widget);
        Tx60MsgHolder holder(&form);
        holder.Add(1, QStringLiteral("عربي"), QStringLiteral("English"));
        EXPECT_EQ(holder.GetItem(1), c.arabic ? QStringLiteral("عربي") : QStringLiteral("English"));
    }
}

} // namespace
