// Next numbers, deletes and stored file names over the real wire while other sessions work at
// once, on both engines: Get_Next_ID beside sessions saving vouchers back to back is never
// refused; a next number that cannot be read is an error with its reason, never 0; a lease sent
// with key 0 gets a fresh number; DeleteRecord deletes a row another session changed meanwhile
// (or answers false with the count); two sessions claiming one upload, and a replaced file given up
// while another session names it, leave exactly one row naming the file and the file in place.

#include "server/Method_Admin.h"

#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "rpc/RpcConnection.h"
#include "server/files/File_Store.h"
#include "server/storage/Session_Places.h"
#include "support/AccountingTestSupport.h"
#include "support/WriterWaits.h"

#include <QMutex>
#include <QSet>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kVoucherCriteria = U(" Voucher_type=3");

int NextVoucherNumber(TWireAdmin &wire, const QString &criteria = kVoucherCriteria)
{
    return wire.connection().invoke<int>("TMethodAdmin.Get_Next_ID", LetterPairEncode(U("Vouchers")),
                                         LetterPairEncode(U("Voucher_id")), LetterPairEncode(criteria));
}

class NumbersWireTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        Seed(QStringList{U("INSERT INTO Tenants (Tenant_id) VALUES (1)")} + LeasePlacesSql() + TransferUsersSql({1}));
        m_server = std::make_unique<TAdminServer>();
    }

    void TearDown() override
    {
        m_server.reset();
        AccountingTest::TearDown();
    }

    std::unique_ptr<TWireAdmin> Wire()
    {
        return std::make_unique<TWireAdmin>(m_server->port(), m_db.params().databaseName);
    }

    std::unique_ptr<TAdminServer> m_server;
};

