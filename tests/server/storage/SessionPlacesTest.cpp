// The sessions' database places shared out by owner: calls of one owner that hold what the shares
// allow leave a newcomer a place at once, with no place given back; the calls before a login are
// one owner; a place given back goes to the waiters in turn, the owner holding fewest first and
// each owner's calls first come first served. Each call runs on a thread of its own and holds its
// place, busy, until the test lets it go; the order is read from the places' own counts.

#include "core/Owner_Turns.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "server/storage/Session_Places.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using vhtest::WaitUntil;

namespace {

constexpr int kLongWaitMs = 60000;

// The calls before a login come from these addresses: "" in a case stands for the first.
const QString kLoginHere = BeforeLoginOwner(QStringLiteral("192.0.2.1"));
const QString kLoginThere = BeforeLoginOwner(QStringLiteral("198.51.100.7"));

QString OwnerOf(const QString &label)
{
    return label.isEmpty() ? kLoginHere : label;
}

// The names of the calls that got a place, in the order their threads saw it.
struct TLog
{
    std::mutex mutex;
    QStringList got;
    QStringList refused;
};

// One call of an owner (empty: before a login) on a thread of its own: it takes a place, busy, and
// holds it until let go.
class TCall
{
public:
    TCall(const QString &owner, QString name, TLog &log, bool clientText = false)
        : m_owner(OwnerOf(owner)),
          m_name(std::move(name)),
          m_log(log),
          m_clientText(clientText)
    {}

    ~TCall() { LetGo(); }

    void Begin()
    {
        m_thread = std::thread([this] {
            QString refusal;
            const bool got = m_place.Take(m_owner, &refusal, m_clientText);
            {
                const std::lock_guard lock(m_log.mutex);
                (got ? m_log.got : m_log.refused).append(m_name);
            }
            if (got)
                m_letGo.get_future().wait();
            m_place.Release();
        });
    }

    // Ends a call that holds its place (or was refused); the place is given back when it returns.
    void LetGo()
    {
        if (!m_thread.joinable())
            return;
        m_letGo.set_value();
        m_thread.join();
    }

    const QString &Owner() const { return m_owner; }
    const QString &Name() const { return m_name; }

private:
    QString m_owner;
    QString m_name;
    TLog &m_log;
    bool m_clientText;
    TSessionDbPlace m_place{{}}; // busy while it holds: never asked back
    std::promise<void> m_letGo;
    std::thread m_thread;
};

class SessionPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = SessionDbLimits();
        ASSERT_EQ(HeldSessionDbPlaces(), 0);
    }

    void TearDown() override
    {
        // Without a bound every call still in line gets a place, and every call then lets go.
        SetSessionDbLimits({0, 0, kLongWaitMs, 100});
        for (auto &call : m_calls)
            call->LetGo();
        m_calls.clear();
        SetSessionDbLimits(m_saved);
    }

    // Every call lets go, for the next case.
    void Reset()
    {
        TearDown();
        m_log.got.clear();
        m_log.refused.clear();
        m_gone.clear();
        m_seen = 0;
    }

    static void Limit(int places, int reserve, int waitMs = kLongWaitMs, int clientTextPercent = 100)
    {
        SetSessionDbLimits({places, reserve, waitMs, clientTextPercent});
    }

    // A call of the owner comes and, before the next one comes, holds a place or waits in line.
    TCall &Arrive(const QString &owner, const QString &name, bool clientText = false)
    {
        const int before = HeldSessionDbPlaces() + WaitingForSessionDbPlaces();
        m_calls.push_back(std::make_unique<TCall>(owner, name, m_log, clientText));
        m_calls.back()->Begin();
        EXPECT_TRUE(WaitUntil([before] { return HeldSessionDbPlaces() + WaitingForSessionDbPlaces() == before + 1; }))
            << name.toStdString();
        return *m_calls.back();
    }

    // Calls of an owner arrive one after another, named owner + number.
    void ArriveMany(const QString &owner, int count)
    {
        for (int i = 1; i <= count; ++i)
            Arrive(owner, Label(owner) + QString::number(i));
    }

    // The call that got a place, once its thread has seen it (a call refused at once shows here too).
    bool Settled(const QString &name)
    {
        return WaitUntil([&] {
            const std::lock_guard lock(m_log.mutex);
            return m_log.got.contains(name) || m_log.refused.contains(name);
        });
    }

    bool Got(const QString &name)
    {
        const std::lock_guard lock(m_log.mutex);
        return m_log.got.contains(name);
    }

    // The first call of the owner still holding a place lets go of it.
    void LetGoOne(const QString &owner)
    {
        for (auto &call : m_calls) {
            if (call->Owner() == OwnerOf(owner) && Got(call->Name()) && !m_gone.contains(call->Name())) {
                call->LetGo();
                m_gone.append(call->Name());
                return;
            }
        }
        ADD_FAILURE() << "no call of " << owner.toStdString() << " holds a place";
    }

    // The calls that got a place since the last look, in the order they got it: the places are
    // handed over while the letting go runs, so the counts say how many are due.
    QStringList NewlyGot()
    {
        const int due = HeldSessionDbPlaces() + int(m_gone.size());
        EXPECT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(m_log.mutex);
            return m_log.got.size() == due;
        }));
        const std::lock_guard lock(m_log.mutex);
        QStringList fresh = m_log.got.mid(m_seen);
        m_seen = int(m_log.got.size());
        return fresh;
    }

    static QString Label(const QString &owner)
    {
        if (owner.isEmpty() || owner == kLoginHere)
            return QStringLiteral("P");
        return owner == kLoginThere ? QStringLiteral("Q") : owner;
    }

    TSessionDbLimits m_saved;
    TLog m_log;
    std::vector<std::unique_ptr<TCall>> m_calls;
    QStringList m_gone; // the calls that got a place and let go of it
    int m_seen = 0;
};

