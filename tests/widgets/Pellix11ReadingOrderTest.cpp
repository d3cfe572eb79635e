/*
 * Checks how a reading order passes from a widget to its children and from the application to
 * windows, and which orders mirror the layout. Listener widgets write each order they are told
 * into a log shared by the test, so the tests can compare who was told, in what sequence and how
 * often. Setting up an order also writes to that log, which is why two tests clear it before the
 * call they examine.
 */
#include "widgets/Pellix11_ReadingOrder.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the reading orders it is told, with its name.
class Listener : public QWidget, public TxBiDiAware
{
public:
    Listener(const char *name, std::vector<std::pair<QString, TBiDiMode>> &log, QWidget *parent = nullptr)
        : QWidget(parent),
          m_log(log)
    {
        setObjectName(QString::fromLatin1(name));
    }
    void BiDiModeChanged(TBiDiMode mode) override { m_log.emplace_back(objectName(), mode); }

private:
    // A reference shared by the listeners of one test; the tests declare the vector first so that
    // it outlives them.
    std::vector<std::pair<QString, TBiDiMode>> &m_log;
};

TEST(ReadingOrder, OnlyRightToLeftLaysOutRightToLeft)
{
    EXPECT_EQ(LayoutDirectionFor(bdLeftToRight), Qt::LeftToRight);
    EXPECT_EQ(LayoutDirectionFor(bdRightToLeft), Qt::RightToLeft);
    EXPECT_EQ(LayoutDirectionFor(bdRightToLeftNoAlign), Qt::LeftToRight);
    EXPECT_EQ(LayoutDirectionFor(bdRightToLeftReadingOnly), Qt::LeftToRight);
}

TEST(ReadingOrder, ChildrenFollowTheirParentUntilTheyHaveTheirOwn)
{
    std::vector<std::pair<QString, TBiDiMode>> log;
    Listener form("form", log);
    // Children live on the stack like their parents. Declared later, they are destroyed first and
    // leave the parent's child list, so the parent does not delete them.
    Listener panel("panel", log, &form);
    Listener first("first", log, &panel);
    Listener own("own", log, &form);
    Listener ownChild("ownChild", log, &own);
    Listener second("second", log, &panel);
    // Gives this child an order of its own, which cuts it and ownChild off from the form's later
    // change.
    SetBiDiMode(&own, bdLeftToRight);
    log.clear();

    SetBiDiMode(&form, bdRightToLeft);

    // Told depth first in child order; the child with its own order and its subtree are not.
    const std::vector<std::pair<QString, TBiDiMode>> expected = {
        {"form", bdRightToLeft}, {"panel", bdRightToLeft}, {"first", bdRightToLeft}, {"second", bdRightToLeft}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(BiDiModeOf(&first), bdRightToLeft);
    EXPECT_EQ(first.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(BiDiModeOf(&ownChild), bdLeftToRight);
    EXPECT_EQ(ownChild.layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(ParentBiDiMode(&own));
    EXPECT_TRUE(ParentBiDiMode(&panel));
}

TEST(ReadingOrder, MixedOrdersReachChildrenWithoutMirroring)
{
    std::vector<std::pair<QString, TBiDiMode>> log;
    Listener form("form", log);
    Listener child("child", log, &form);
    SetBiDiMode(&form, bdRightToLeftNoAlign);
    EXPECT_EQ(BiDiModeOf(&child), bdRightToLeftNoAlign);
    EXPECT_EQ(child.layoutDirection(), Qt::LeftToRight);
    // One entry for the form and one for the child: a mixed order is announced although the layout
    // stays left to right.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back().second, bdRightToLeftNoAlign);
}

TEST(ReadingOrder, FollowingTheParentAgainTakesItsOrder)
{
    std::vector<std::pair<QString, TBiDiMode>> log;
    Listener form("form", log);
    Listener child("child", log, &form);
    SetBiDiMode(&form, bdRightToLeft);
    SetBiDiMode(&child, bdLeftToRight);
    log.clear();

    SetParentBiDiMode(&child, true);

    EXPECT_TRUE(ParentBiDiMode(&child));
    EXPECT_EQ(BiDiModeOf(&child), bdRightToLeft);
    EXPECT_EQ(child.layoutDirection(), Qt::RightToLeft);
    // The form's order did not change, so the child alone is told.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().second, bdRightToLeft);
}

TEST(ReadingOrder, WindowsWithoutTheirOwnOrderFollowTheApplication)
{
    QWidget window;
    // The Qt::Dialog flag makes this a window of its own although it has a parent.
    QWidget dialog(&window, Qt::Dialog);
    SetBiDiMode(&window, bdLeftToRight);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // A window inside another follows the application, not the other window.
    EXPECT_EQ(BiDiModeOf(&dialog), bdRightToLeft);
    EXPECT_EQ(BiDiModeOf(&window), bdLeftToRight);
    // Also puts the application back to left to right for the tests that follow.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(BiDiModeOf(&dialog), bdLeftToRight);
    EXPECT_EQ(BiDiModeOf(nullptr), bdLeftToRight);
}

} // namespace