// Four sessions save receipts back to back, each numbered as the voucher dialogs number it
// (Get_Next_ID, then the save), while four others call Get_Next_ID on the same table, 1,000
// calls in all: no call is refused, every saved receipt has a number of its own, and the numbers
// a session reads never go back.
TEST_P(NumbersWireTest, NextNumbersBesideSessionsSavingVouchers)
{
    constexpr int kSavers = 4;
    constexpr int kReaders = 4;
    constexpr int kCalls = 1000;
    QMutex mutex;
    QStringList faults;
    QList<int> saved;
    std::atomic<int> calls{0};
    std::atomic<bool> reading{true};
    const auto fault = [&](const QString &text) {
        QMutexLocker lock(&mutex);
        faults.append(text);
    };
    std::vector<std::thread> sessions;
    for (int s = 0; s < kSavers; ++s) {
        sessions.emplace_back([&] {
            try {
                const std::unique_ptr<TWireAdmin> wire = Wire();
                while (reading) {
                    QVariantMap values = VoucherValues(3, 20240102, 0, 1, 0, 10);
                    values[U("Voucher_id")] = NextVoucherNumber(*wire);
                    QVariantMap row;
                    const QString error = wire->Insert(U("Vouchers"), values, &row);
                    if (!error.isEmpty()) {
                        fault(U("save: ") + error);
                        return;
                    }
                    QMutexLocker lock(&mutex);
                    saved.append(row.value(U("voucher_id")).toInt());
                }
            } catch (const std::exception &error) {
                fault(U("saver: ") + ErrorText(error));
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        sessions.emplace_back([&] {
            try {
                const std::unique_ptr<TWireAdmin> wire = Wire();
                int last = 0;
                while (calls.fetch_add(1) < kCalls) {
                    const int next = NextVoucherNumber(*wire);
                    if (next < 1 || next < last)
                        fault(U("Get_Next_ID answered %1 after %2").arg(next).arg(last));
                    last = next;
                }
            } catch (const std::exception &error) {
                fault(U("Get_Next_ID refused: ") + ErrorText(error));
            }
            reading = false;
        });
    }
    for (std::thread &session : sessions)
        session.join();
    EXPECT_EQ(faults.join(u'\n'), QString());
    EXPECT_EQ(QSet<int>(saved.cbegin(), saved.cend()).size(), saved.size()) << "a number was saved twice";
    EXPECT_GT(saved.size(), 0);
    EXPECT_EQ(Scalar(U("SELECT COUNT(DISTINCT Voucher_id) FROM Vouchers WHERE Voucher_type = 3")).toInt(),
              saved.size());
    EXPECT_EQ(Faults(), QString());
    std::printf("%d numbers read, %lld receipts saved\n", kCalls, qlonglong(saved.size()));
}

// A next number that cannot be read is the call's error, with its reason, and the session's
// ErrorMessage; never an answer of 0 the client would save.
TEST_P(NumbersWireTest, ANextNumberNotReadIsAnErrorWithItsReason)
{
    QStringList vouchers;
    for (int id = 1; id <= 40; ++id)
        vouchers.append(U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits) VALUES (%1, %2, "
                          "20240101, 5)")
                            .arg(id <= 2 ? id : id - 2)
                            .arg(id <= 2 ? 3 : 5));
    Seed(vouchers);
    const std::unique_ptr<TWireAdmin> wire = Wire();
    ASSERT_EQ(NextVoucherNumber(*wire), 3);
    const int savedLimit = ClientStatementLimitMs();
    const TSessionDbLimits savedPlaces = SessionDbLimits();
    std::unique_ptr<TSessionDbPlace> other;
    struct Case
    {
        const char *name;
        QString criteria;
        std::function<void()> before;
        QString reason;
    };
    // Six copies of the table of 40 rows joined: far longer than the limit.
    const QString slow = kVoucherCriteria
        + U(" AND (SELECT COUNT(*) FROM Vouchers a, Vouchers b, Vouchers c, Vouchers d, Vouchers e, Vouchers f) > 0");
    const Case cases[] = {
        {"the time limit", slow, [] { SetClientStatementLimitMs(200); }, U("was stopped")},
        // abs() of the smallest integer fails on both engines, at every row.
        {"a failed read", kVoucherCriteria + U(" AND abs(Voucher_id - Voucher_id - 9223372036854775807 - 1) > 0"),
         [] {}, QString()},
        // The only common place is another user's, and no call waits for one.
        {"no place", kVoucherCriteria,
         [&] {
             SetSessionDbLimits({2, 1, 60000});
             other = std::make_unique<TSessionDbPlace>(std::function<void()>());
             ASSERT_TRUE(other->Take(U("another user"), nullptr));
             SetSessionDbLimits({2, 1, 0});
         },
         U("database connections for sessions (2) are in use")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        QString raised;
        try {
            const int next = NextVoucherNumber(*wire, c.criteria);
            ADD_FAILURE() << "answered " << next;
        } catch (const Exception &error) {
            raised = error.message();
        }
        EXPECT_FALSE(raised.trimmed().isEmpty());
        EXPECT_TRUE(raised.contains(c.reason)) << raised.toStdString();
        EXPECT_EQ(wire->connection().invoke<QString>("TMethodAdmin.ErrorMessage"), raised);
        SetClientStatementLimitMs(savedLimit);
    }
    if (other)
        other->Release();
    SetSessionDbLimits(savedPlaces);
    EXPECT_EQ(NextVoucherNumber(*wire), 3) << "with its place again the session reads the number";
}

// A lease sent with the key 0 (a next number that was never read) is saved under a fresh number,
// as one whose key is taken: never as lease 0, which the screens read as no lease.
TEST_P(NumbersWireTest, ALeaseSentWithKeyZeroGetsAFreshNumber)
{
    Seed({U("INSERT INTO Lease (Lease_ID, Tenant_id, Trans_Date, Estate_id, Unit_id, Date_in, Date_Out) "
            "VALUES (7, 1, 20230101, 1, 1, 20230101, 20231231)")});
    const std::unique_ptr<TWireAdmin> wire = Wire();
    QVariantMap row;
    ASSERT_EQ(wire->Insert(U("Lease"), LeaseValues(0, 1, 2), &row), QString());
    EXPECT_EQ(row.value(U("lease_id")).toInt(), 8);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Lease WHERE Lease_ID = 0")).toInt(), 0);
    EXPECT_EQ(Scalar(U("SELECT Unit_id FROM Lease WHERE Lease_ID = 8")).toInt(), 2);
}

// A row of those DeleteRecord deletes is changed by another session between the pick and the
// delete (the other session holds it, and commits once the delete waits for it), still meeting the
// criteria: it is deleted with the others, or the answer is false with the count; never true with
// the row left.
TEST_P(NumbersWireTest, DeleteRecordDeletesARowChangedMeanwhile)
{
    QStringList owners;
    for (int owner = 1; owner <= 5; ++owner)
        owners.append(U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (%1, 'old')").arg(owner));
    Seed(owners);
    std::unique_ptr<TDbConnection> other = m_db.connect();
    std::unique_ptr<TDbTransaction> change;
    std::atomic<bool> changing{false};
    bool deleted = false;
    QString error;
    std::atomic<bool> loggedIn{false};
    // The session is made and used on a thread of its own (a connection stays on its thread).
    std::thread deleter([&] {
        const std::unique_ptr<TWireAdmin> wire = Wire();
        loggedIn = true;
        loggedIn.notify_all();
        changing.wait(false);
        deleted = wire->connection().invoke<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(U("Owners")),
                                                  EncodeFreeText(U("Owner_Id <= 5")));
        error = wire->connection().invoke<QString>("TMethodAdmin.ErrorMessage");
    });
    loggedIn.wait(false);
    change = std::make_unique<TDbTransaction>(*other);
    other->exec(U("UPDATE Owners SET Name_e = 'changed' WHERE Owner_Id = 3"));
    changing = true;
    changing.notify_all();
    EXPECT_TRUE(WaitUntilAWriterWaits(m_db.params()));
    change->commit();
    deleter.join();
    change.reset();
    const int left = Scalar(U("SELECT COUNT(*) FROM Owners")).toInt();
    if (deleted) {
        EXPECT_EQ(left, 0) << "answered true with rows left";
    } else {
        EXPECT_TRUE(error.contains(U(" 1 "))) << error.toStdString();
        EXPECT_EQ(left, 5);
    }
}

// Rows 1 to count of the table, keyed by the column, added in one statement on either engine.
QString RowsSql(const char *table, const char *key, int count)
{
    return U("INSERT INTO %1 (%2, Name_e) WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n "
             "WHERE g < %3) SELECT g, 'old' FROM n")
        .arg(QLatin1String(table), QLatin1String(key))
        .arg(count);
}

QString OwnersSql(int count)
{
    return RowsSql("Owners", "Owner_Id", count);
}

// Areas 1 to count, each its own top area.
QString AreasSql(int count)
{
    return RowsSql("Areas", "Area_id", count);
}

// DeleteRecord as the client calls it over the wire: whether it deleted, and its error text.
std::pair<bool, QString> DeleteFrom(TWireAdmin &wire, const QString &table, const QString &criteria)
{
    const bool deleted = wire.connection().invoke<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(table),
                                                        EncodeFreeText(criteria));
    return {deleted, wire.connection().invoke<QString>("TMethodAdmin.ErrorMessage")};
}

std::pair<bool, QString> DeleteOwners(TWireAdmin &wire, const QString &criteria)
{
    return DeleteFrom(wire, U("Owners"), criteria);
}

// Another session writes one of the rows DeleteRecord picked before it deletes them (the test
// writes while the delete waits at its point between the pick and the delete), in the first
// round only or in every round: a row written once is picked again and the delete gets
// through, deleting every row; a row written in every round until the time limit leaves every
// row in place and the answer names the reason, not the time limit. Areas, whose rows name
// their own table's rows, are picked on the server engine as the client role sees them and
// deleted by the server's login (the other master tables go in one statement, which waits for
// a row written meanwhile: DeleteRecordBesideAWriterChangingARowOverAndOver). The file engine
// picks the rows inside its write transaction, where no other session writes: it deletes at
// once.
TEST_P(NumbersWireTest, DeleteRecordBesideASessionWritingItsRows)
{
    struct TCase
    {
        const char *name;
        bool everyRound;
    };
    const TCase cases[] = {{"written in the first round", false}, {"written in every round", true}};
    // The delete's point and the writer take turns: the point waits until the test has written.
    static std::mutex mutex;
    static std::condition_variable turn;
    static int picks = 0;
    static int written = 0;
    SetCrashPointHookForTests([](const char *point) {
        if (std::string_view(point) != "delete-record-picked")
            return;
        std::unique_lock lock(mutex);
        const int pick = ++picks;
        turn.notify_all();
        turn.wait(lock, [&] { return written >= pick; });
    });
    const int previousLimit = ClientStatementLimitMs();
    SetClientStatementLimitMs(1000);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            picks = 0;
            written = 0;
        }
        Seed({U("DELETE FROM Areas"), AreasSql(50)});
        std::unique_ptr<TDbConnection> other = m_db.connect();
        std::atomic<bool> finished{false};
        bool deleted = false;
        QString error;
        std::thread deleter([&] {
            const std::unique_ptr<TWireAdmin> wire = Wire();
            deleted = wire->connection().invoke<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(U("Areas")),
                                                      EncodeFreeText(U("Area_id <= 50")));
            error = wire->connection().invoke<QString>("TMethodAdmin.ErrorMessage");
            std::lock_guard lock(mutex);
            finished = true;
            turn.notify_all();
        });
        for (;;) {
            std::unique_lock lock(mutex);
            turn.wait(lock, [&] { return finished || picks > written; });
            if (finished)
                break;
            if (c.everyRound || picks == 1) {
                TDbTransaction change(*other);
                other->exec(U("UPDATE Areas SET Name_e = ? WHERE Area_id = 7"), {U("round %1").arg(picks)});
                change.commit();
            }
            written = picks;
            turn.notify_all();
        }
        deleter.join();
        const int left = Scalar(U("SELECT COUNT(*) FROM Areas")).toInt();
        if (GetParam() == DbEngine::Sqlite || !c.everyRound) {
            EXPECT_TRUE(deleted) << error.toStdString();
            EXPECT_EQ(left, 0);
        } else {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(error, SvrText(TSvrText::NoRecordWasDeletedAnotherSession, 1, 1));
            EXPECT_EQ(left, 50);
        }
        if (GetParam() == DbEngine::Postgres) {
            EXPECT_GE(picks, c.everyRound ? 3 : 2);
        }
    }
    SetCrashPointHookForTests(nullptr);
    SetClientStatementLimitMs(previousLimit);
}