// Owners whose calls hold every place the shares give them, and more calls of theirs waiting:
// a call of another owner still gets a place at once (it is refused if it must wait at all), with
// no place given back; the calls before a login, from however many sessions, are one owner.
TEST_F(SessionPlaces, ANewOwnerGetsAPlaceAtOnceWhileBusyOwnersWaitForMore)
{
    struct TCase
    {
        const char *label;
        int places;
        int reserve;
        int calls; // of each busy owner
        QStringList busy; // owners whose calls each hold or wait, coming one owner after another
        QString newcomer;
    };
    const TCase cases[] = {
        {"two users busy, a third user comes", 10, 2, 8, {"A", "B"}, "C"},
        {"two users busy, a login comes", 10, 2, 8, {"A", "B"}, ""},
        {"calls before a login and a user busy, another user comes", 10, 2, 8, {"", "A"}, "C"},
        {"four users busy, a fifth comes", 22, 2, 12, {"A", "B", "D", "E"}, "C"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.label);
        Limit(c.places, c.reserve);
        for (const QString &owner : c.busy)
            ArriveMany(owner, c.calls);
        int held = 0;
        for (const QString &owner : c.busy) {
            held += HeldSessionDbPlaces(OwnerOf(owner));
            EXPECT_GT(HeldSessionDbPlaces(OwnerOf(owner)), 0) << Label(owner).toStdString();
        }
        EXPECT_EQ(HeldSessionDbPlaces(), held);
        EXPECT_EQ(WaitingForSessionDbPlaces(), int(c.calls * c.busy.size()) - held) << "the busy owners want more";
        EXPECT_LT(HeldSessionDbPlaces(kLoginHere), c.calls) << "the calls before a login hold what one owner may";

        // From here on a call that cannot have a place at once is refused at once.
        Limit(c.places, c.reserve, 0);
        Arrive(c.newcomer, QStringLiteral("new"));
        ASSERT_TRUE(Settled(QStringLiteral("new")));
        EXPECT_TRUE(Got(QStringLiteral("new")));
        EXPECT_EQ(HeldSessionDbPlaces(), held + 1) << "nothing was given back";
        Reset();
    }
}

