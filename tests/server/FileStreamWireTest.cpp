// Over the real wire, on both engines: files of several parts go into the archive and the file
// store and come back byte for byte, their streams spooled on the server as their parts arrive.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"
#include "server/archive/Doc_Documents.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-streams");
constexpr int kCanEditPerm = 1 << 4;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Bytes of every value, the size not a multiple of three (the Base64 ends in padding).
QByteArray Scan(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4099) & 0xff);
    return data;
}

class FileStreamWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.isValid());
        m_server = std::make_unique<TLiveServer>(
            GetParam(), QList<std::pair<QString, QString>>{{U("StorageParent"), m_parent.path()}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AddUser(U("editor"), kPassword, TLiveServer::AdminGroupId, kCanEditPerm);
        m_wire = m_server->Connect(U("editor"), kPassword);
        ASSERT_TRUE(QDir().mkpath(m_parent.path() + U("/archive")));
        m_wire->invoke("TMethodAdmin.DocSaveGeneralSetting", 2, U("Storage path"),
                       QString(m_parent.path() + U("/archive")));
    }
    void TearDown() override
    {
        if (m_wire)
            m_wire->close();
    }

    QTemporaryDir m_parent;
    std::unique_ptr<TLiveServer> m_server;
    std::unique_ptr<TRpcConnection> m_wire;
};

TEST_P(FileStreamWire, FilesOfManyPartsCrossWhole)
{
    const int admin = TLiveServer::AdminUserId;
    const int folder = m_wire->invoke<int>("TMethodAdmin.DocFolderAdd", 0, U("Scans"), QString(), admin);
    ASSERT_GT(folder, 0) << m_wire->invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    const QByteArray plan = Scan(5 * 1024 * 1024 + 1);
    const int doc = m_wire->invoke<int>("TMethodAdmin.DocDocAddNew", U("plan.pdf"), QString(), Money(0), folder,
                                        int(plan.size()), FileCrc32(plan), admin, plan, QJsonValue());
    ASSERT_GT(doc, 0) << m_wire->invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    int index = -1;
    EXPECT_EQ(
        m_wire->invoke<QByteArray>("TMethodAdmin.DocDocCopyOut", folder, doc, admin, U("c:\\plan.pdf"), rpcOut(index)),
        plan);

    const QByteArray clock = Scan(2 * 1024 * 1024 + 2);
    EXPECT_EQ(m_wire->invoke<QString>("TMethodAdmin.UpLoadFile", 0, U("big.dat"), clock, QJsonValue()), U("big.dat"));
    QFile stored(AppPaths().AppPath + U("Trans/big.dat"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
    EXPECT_EQ(stored.readAll(), clock);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileStreamWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
