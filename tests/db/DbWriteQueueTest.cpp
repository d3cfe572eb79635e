#include "db/DbWriteQueue.h"

#include "core/Exception.h"

#include "support/TestSupport.h"
#include "support/WriterWaits.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The server's writers go ahead of the client text's in line, and a client text turn must end
// within the hold limit once a server writer waits for it (the limit 0 here: at once). Each case:
// who holds the key, who comes to wait for it, whether the holder's turn is then overdue.
TEST(DbWriteQueueTest, AServerWriterWaitingMakesOnlyAClientTextTurnOverdue)
{
    using W = TDbWriteQueue::Writer;
    struct Case
    {
        const char *name;
        W holder;
        W comer;
        bool overdue;
    };
    const Case cases[] = {
        {"client text held, the server waits", W::ClientText, W::Server, true},
        {"client text held, client text waits", W::ClientText, W::ClientText, false},
        {"the server held, the server waits", W::Server, W::Server, false},
        {"the server held, client text waits", W::Server, W::ClientText, false},
    };
    const ClientWriteHold atOnce(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("overdue-") + QLatin1String(c.name);
        TDbWriteQueue::Turn held = TDbWriteQueue::take(key, 0, c.holder);
        EXPECT_FALSE(held.overdue()) << "before anyone waits";
        auto comer = std::async(std::launch::async, [&key, &c] { TDbWriteQueue::take(key, 60000, c.comer); });
        ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == 1; }));
        EXPECT_EQ(held.overdue(), c.overdue);
        held.release();
        comer.get();
    }
}

// Of the writers waiting, the server's take the key first, each kind in the order it came; a client
// text writer that came before them waits behind them.
TEST(DbWriteQueueTest, TheServersWritersGoAheadOfClientTextInLine)
{
    using W = TDbWriteQueue::Writer;
    const QString key = QStringLiteral("server-first");
    TDbWriteQueue::Turn held = TDbWriteQueue::take(key, 0, W::ClientText);
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::future<void>> writers;
    const std::pair<const char *, W> comers[] = {
        {"client 1", W::ClientText}, {"server 1", W::Server}, {"client 2", W::ClientText}, {"server 2", W::Server}};
    for (const auto &comer : comers) {
        writers.push_back(
            std::async(std::launch::async, [&key, &mutex, &order, name = comer.first, writer = comer.second] {
                TDbWriteQueue::Turn turn = TDbWriteQueue::take(key, 60000, writer);
                const std::lock_guard lock(mutex);
                order.emplace_back(name);
            }));
        const int before = int(writers.size());
        ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == before; }));
    }
    held.release();
    for (std::future<void> &writer : writers)
        writer.get();
    EXPECT_EQ(order, (std::vector<std::string>{"server 1", "server 2", "client 1", "client 2"}));
}

// A statement run outside a transaction takes a writer's turn unless it only reads.
TEST(DbWriteQueueTest, WhichStatementsMayWrite)
{
    const std::pair<const char *, bool> cases[] = {
        {"SELECT COUNT(*) FROM Owners", false},
        {"  select 1", false},
        {"/* a note */ SELECT 'INSERT' FROM Owners", false},
        {"PRAGMA table_info(Owners)", false},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n", false},
        {"WITH x(Updated) AS (SELECT 1) SELECT * FROM x", false},
        {"INSERT INTO secLog (User_id) VALUES (?)", true},
        {"update Owners set Name_e = 'a'", true},
        {"-- UPDATE\nDELETE FROM Owners", true},
        {"WITH x(i) AS (SELECT 1) DELETE FROM Owners WHERE Owner_Id IN (SELECT i FROM x)", true},
        {"CREATE TABLE t (a INTEGER)", true},
        {"VACUUM", true},
        {"", false},
    };
    for (const auto &[sql, writes] : cases)
        EXPECT_EQ(StatementMayWrite(QString::fromUtf8(sql)), writes) << sql;
}

} // namespace