// Places given back go to the calls in line in turn: of the owners whose calls wait and may take
// one, the one holding fewest first, and an owner's calls in the order they came. Four places, no
// reserve: with two owners or more, one that holds places takes another only while one more stays
// free; one that holds none takes any free place.
TEST_F(SessionPlaces, FreedPlacesGoInTurnAcrossOwners)
{
    struct TCase
    {
        const char *label;
        QStringList holders; // each a call that gets its place at once, in this order
        QStringList line; // calls that wait, in the order they come (owner + number)
        QStringList lettingGo; // whose place is given back, one after another
        QStringList expected; // who got each place given back ("-": nobody yet)
    };
    const TCase cases[] = {
        {"the owner holding fewest goes before those that came first",
         {"A", "A", "B", "C"},
         {"A3", "A4", "B2", "C2"},
         {"A", "A", "C", "B", "A"},
         {"-", "A3", "C2", "B2", "A4"}},
        {"one owner's calls in the order they came, and one owner alone holds half",
         {"A", "A", "B", "C"},
         {"A3", "A4", "A5"},
         {"B", "C", "A", "A"},
         {"-", "-", "A3", "A4"}},
        {"an owner that gave back all its places goes first",
         {"A", "A", "B", "C"},
         {"C2", "B2", "A3"},
         {"B", "C", "A"},
         {"B2", "C2", "-"}},
        {"the calls before a login wait as one owner among the users",
         {"", "", "A", "B"},
         {"P3", "P4", "A2", "B2"},
         {"", "", "A"},
         {"-", "P3", "A2"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.label);
        Limit(4, 0);
        std::map<QString, int> counts;
        for (const QString &owner : c.holders) {
            const QString name = Label(owner) + QString::number(++counts[owner]);
            Arrive(owner, name);
            ASSERT_TRUE(Settled(name));
            ASSERT_TRUE(Got(name)) << name.toStdString();
        }
        NewlyGot();
        for (const QString &name : c.line) {
            const QString owner = name.startsWith(u'P') ? QString() : name.left(1);
            Arrive(owner, name);
        }
        EXPECT_EQ(NewlyGot(), QStringList()) << "every place is held";
        QStringList got;
        for (const QString &owner : c.lettingGo) {
            LetGoOne(owner);
            const QStringList fresh = NewlyGot();
            got.append(fresh.isEmpty() ? QStringLiteral("-") : fresh.join(u'+'));
        }
        EXPECT_EQ(got, c.expected);
        Reset();
    }
}

// A waiter whose time is up is refused with the bound's text, or, when its own user's sessions
// hold places, with that user's share.
TEST_F(SessionPlaces, ARefusalNamesTheBoundOrTheUsersShare)
{
    Limit(4, 1);
    ArriveMany(QStringLiteral("A"), 4);
    ArriveMany(QString(), 2);
    Limit(4, 1, 0);
    QString userRefusal;
    QString loginRefusal;
    TSessionDbPlace user({});
    TSessionDbPlace login({});
    EXPECT_FALSE(user.Take(QStringLiteral("A"), &userRefusal));
    EXPECT_FALSE(login.Take(kLoginHere, &loginRefusal));
    EXPECT_TRUE(userRefusal.contains(QStringLiteral("This user's sessions hold 2 of the server's database "
                                                    "connections for sessions (4)")))
        << userRefusal.toStdString();
    EXPECT_TRUE(loginRefusal.contains(QStringLiteral("All of the server's database connections for sessions (4) are "
                                                     "in use; the call waited 0 seconds")))
        << loginRefusal.toStdString();
}

// A refusal names its wait in seconds, rounded up, with the singular for 1 second in either
// language (Arabic: "ثانية واحدة" in place of the number), and its counts in brackets, so that a
// server of one place reads as well as one of forty.
TEST(SessionPlaceRefusal, NamesTheWaitAndTheCountsInEitherLanguage)
{
    struct Case
    {
        const char *what;
        int places;
        int waitMs;
        int held;
        bool laneFull;
        const char *english;
        const char *arabic;
    };
    const Case cases[] = {
        {"every place, no wait", 1, 0, 0, false,
         "All of the server's database connections for sessions (1) are in use; the call waited 0 seconds",
         "(1) مشغولة، وانتظر الطلب 0 ثانية"},
        {"every place, 1 second", 1, 1000, 0, false,
         "All of the server's database connections for sessions (1) are in use; the call waited 1 second and",
         "(1) مشغولة، وانتظر الطلب ثانية واحدة دون"},
        {"every place, a part of a second rounds up to 1", 40, 300, 0, false,
         "(40) are in use; the call waited 1 second and", "وانتظر الطلب ثانية واحدة دون"},
        {"every place, just over 1 second", 40, 1001, 0, false, "the call waited 2 seconds and",
         "وانتظر الطلب 2 ثانية دون"},
        {"the user's share, 1 second", 4, 1000, 1, false,
         "This user's sessions hold 1 of the server's database connections for sessions (4), its share of them while "
         "some are kept for other users; the call waited 1 second and",
         "تشغل جلسات هذا المستخدم 1 من اتصالات الخادم بقاعدة البيانات المخصصة للجلسات (4)"},
        {"the user's share, 15 seconds", 40, 15000, 12, false,
         "hold 12 of the server's database connections for "
         "sessions (40), its share of them while some are kept for other users; the call waited 15 seconds and",
         "وانتظر الطلب 15 ثانية دون أن يأتي دوره"},
        {"the lane of client text, 1 second", 4, 1000, 0, true,
         "may hold (3 of the server's 4) are in use; the call waited 1 second and", "وانتظر الطلب ثانية واحدة دون"},
        {"the lane of client text, 3 seconds", 4, 3000, 0, true,
         "may hold (3 of the server's 4) are in use; the call waited 3 seconds and", "وانتظر الطلب 3 ثانية دون"},
    };
    for (const Case &c : cases) {
        TSessionDbLimits limits;
        limits.Places = c.places;
        limits.WaitMs = c.waitMs;
        limits.ClientTextPercent = 75;
        for (const bool arabic : {false, true}) {
            const std::optional<bool> previous = ServerTextsArabic();
            SetServerTextsArabic(arabic);
            const QString text = SessionDbPlaceRefusal(limits, c.held, c.laneFull);
            SetServerTextsArabic(previous);
            const QString expected = QString::fromUtf8(arabic ? c.arabic : c.english);
            EXPECT_TRUE(text.contains(expected)) << c.what << (arabic ? " (Arabic)" : "") << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral(" 1 seconds"))) << c.what << ": " << text.toStdString();
        }
    }
}

