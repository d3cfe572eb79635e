#include "db/DbWriteQueue.h"

#include "core/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

using namespace vhtest;

namespace {

// Takes the key's turn on a thread of its own and ends it at once; the error text when the turn
// did not come in time, else empty.
std::future<std::string> TakeElsewhere(const QString &key, int timeoutMs)
{
    return std::async(std::launch::async, [key, timeoutMs]() -> std::string {
        try {
            TDbWriteQueue::take(key, timeoutMs);
        } catch (const Exception &error) {
            return error.message().toStdString();
        }
        return std::string();
    });
}

// A writer that gives up must leave the line: if its place stayed, the writers behind it would
// wait for a turn that nobody ends, until their own time ran out.
TEST(DbWriteQueueTest, WriterThatGivesUpLeavesTheLine)
{
    const QString key = QStringLiteral("gives-up");
    TDbWriteQueue::Turn held = TDbWriteQueue::take(key, 0);
    auto impatient = TakeElsewhere(key, 200);
    ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == 1; }));
    auto patient = TakeElsewhere(key, 10000);
    ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == 2; }));

    EXPECT_EQ(impatient.get(), "database is locked");
    EXPECT_EQ(TDbWriteQueue::waiting(key), 1);
    held.release();
    EXPECT_EQ(patient.get(), "");
    EXPECT_EQ(TDbWriteQueue::waiting(key), 0);
}

// A thread that holds the turn gets it again without waiting for itself, and the key stays taken
// until its outer turn ends: ending the inner one must not let another writer in under it.
TEST(DbWriteQueueTest, ThreadTakesItsOwnTurnAgain)
{
    const QString key = QStringLiteral("again");
    TDbWriteQueue::Turn outer = TDbWriteQueue::take(key, 0);
    TDbWriteQueue::Turn inner;
    ASSERT_NO_THROW(inner = TDbWriteQueue::take(key, 0));
    inner.release();
    EXPECT_EQ(TakeElsewhere(key, 100).get(), "database is locked");
    outer.release();
    EXPECT_EQ(TakeElsewhere(key, 0).get(), "");
}

// The server's end wakes the writers waiting in line: each is refused at once with the stopping
// text, instead of waiting out its time for a turn the holder may keep to the end. Once the server
// serves again, writers wait as before.
TEST(DbWriteQueueTest, TheServersEndWakesTheWritersInLine)
{
    const QString key = QStringLiteral("end");
    TDbWriteQueue::Turn held = TDbWriteQueue::take(key, 0);
    auto waiting = TakeElsewhere(key, 60000);
    ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == 1; }));
    TDbWriteQueue::stopWaits(true);
    EXPECT_EQ(waiting.get(), "The server is stopping: the statement was stopped and nothing was changed.");
    EXPECT_EQ(TDbWriteQueue::waiting(key), 0);
    EXPECT_EQ(TakeElsewhere(key, 60000).get(),
              "The server is stopping: the statement was stopped and nothing was changed.")
        << "a writer that comes while the server ends";
    TDbWriteQueue::stopWaits(false);
    EXPECT_EQ(TakeElsewhere(key, 100).get(), "database is locked");
}

} // namespace
