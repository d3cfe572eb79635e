// Many sessions calling at once over either transport: every answer reaches its own caller, in
// the order of the session's calls, and every call of a session runs on that session's thread.

#include "rpc/RpcReply_p.h"
#include "support/RpcTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace rpctest;

namespace {

class RpcConcurrencyTest : public ::testing::TestWithParam<Transport>
{
protected:
    TTestServer server;
};

INSTANTIATE_TEST_SUITE_P(Transports, RpcConcurrencyTest, ::testing::Values(Transport::Tcp, Transport::Http),
                         TransportName);

// One session's run: each round stores a value of its own, then (in some sessions) makes a slow
// call or a call with progress callbacks, then reads the value back.
void RunSession(const TTestServer &server, Transport transport, int number, int rounds)
{
    auto connection = server.connect(transport);
    const qint64 thread = connection->invoke<qint64>(QStringLiteral("TTestService.ThreadId"));
    const bool slow = number % 4 == 1;
    const bool withCallbacks = number % 3 == 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "session " << number << ", round " << round);
        const int value = number * 1000 + round;
        connection->invoke(QStringLiteral("TTestService.SetValue"), value);
        if (slow) {
            EXPECT_EQ(connection->invoke<int>(QStringLiteral("TTestService.Pause"), 5), 5);
        }
        if (withCallbacks) {
            QList<int> progress;
            const int size = connection->invoke<int>(
                QStringLiteral("TTestService.Upload"), QByteArray(20000, 'x'),
                TRpcCallbackArg{[&](const QJsonValue &v) { progress.append(v.toInt()); }});
            EXPECT_EQ(size, 20000);
            EXPECT_EQ(progress, (transport == Transport::Tcp ? QList<int>{3616, 0} : QList<int>()));
        }
        const QString tag = QStringLiteral("session %1 round %2").arg(number).arg(round);
        EXPECT_EQ(connection->invoke<QString>(QStringLiteral("TTestService.Echo"), tag), tag);
        EXPECT_EQ(connection->invoke<int>(QStringLiteral("TTestService.Value")), value);
        EXPECT_EQ(connection->invoke<qint64>(QStringLiteral("TTestService.ThreadId")), thread);
    }
}

TEST_P(RpcConcurrencyTest, InterleavedSessionsAreAnsweredInOrderEachToItsCaller)
{
    constexpr int kSessions = 12;
    constexpr int kRounds = 15;
    std::vector<std::future<void>> sessions;
    for (int number = 0; number < kSessions; ++number)
        sessions.push_back(
            std::async(std::launch::async, [this, number] { RunSession(server, GetParam(), number, kRounds); }));
    for (auto &session : sessions)
        session.get();
    EXPECT_TRUE(server.errors().isEmpty()) << server.errors().join(QLatin1Char('\n')).toStdString();
}

} // namespace

namespace {

// A thread of the HTTP service waits for the session's answer: whenever the answer comes (before
// the wait, or while it waits) or the call is dropped unrun, the wait ends with what was given.
TEST(RpcReplyTest, TheWaitEndsWhenEverTheAnswerComes)
{
    const struct
    {
        const char *what;
        bool whileWaiting; // false: answered before the wait
        bool dropped;
    } cases[] = {
        {"answered before the wait", false, false},
        {"answered while it waits", true, false},
        {"dropped unrun while it waits", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = std::make_shared<TRpcReply>();
        auto guard = std::make_unique<TRpcReplyGuard>(reply);
        const auto give = [&] {
            if (!c.dropped)
                guard->set(QByteArray("answer"));
            guard.reset();
        };
        std::thread giver;
        if (!c.whileWaiting)
            give();
        else
            giver = std::thread([&] {
                // Bounded only against a hang: the wait below begins at once.
                EXPECT_TRUE(WaitUntil([&] { return reply->isWaiting(); }));
                give();
            });
        const std::optional<rpc::TMessagePieces> answer = reply->wait();
        if (giver.joinable())
            giver.join();
        EXPECT_EQ(answer.has_value(), !c.dropped);
        if (answer) {
            EXPECT_EQ(answer->joined(), QByteArray("answer"));
        }
    }
}

} // namespace