// The server ends: a call waiting in line for a place (with a wait limit far longer than any
// test) is refused with the stopping text without a place given back, and so is a call that
// comes while it ends; once the server serves again, calls wait in line as before.
TEST_F(SessionPlaces, TheServersEndRefusesTheCallsWaitingForAPlace)
{
    Limit(2, 1);
    ArriveMany(QStringLiteral("A"), 1);
    ArriveMany(QString(), 1);
    Arrive(QStringLiteral("B"), QStringLiteral("B1"));
    ASSERT_EQ(WaitingForSessionDbPlaces(), 1);
    StopSessionDbPlaceWaits(true);
    ASSERT_TRUE(Settled(QStringLiteral("B1")));
    EXPECT_FALSE(Got(QStringLiteral("B1")));
    EXPECT_EQ(WaitingForSessionDbPlaces(), 0);
    QString refusal;
    TSessionDbPlace late({});
    EXPECT_FALSE(late.Take(QStringLiteral("C"), &refusal));
    EXPECT_EQ(refusal, ServerStoppingText());
    StopSessionDbPlaceWaits(false);
    Arrive(QStringLiteral("C"), QStringLiteral("C1"));
    EXPECT_EQ(WaitingForSessionDbPlaces(), 1);
}

// The lane of client text: more owners than places run slow lookups, each call waiting in the
// lane's line once the lane is full, and the server's own bounded work (a login, a save) of a
// newcomer, and of an owner whose lookups wait, still finds a place at once. A place given back
// by a lookup goes to a lookup waiting in the lane.
TEST_F(SessionPlaces, CallsRunningClientTextHoldOnlyTheirLane)
{
    Limit(10, 2, kLongWaitMs, 50);
    const QStringList owners{"A", "B", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"};
    for (const QString &owner : owners)
        Arrive(owner, owner + QStringLiteral("1"), true);
    EXPECT_EQ(HeldClientTextPlaces(), 5);
    EXPECT_EQ(HeldSessionDbPlaces(), 5);
    EXPECT_EQ(WaitingForSessionDbPlaces(), 7);
    Limit(10, 2, 0, 50);
    Arrive(QStringLiteral("C"), QStringLiteral("save"));
    Arrive(QStringLiteral("M"), QStringLiteral("M-save"));
    Arrive(QString(), QStringLiteral("login"));
    for (const char *name : {"save", "M-save", "login"}) {
        ASSERT_TRUE(Settled(QString::fromLatin1(name)));
        EXPECT_TRUE(Got(QString::fromLatin1(name))) << name;
    }
    EXPECT_EQ(HeldClientTextPlaces(), 5);
    Limit(10, 2, kLongWaitMs, 50);
    NewlyGot();
    LetGoOne(QStringLiteral("A"));
    EXPECT_EQ(NewlyGot().size(), 1) << "the lane's place went to a lookup in line";
    EXPECT_EQ(HeldClientTextPlaces(), 5);
    EXPECT_EQ(WaitingForSessionDbPlaces(), 6);
}

// Within the lane, owners that already hold some of it leave room for one owner more: two owners
// with three lookups each hold four of the five, and a newcomer's lookup gets the fifth at once.
TEST_F(SessionPlaces, TheLaneKeepsRoomForAnOwnerMore)
{
    Limit(10, 0, kLongWaitMs, 50);
    for (const char *name : {"A1", "A2", "A3", "B1", "B2", "B3"})
        Arrive(QString(QLatin1Char(name[0])), QString::fromLatin1(name), true);
    EXPECT_EQ(HeldClientTextPlaces(), 4);
    EXPECT_EQ(WaitingForSessionDbPlaces(), 2);
    Limit(10, 0, 0, 50);
    Arrive(QStringLiteral("C"), QStringLiteral("C1"), true);
    ASSERT_TRUE(Settled(QStringLiteral("C1")));
    EXPECT_TRUE(Got(QStringLiteral("C1")));
    EXPECT_EQ(HeldClientTextPlaces(), 5);
}

// A place a session took for bounded work and keeps idle does not carry its next call's lookups
// past the lane: while the lane is full, the place may not enter it (the session lets go of it
// and waits in the lane's line), and a place in the lane leaves it when the session's next call
// is bounded work.
TEST_F(SessionPlaces, AnIdlePlaceEntersTheLaneOnlyWhileItHasRoom)
{
    Limit(4, 0, kLongWaitMs, 25);
    TSessionDbPlace lookups({});
    TSessionDbPlace idle({});
    ASSERT_TRUE(lookups.Take(QStringLiteral("A"), nullptr, true));
    ASSERT_TRUE(idle.Take(QStringLiteral("B"), nullptr));
    idle.CallEnded();
    EXPECT_FALSE(idle.Take(QStringLiteral("B"), nullptr, true));
    EXPECT_EQ(HeldClientTextPlaces(), 1);
    lookups.CallEnded();
    ASSERT_TRUE(lookups.Take(QStringLiteral("A"), nullptr));
    EXPECT_EQ(HeldClientTextPlaces(), 0);
    idle.CallEnded();
    EXPECT_TRUE(idle.Take(QStringLiteral("B"), nullptr, true));
    EXPECT_EQ(HeldClientTextPlaces(), 1);
    lookups.Release();
    idle.Release();
}

// The calls before a login belong to their address: one address holding what it may of the login
// reserve (and a common place past it) leaves another address a place at once.
TEST_F(SessionPlaces, TheCallsBeforeALoginOfOneAddressLeaveAnotherAPlace)
{
    Limit(4, 2);
    ArriveMany(kLoginHere, 3);
    EXPECT_EQ(HeldSessionDbPlaces(kLoginHere), 2);
    EXPECT_EQ(WaitingForSessionDbPlaces(), 1);
    Limit(4, 2, 0);
    Arrive(kLoginThere, QStringLiteral("there"));
    ASSERT_TRUE(Settled(QStringLiteral("there")));
    EXPECT_TRUE(Got(QStringLiteral("there")));
    EXPECT_EQ(HeldSessionDbPlaces(kLoginThere), 1);
}

// A session that logs out in its call (it chose another database) holds its place from then on
// for its address: the place its user no longer holds is handed to the user's call waiting for
// it at once, not left to a newcomer or to the waiter's time limit.
TEST_F(SessionPlaces, APlaceALogoutLeavesGoesToTheNextWaiter)
{
    Limit(3, 1);
    TSessionDbPlace session({});
    ASSERT_TRUE(session.Take(QStringLiteral("A"), nullptr));
    ArriveMany(QStringLiteral("A"), 1); // alone, A holds half the two common places: it waits
    ASSERT_EQ(WaitingForSessionDbPlaces(), 1);
    ASSERT_TRUE(session.Take(kLoginHere, nullptr)); // the logout, inside the session's call
    ASSERT_TRUE(Settled(QStringLiteral("A1")));
    EXPECT_TRUE(Got(QStringLiteral("A1")));
    EXPECT_EQ(WaitingForSessionDbPlaces(), 0);
    EXPECT_EQ(HeldSessionDbPlaces(QStringLiteral("A")), 1);
    session.Release();
}

// A call waiting in line whose request to an idle holder throws leaves the line on its way out:
// no waiter stays linked after its frame is gone, and the next call is served as ever.
TEST_F(SessionPlaces, AWaiterWhoseReleaseRequestThrowsLeavesTheLine)
{
    Limit(1, 0);
    TSessionDbPlace idle([] { throw std::runtime_error("the holder cannot be asked"); });
    ASSERT_TRUE(idle.Take(QStringLiteral("A"), nullptr));
    idle.CallEnded();
    TSessionDbPlace waiter({});
    EXPECT_THROW(waiter.Take(QStringLiteral("B"), nullptr), std::runtime_error);
    EXPECT_EQ(WaitingForSessionDbPlaces(), 0);
    idle.Release();
    EXPECT_TRUE(waiter.Take(QStringLiteral("B"), nullptr));
    waiter.Release();
}

} // namespace

