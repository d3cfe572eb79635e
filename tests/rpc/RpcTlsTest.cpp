// TLS on both transports, with a throwaway certificate made for the test.

#include "rpc/RemoteProvider.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rpctest;

namespace {

class RpcTlsTest : public ::testing::TestWithParam<Transport>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                       s_dir->filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       s_dir->filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        s_made = openssl.waitForFinished(30000) && openssl.exitCode() == 0;
        // A key of no certificate of the suite.
        QProcess otherKey;
        otherKey.start(QStringLiteral("openssl"),
                       {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                        QStringLiteral("-out"), s_dir->filePath(QStringLiteral("other-key.pem"))});
        s_made = s_made && otherKey.waitForFinished(30000) && otherKey.exitCode() == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_made) << "openssl could not make the test certificate"; }

    static TRpcServerSettings TlsSettings()
    {
        TRpcServerSettings settings = TestSettings();
        const TRpcTlsSettings tls{true, s_dir->filePath(QStringLiteral("cert.pem")),
                                  s_dir->filePath(QStringLiteral("key.pem"))};
        settings.tcpTls = tls;
        settings.httpTls = tls;
        return settings;
    }

    static QTemporaryDir *s_dir;
    static bool s_made;
};

QTemporaryDir *RpcTlsTest::s_dir = nullptr;
bool RpcTlsTest::s_made = false;

INSTANTIATE_TEST_SUITE_P(Transports, RpcTlsTest, ::testing::Values(Transport::Tcp, Transport::Http), TransportName);

TEST_P(RpcTlsTest, CallsTravelEncrypted)
{
    TTestServer server(TlsSettings());
    TRpcConnectionParams params = server.params(GetParam());
    params.tls = true;
    params.caCertificateFile = s_dir->filePath(QStringLiteral("cert.pem"));
    TRpcConnection connection(params);
    connection.open();
    EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("سري")),
              QStringLiteral("سري"));
    // A packet of megabytes, written to the encrypted socket in pieces.
    const QList<QVariantList> rows = FillLarge(server.Fake);
    TRemoteProvider remote(connection, QStringLiteral("TTestData"));
    EXPECT_EQ(remote.GetRecords(QStringLiteral("Large")).Rows, rows);
}

TEST_P(RpcTlsTest, UntrustedOrPlainClientsCannotConnect)
{
    TTestServer server(TlsSettings());
    TRpcConnectionParams untrusted = server.params(GetParam());
    untrusted.tls = true; // the system's CAs do not know the test certificate
    TRpcConnectionParams plain = server.params(GetParam());
    plain.connectTimeoutMs = 2000;
    plain.callTimeoutMs = 2000;
    for (const TRpcConnectionParams &params : {untrusted, plain}) {
        SCOPED_TRACE(params.tls ? "untrusted certificate" : "plain client");
        TRpcConnection connection(params);
        EXPECT_THROW(connection.open(), ERpcConnectionError);
        EXPECT_FALSE(connection.isOpen());
    }
    EXPECT_EQ(server.server().sessionCount(), 0);
}

TEST(RpcTlsSettingsTest, MissingCertificateOfEitherServiceStopsTheStart)
{
    const TRpcTlsSettings missing{true, QStringLiteral("/nonexistent/cert.pem"),
                                  QStringLiteral("/nonexistent/key.pem")};
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "TCP" : "HTTP");
        TRpcServerSettings settings = TestSettings();
        (tcp ? settings.tcpTls : settings.httpTls) = missing;
        TRpcServer server(settings);
        try {
            server.start();
            ADD_FAILURE() << "started";
        } catch (const Exception &e) {
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("Cannot read the TLS certificate '/nonexistent/cert.pem'")))
                << e.message().toStdString();
        }
        EXPECT_FALSE(server.isRunning());
    }
}

// The service's key must belong to its certificate: a wrong key would let the service start and
// then fail every handshake.
TEST_P(RpcTlsTest, AKeyOfAnotherCertificateStopsTheStart)
{
    TRpcServerSettings settings = TestSettings();
    const TRpcTlsSettings wrongKey{true, s_dir->filePath(QStringLiteral("cert.pem")),
                                   s_dir->filePath(QStringLiteral("other-key.pem"))};
    (GetParam() == Transport::Tcp ? settings.tcpTls : settings.httpTls) = wrongKey;
    TRpcServer server(settings);
    try {
        server.start();
        ADD_FAILURE() << "started";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not belong to the certificate")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(server.isRunning());
}

// TLS on one service leaves the other plain: each client reaches its service only the way the
// service speaks.
TEST_P(RpcTlsTest, OnlyTheServiceWithTlsIsEncrypted)
{
    TRpcServerSettings settings = TlsSettings();
    const bool tcp = GetParam() == Transport::Tcp;
    (tcp ? settings.httpTls : settings.tcpTls) = TRpcTlsSettings{};
    TTestServer server(settings);
    TRpcConnectionParams encrypted = server.params(GetParam());
    encrypted.tls = true;
    encrypted.caCertificateFile = s_dir->filePath(QStringLiteral("cert.pem"));
    const TRpcConnectionParams plain = server.params(tcp ? Transport::Http : Transport::Tcp);
    for (const TRpcConnectionParams &params : {encrypted, plain}) {
        SCOPED_TRACE(params.tls ? "the service with TLS" : "the plain service");
        TRpcConnection connection(params);
        connection.open();
        EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("x")),
                  QStringLiteral("x"));
    }
}

} // namespace
