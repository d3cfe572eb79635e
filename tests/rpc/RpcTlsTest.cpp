// TLS on both transports, with a throwaway certificate made for the test.

#include "rpc/RemoteProvider.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace rpctest;

namespace {

class RpcTlsTest : public ::testing::TestWithParam<Transport>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const std::string dir = s_dir->path().toStdString();
        s_made = Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/key.pem", "-out",
                      dir + "/cert.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                      "subjectAltName=IP:127.0.0.1,DNS:localhost"})
            // A key of no certificate of the suite.
            && Run({"openssl", "genpkey", "-algorithm", "RSA", "-out", dir + "/other-key.pem"});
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

private:
    // Runs the program and tells whether it ended well. Started by posix_spawn, not QProcess:
    // QProcess starts its child the way vfork does, and ThreadSanitizer's runtime of this
    // compiler then does the child's bookkeeping on the parent's memory, after which it no
    // longer sees the locks of the thread that started the child.
    static bool Run(const std::vector<std::string> &arguments)
    {
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        // Its output (progress dots) stays out of the test's.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int failed = posix_spawnp(&child, argv.front(), &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed)
            return false;
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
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
    // A packet of megabytes, written to the encrypted socket in pieces; filled before the server
    // has a session that could read it.
    const QList<QVariantList> rows = FillLarge(server.Fake);
    TRpcConnection connection(params);
    connection.open();
    EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("سري")),
              QStringLiteral("سري"));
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

// Clients that stall in their TLS handshake (one sends nothing, one half of a greeting) hold
// nothing another client needs: with a single HTTP thread, which takes only whole requests, an
// encrypted call of another client is answered.
TEST_P(RpcTlsTest, AStalledHandshakeHoldsNoThread)
{
    TTestServer server(WithOneHttpThreadAndNoWaits(TlsSettings()));
    const quint16 port = server.port(GetParam());
    std::vector<int> stalled;
    for (const QByteArray &sent : {QByteArray(), QByteArray("\x16\x03\x01\x02\x00\x01", 6)}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (!sent.isEmpty()) {
            ASSERT_EQ(::send(fd, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL), sent.size());
        }
        stalled.push_back(fd);
    }
    TRpcConnectionParams params = server.params(GetParam());
    params.tls = true;
    params.caCertificateFile = s_dir->filePath(QStringLiteral("cert.pem"));
    TRpcConnection connection(params);
    EXPECT_NO_THROW(connection.open());
    EXPECT_EQ(connection.invoke<QString>(QStringLiteral("TTestService.Echo"), QStringLiteral("سري")),
              QStringLiteral("سري"));
    for (const int fd : stalled)
        ::close(fd);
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
