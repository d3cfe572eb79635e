// Over the real wire, on both engines: the unused rpc.putPart parts of all sessions together stay
// within the server's totals, shared by user. Sessions of one user parking text stop at the
// user's share of the memory total while another user logs in and saves a voucher; four users
// parking all they may leave the administrator's parts room; spooled streams stop at the disk total and at the
// free-space floor; and under an open-file limit of 1,024 a session sending thousands of values
// is refused before the descriptors new connections need, while another client logs in and reads.

#include "core/Common_Types.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcSpool.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QStorageInfo>
#include <QDir>

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-part-totals");
constexpr qint64 kMemoryTotal = 8 * 1024 * 1024; // characters
constexpr qint64 kDiskTotal = 3 * 1024 * 1024; // bytes
constexpr int kAllFlags = 63;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The resident memory of the process (the server runs in it), freed heap given back first.
qint64 ResidentBytes()
{
    ::malloc_trim(0);
    QFile statm(U("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// rpc.putPart's answer: empty when taken, else the error's text.
QString PutPart(TRpcConnection &connection, qint64 number, const QString &part)
{
    try {
        connection.call(rpc::PutPartMethod, QJsonArray{number, part});
        return QString();
    } catch (const ERpcError &error) {
        return error.message();
    }
}

class PartTotalsWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(
            GetParam(),
            QList<std::pair<QString, QString>>{{U("MaxPartsInMemory"), QString::number(kMemoryTotal)},
                                               {U("MaxSpooledBytes"), QString::number(kDiskTotal)},
                                               {U("SpoolFreeDiskFloor"), U("0")},
                                               // the share rule alone, no percentage
                                               {U("PartsUserShare"), U("100")}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        // parker: logged in, with no right at all; clerk: every right.
        m_server->AddUser(U("parker"), kPassword, TLiveServer::AdminGroupId, 0,
                          {vhtest::ScreenRight(U("Voucher_Collect"), false, false, false, false)});
        m_server->AddUser(U("clerk"), kPassword, TLiveServer::AdminGroupId, kAllFlags);
        for (const char *user : {"parker2", "parker3", "parker4"})
            m_server->AddUser(U(user), kPassword, TLiveServer::AdminGroupId, 0,
                              {vhtest::ScreenRight(U("Voucher_Collect"), false, false, false, false)});
    }

    rpc::TRpcPartBudget &budget() const { return m_server->Dispatcher().partBudget(); }

    // A cash receipt saved by the clerk through a provider, as the voucher dialog saves it:
    // empty, or the refusal.
    QString saveVoucher() const
    {
        auto clerk = m_server->Connect(U("clerk"), kPassword);
        clerk->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                            EncodeFreeText(U("Select * From Vouchers Where 1 = 0")), QString());
        TRemoteProvider remote(*clerk, U("TMethodAdmin"));
        TClientDataSet data;
        data.SetProvider(&remote);
        data.SetProviderName(U("GeneralTable"));
        data.Open();
        data.Append();
        const std::pair<const char *, QVariant> values[] = {
            {"Voucher_id", 0},     {"Voucher_type", 3}, {"Voucher_date", 20260110},
            {"Voucher_time", 900}, {"Pay_method", 0},   {"User_id", 1},
            {"Debits", 0},         {"Credits", 100}};
        for (const auto &[field, value] : values)
            data.FieldByName(QLatin1String(field))->SetValue(value);
        data.Post();
        const bool saved = data.ApplyUpdates(0) == 0;
        const QString error = saved ? QString() : clerk->invoke<QString>("TMethodAdmin.ErrorMessage");
        clerk->close();
        return saved ? QString() : (error.isEmpty() ? U("refused") : error);
    }

    std::unique_ptr<TLiveServer> m_server;
};

// Six sessions of one user each park text that is not Base64 (each within its own bound of
// 167,772,160 characters); together they stop at the user's share, half the total while no other
// user holds some, the server's memory grows by no more than the total's bytes and a margin, and
// another user saves a voucher meanwhile.
TEST_P(PartTotalsWire, SessionsParkingTextStopAtTheUsersShareOfTheMemoryTotal)
{
    EXPECT_EQ(budget().totals().InMemory, kMemoryTotal) << "read from the settings file";
    const QString part = u'!' + QString(rpc::PartSize - 1, u'x');
    std::vector<std::unique_ptr<TRpcConnection>> sessions;
    for (int i = 0; i < 6; ++i) {
        sessions.push_back(m_server->Connect(U("parker"), kPassword));
        // A part of a negative number is refused and kept nowhere, but its message fills the
        // connection's buffers as a part's does: they are not what is measured.
        EXPECT_TRUE(PutPart(*sessions.back(), -1, part).contains(U("is negative")));
    }
    const qint64 before = ResidentBytes();
    QStringList refusals;
    qint64 peak = 0; // the most the budget held (a refused session's parts are dropped)
    for (auto &session : sessions) {
        for (int i = 0; i < 6; ++i) {
            const QString error = PutPart(*session, 1, part);
            if (!error.isEmpty()) {
                refusals.append(error);
                break;
            }
            peak = std::max(peak, budget().inMemory());
        }
    }
    const qint64 growth = ResidentBytes() - before;
    ASSERT_FALSE(refusals.isEmpty());
    for (const QString &refusal : std::as_const(refusals))
        EXPECT_TRUE(refusal.contains(U("the user's sessions kept in memory would pass the user's share of 4194304 "
                                       "characters (of 8388608, shared by 1 user(s) and room for one more)")))
            << refusal.toStdString();
    EXPECT_EQ(peak, kMemoryTotal / 2) << "the share is reached, not a bound of its own";
    if (!vhtest::kSanitizerHoldsFreedMemory) {
        EXPECT_LT(growth, 2 * kMemoryTotal + 32 * 1024 * 1024) << "grew by " << growth << " bytes";
    }
    const QString saved = saveVoucher();
    EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
    EXPECT_EQ(m_server->QueryRows(U("SELECT Voucher_type FROM Vouchers")), QStringList{U("3")});
    for (auto &session : sessions)
        session->close();
}

// Four users with no right park text, each as much as it may (at most a quarter of the total, each
// share shrinking as more users hold some, and all together leaving one more user room): the
// administrator's long text parameter is then taken, and so is his voucher. With the quarter alone,
// the four held the whole total and his parts were refused.
TEST_P(PartTotalsWire, FourUsersParkingPartsLeaveTheAdministratorsPartsAccepted)
{
    constexpr qint64 kTotal = 32 * 1024 * 1024; // characters
    rpc::TRpcPartTotals totals = budget().totals();
    totals.InMemory = kTotal;
    totals.OwnerSharePercent = 25;
    budget().setTotals(totals);
    const QString part = u'!' + QString(rpc::PartSize - 1, u'x');
    // A part to a session each: a refused part drops only its own session's parts.
    std::vector<std::unique_ptr<TRpcConnection>> parked;
    QStringList refusals;
    for (const char *user : {"parker", "parker2", "parker3", "parker4"}) {
        for (int i = 0; i < 16; ++i) {
            auto session = m_server->Connect(U(user), kPassword);
            const QString error = PutPart(*session, 1, part);
            if (!error.isEmpty()) {
                refusals.append(error);
                session->close();
                break;
            }
            parked.push_back(std::move(session));
        }
    }
    ASSERT_EQ(refusals.size(), 4) << "each user stops at its share";
    EXPECT_GT(budget().inMemory(), kTotal * 3 / 4) << "they hold most of the total";

    const QString longText = QString(rpc::PartSize + 12345, u'!'); // sent in two parts
    auto clerk = m_server->Connect(U("clerk"), kPassword);
    EXPECT_NO_THROW(clerk->invoke<bool>("TUserSecurity.IsUserNameValid", 0, longText));
    clerk->close();
    const QString saved = saveVoucher();
    EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
    for (auto &session : parked)
        session->close();
}

// Two idle sessions of one user park text that is not Base64, as much as each may: with a share
// of half the memory total the second is refused, with a text naming the share, and another
// user's long text parameter is then taken (the two sessions would have held the whole total).
TEST_P(PartTotalsWire, OneUsersPartsLeaveAnotherUsersLongTextAccepted)
{
    EXPECT_EQ(budget().totals().OwnerSharePercent, 100) << "read from the settings file";
    rpc::TRpcPartTotals totals = budget().totals();
    totals.OwnerSharePercent = 50;
    budget().setTotals(totals);
    const QString part = u'!' + QString(rpc::PartSize - 1, u'x');
    const qint64 partsInHalf = kMemoryTotal / 2 / part.size();
    std::vector<std::unique_ptr<TRpcConnection>> parked;
    QStringList refusals;
    for (int s = 0; s < 2; ++s) {
        parked.push_back(m_server->Connect(U("parker"), kPassword));
        for (qint64 i = 0; i < partsInHalf; ++i) {
            const QString error = PutPart(*parked.back(), 1, part);
            if (!error.isEmpty()) {
                refusals.append(error);
                break;
            }
        }
    }
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.at(0).contains(U("the user's sessions kept in memory would pass the user's share of 4194304 "
                                          "characters (50% of 8388608)")))
        << refusals.at(0).toStdString();
    EXPECT_EQ(budget().inMemory(), partsInHalf * part.size()) << "the first session's parts stay";

    // Beside the user holding half, another may have what leaves a third of the total free.
    const QString longText = QString(rpc::PartSize + 12345, u'!');
    auto clerk = m_server->Connect(U("clerk"), kPassword);
    EXPECT_NO_THROW(clerk->invoke<bool>("TUserSecurity.IsUserNameValid", 0, longText));
    clerk->close();
    for (auto &session : parked)
        session->close();
}

// Streams are spooled until the user's share of the disk total, or until the disk's free space would fall below the
// floor; either refusal names its limit and drops the session's unused parts, which gives their
// bytes back.
TEST_P(PartTotalsWire, SpoolingStopsAtTheDiskTotalAndTheFreeSpaceFloor)
{
    EXPECT_EQ(budget().totals().OnDisk, kDiskTotal) << "read from the settings file";
    const QString stream = QString(rpc::PartSize, u'A'); // 786,432 bytes a part
    const qint64 floorAboveTheDisk = QStorageInfo(QDir::tempPath()).bytesAvailable() + (qint64(1) << 40);
    const struct
    {
        const char *what;
        qint64 floor;
        const char *refusal;
    } cases[] = {
        {"the user's share of the disk total", 0,
         "the user's sessions spooled to disk would pass the user's share of 1572864 bytes"},
        {"the free-space floor", floorAboveTheDisk, "would leave less than"},
    };
    auto parker = m_server->Connect(U("parker"), kPassword);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::TRpcPartTotals totals = budget().totals();
        totals.FreeDiskFloor = c.floor;
        budget().setTotals(totals);
        QString error;
        int parts = 0;
        while (error.isEmpty() && parts < 10)
            error = PutPart(*parker, 7, stream), ++parts;
        EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
        EXPECT_TRUE(error.contains(U("unused parts were all dropped"))) << error.toStdString();
        EXPECT_EQ(budget().onDisk(), 0) << "the dropped parts give their bytes back";
        // The parts of another value are taken again.
        budget().setTotals(
            rpc::TRpcPartTotals{kMemoryTotal, kDiskTotal, 0, totals.DescriptorReserve, totals.OwnerSharePercent});
        EXPECT_EQ(PutPart(*parker, 8, stream), QString());
    }
    parker->close();
}