// One session deletes from two tables in turn, rows at the same places in each (both filled in
// key order), a refused delete among them: each delete takes exactly the rows its own condition
// picks, never rows at the places an earlier delete of the session held, of the other table or
// of its own.
TEST_P(NumbersWireTest, DeleteRecordsOfOneSessionTakeOnlyTheirOwnRows)
{
    // Estate e names owner 11 + (e - 1) % 10: owners 1 to 10 are free, 11 to 20 in use.
    Seed({U("DELETE FROM Estates"), U("DELETE FROM Owners"), OwnersSql(20),
          U("INSERT INTO Estates (Estate_id, Owner_id) WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL "
            "SELECT g + 1 FROM n WHERE g < 20) SELECT g, 11 + (g - 1) % 10 FROM n")});
    const struct
    {
        const char *table;
        const char *criteria;
        bool deleted;
        const char *ownersLeft;
        const char *estatesLeft;
    } steps[] = {
        {"Owners", "Owner_Id <= 10", true, "11-20", "1-20"},
        {"Estates", "Estate_id = 20", true, "11-20", "1-19"},
        {"Owners", "Owner_Id = 11", false, "11-20", "1-19"},
        {"Estates", "Estate_id = 19", true, "11-20", "1-18"},
        {"Owners", "Owner_Id = 20 AND Owner_Id NOT IN (SELECT Owner_id FROM Estates)", true, "11-20", "1-18"},
    };
    // The keys left as "first-last" when they run without a gap.
    const auto keysLeft = [this](const QString &table, const QString &key) {
        return Scalar(U("SELECT CAST(MIN(%2) AS VARCHAR(10)) || '-' || CAST(MAX(%2) AS VARCHAR(10)) || ':' || "
                        "CAST(COUNT(*) AS VARCHAR(10)) FROM %1")
                          .arg(table, key))
            .toString();
    };
    const std::unique_ptr<TWireAdmin> wire = Wire();
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.table) + " where " + step.criteria);
        const auto [deleted, error] = DeleteFrom(*wire, U(step.table), U(step.criteria));
        EXPECT_EQ(deleted, step.deleted) << error.toStdString();
        if (!step.deleted) {
            EXPECT_EQ(error, SvrText(TSvrText::YouCanNotDeleteThisRecord));
        }
        const auto span = [](const char *range) {
            const QStringList ends = U(range).split(u'-');
            return U("%1:%2").arg(range).arg(ends[1].toInt() - ends[0].toInt() + 1);
        };
        EXPECT_EQ(keysLeft(U("Owners"), U("Owner_Id")), span(step.ownersLeft));
        EXPECT_EQ(keysLeft(U("Estates"), U("Estate_id")), span(step.estatesLeft));
    }
}