// Sessions keep their places idle between calls and let go when asked. When the first one asked
// gives back a place the waiter may not take (the login reserve's), the next idle one is asked
// in its turn: the waiter gets a place at once, not after the sessions' idle timeout.
TEST_F(SessionPlaces, IdleHoldersAreAskedBackUntilTheWaiterMayTakeAPlace)
{
    struct TIdleSession
    {
        std::atomic<bool> asked{false};
        std::promise<void> letGo;
        TSessionDbPlace place{[this] {
            if (!asked.exchange(true))
                letGo.set_value();
        }};
        std::thread thread;
    };
    Limit(4, 1);
    TIdleSession sessions[2];
    for (int i = 0; i < 2; ++i) {
        TIdleSession &session = sessions[i];
        session.thread = std::thread([&session, owner = QStringLiteral("U%1").arg(i)] {
            if (session.place.Take(owner, nullptr)) {
                session.place.CallEnded();
                session.letGo.get_future().wait();
            }
            session.place.Release();
        });
        EXPECT_TRUE(WaitUntil([i] { return HeldSessionDbPlaces() == i + 1; }));
    }
    // One common place is left for the users; both idle sessions are past it.
    Limit(2, 1);
    m_calls.push_back(std::make_unique<TCall>(QStringLiteral("C"), QStringLiteral("C1"), m_log));
    m_calls.back()->Begin();
    EXPECT_TRUE(Settled(QStringLiteral("C1")));
    EXPECT_TRUE(Got(QStringLiteral("C1")));
    EXPECT_TRUE(sessions[0].asked.load());
    EXPECT_TRUE(sessions[1].asked.load());
    for (TIdleSession &session : sessions) {
        if (!session.asked.exchange(true))
            session.letGo.set_value();
        session.thread.join();
    }
}