// Under an open-file limit of 1,024, a session sends 3,000 values: short ones stay in memory and
// take no descriptor, and spooled ones are refused while the descriptors new connections need are
// still free. Holding all it may, the session leaves room for another client to log in and read.
TEST_P(PartTotalsWire, ManyValuesLeaveTheDescriptorReserve)
{
    if (vhtest::kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizer's own descriptors";
    budget().setTotals(rpc::TRpcPartTotals{kMemoryTotal, 0, 0, budget().totals().DescriptorReserve,
                                           budget().totals().OwnerSharePercent});
    vhtest::OpenFileLimitScope limit(1024);
    auto parker = m_server->Connect(U("parker"), kPassword);
    const int open = vhtest::OpenDescriptorCount();
    for (int n = 0; n < 3000; ++n)
        ASSERT_EQ(PutPart(*parker, n, U("QUJD")), QString()) << n;
    EXPECT_LE(vhtest::OpenDescriptorCount(), open + 2) << "short values take no descriptor";

    const QString spooled = QString(rpc::SpoolThreshold, u'A');
    const auto sendUntilRefused = [&](int first, int count) {
        for (int n = first; n < first + count; ++n) {
            const QString error = PutPart(*parker, n, spooled);
            if (!error.isEmpty())
                return std::make_pair(n - first, error);
        }
        return std::make_pair(count, QString());
    };
    const auto [held, refusal] = sendUntilRefused(10000, 3000);
    ASSERT_LT(held, 3000) << "never refused";
    EXPECT_TRUE(refusal.contains(U("short of open files"))) << refusal.toStdString();
    EXPECT_GT(held, 300);
    // Again, holding all but the last: another client logs in and reads.
    ASSERT_EQ(sendUntilRefused(20000, held - 1).first, held - 1);
    auto reader = m_server->Connect(U("clerk"), kPassword);
    EXPECT_EQ(reader->invoke<QString>("TMethodAdmin.DLookup", LetterPairEncode(U("Vouchers")),
                                      LetterPairEncode(U("Count(*)")), EncodeFreeText(U("1 = 1"))),
              U("0"));
    reader->close();
    parker->close();
}

INSTANTIATE_TEST_SUITE_P(Engines, PartTotalsWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