// One owner among 3,000 that an estate names, wherever it lies among the rows picked, refuses the
// whole delete with the refusal of a row in use, and no row goes; once the estate is gone, all go.
TEST_P(NumbersWireTest, DeleteRecordOfManyRowsWithOneInUseDeletesNone)
{
    constexpr int kOwners = 3000;
    const struct
    {
        const char *name;
        int owner;
    } cases[] = {{"the first", 1}, {"one in the middle", 1501}, {"the last", kOwners}};
    const std::unique_ptr<TWireAdmin> wire = Wire();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Seed({U("DELETE FROM Estates"), U("DELETE FROM Owners"), OwnersSql(kOwners),
              U("INSERT INTO Estates (Estate_id, Owner_id) VALUES (1, %1)").arg(c.owner)});
        const auto [deleted, error] = DeleteOwners(*wire, U("Owner_Id > 0"));
        EXPECT_FALSE(deleted);
        EXPECT_EQ(error, SvrText(TSvrText::YouCanNotDeleteThisRecord));
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), kOwners);
    }
    Seed({U("DELETE FROM Estates")});
    const auto [deleted, error] = DeleteOwners(*wire, U("Owner_Id > 0"));
    EXPECT_TRUE(deleted) << error.toStdString();
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 0);
}

// An area names its parent area: the rows a delete picks are checked against the table's own
// rows as they were before the delete, so an area goes only when no area names it, whether or not
// the area that names it is deleted with it.
TEST_P(NumbersWireTest, DeleteRecordOfAreasNamedByTheirOwnChildAreas)
{
    // Area 902 is a child of 901, and 903 a child of 902.
    const struct
    {
        const char *criteria;
        bool deleted;
        int areasLeft;
    } cases[] = {
        {"Area_id >= 902", false, 3}, {"Area_id = 902", false, 3}, {"Area_id = 903", true, 2},
        {"Area_id >= 901", false, 2}, {"Area_id >= 902", true, 1},
    };
    Seed({U("INSERT INTO Areas (Area_id, Parent_id) VALUES (901, 0), (902, 901), (903, 902)")});
    const std::unique_ptr<TWireAdmin> wire = Wire();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.criteria);
        const auto [deleted, error] = DeleteFrom(*wire, U("Areas"), U(c.criteria));
        EXPECT_EQ(deleted, c.deleted) << error.toStdString();
        if (!c.deleted) {
            EXPECT_EQ(error, SvrText(TSvrText::YouCanNotDeleteThisRecord));
        }
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Areas WHERE Area_id >= 901")).toInt(), c.areasLeft);
    }
}

// The tables whose delete takes each way on the server engine: owners in one statement where
// the client's text runs, areas (whose rows name their own table's rows) picked as the client role
// sees them and deleted by the server's login. Each has rows 1 to count.
struct TDeleteWay
{
    const char *name;
    const char *table;
    const char *key;
    bool oneStatement;
};
const TDeleteWay kDeleteWays[] = {{"one statement", "Owners", "Owner_Id", true},
                                  {"picked, then deleted", "Areas", "Area_id", false}};

// A session changes one row of those DeleteRecord deletes over and over, each change committed
// at once, while the delete runs. Its first change is held until the delete waits for the row, so
// that the row changes under the delete at least once; later changes race the delete freely. The
// delete ends with one of its documented answers, never the time limit's: one statement deletes
// the row as the writer left it, and with it every row (so does the file engine, whose delete
// waits for the writer's file); a delete that picked the rows first deletes every row, or none
// with the count of rows changed meanwhile.
TEST_P(NumbersWireTest, DeleteRecordBesideAWriterChangingARowOverAndOver)
{
    const int previousLimit = ClientStatementLimitMs();
    SetClientStatementLimitMs(1000);
    for (const TDeleteWay &way : kDeleteWays) {
        SCOPED_TRACE(way.name);
        const QString table = QLatin1String(way.table);
        const QString key = QLatin1String(way.key);
        Seed({U("DELETE FROM ") + table, RowsSql(way.table, way.key, 50)});
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool release = false;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            std::unique_ptr<TDbConnection> other = m_db.connect();
            const QString change = QStringLiteral("UPDATE %1 SET Name_e = ? WHERE %2 = 7").arg(table, key);
            {
                TDbTransaction first(*other);
                other->exec(change, {U("round 0")});
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
                lock.unlock();
                first.commit();
            }
            for (int round = 1; !stop; ++round) {
                TDbTransaction next(*other);
                other->exec(change, {U("round %1").arg(round)});
                next.commit();
            }
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        std::pair<bool, QString> answer;
        std::thread deleter([&] {
            const std::unique_ptr<TWireAdmin> wire = Wire();
            answer = DeleteFrom(*wire, table, key + U(" <= 50"));
        });
        EXPECT_TRUE(WaitUntilAWriterWaits(m_db.params()));
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        deleter.join();
        stop = true;
        writer.join();
        const int left = Scalar(U("SELECT COUNT(*) FROM ") + table).toInt();
        if (way.oneStatement || GetParam() == DbEngine::Sqlite || answer.first) {
            EXPECT_TRUE(answer.first) << answer.second.toStdString();
            EXPECT_EQ(left, 0);
        } else {
            EXPECT_EQ(answer.second, SvrText(TSvrText::NoRecordWasDeletedAnotherSession, 1, 1));
            EXPECT_EQ(left, 50);
        }
    }
    SetClientStatementLimitMs(previousLimit);
}

// A row DeleteRecord deletes is held by another session's open write until after the delete
// answers: the delete waits for it no longer than the time limit, whichever way it deletes, and
// answers the limit's text with every row in place. The file engine's delete picks its rows
// inside its own write transaction, which waits for the file's writer instead.
TEST_P(NumbersWireTest, DeleteRecordWaitsForARowHeldElsewhereOnlyUntilTheLimit)
{
    if (GetParam() == DbEngine::Sqlite)
        GTEST_SKIP() << "the file engine holds the whole file for a writer, not rows";
    const int previousLimit = ClientStatementLimitMs();
    SetClientStatementLimitMs(1000);
    for (const TDeleteWay &way : kDeleteWays) {
        SCOPED_TRACE(way.name);
        const QString table = QLatin1String(way.table);
        const QString key = QLatin1String(way.key);
        Seed({U("DELETE FROM ") + table, RowsSql(way.table, way.key, 20)});
        std::unique_ptr<TDbConnection> other = m_db.connect();
        auto hold = std::make_unique<TDbTransaction>(*other);
        other->exec(QStringLiteral("UPDATE %1 SET Name_e = 'held' WHERE %2 = 7").arg(table, key));
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::pair<bool, QString> answer;
        std::thread deleter([&] {
            const std::unique_ptr<TWireAdmin> wire = Wire();
            const auto result = DeleteFrom(*wire, table, key + U(" <= 20"));
            std::lock_guard lock(mutex);
            answer = result;
            done = true;
            answered.notify_all();
        });
        EXPECT_TRUE(WaitUntilAWriterWaits(m_db.params()));
        {
            // Held until the delete answers; the bound only keeps a delete that never answers
            // from holding the run.
            std::unique_lock lock(mutex);
            EXPECT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
                << "the delete waited for the row past its limit";
        }
        hold.reset();
        deleter.join();
        EXPECT_FALSE(answer.first);
        EXPECT_EQ(answer.second, ClientStatementTimeText(1000));
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM ") + table).toInt(), 20);
    }
    SetClientStatementLimitMs(previousLimit);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, NumbersWireTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
