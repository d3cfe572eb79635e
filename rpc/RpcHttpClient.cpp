/*
 * Sends each request as a blocking HTTP or HTTPS POST through cpp-httplib and turns failures into
 * ERpcConnectionError. connectToServer() only prepares the client object; the socket opens with
 * the first exchange(), so an unreachable server shows there. An answer may bring a new session id
 * and restarts the idle time, both used by the next exchange(). A failed send drops client and
 * session together, so connectToServer() must come before another exchange().
 */
#include "rpc/RpcHttpClient.h"

#include "core/Server_Limits.h"
#include "rpc/RpcClientTexts_p.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcTls.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

#include <algorithm>
#include <atomic>

namespace {

const char kJson[] = "application/json";

// Shared by all clients in the process; null selects the steady clock.
std::atomic<qint64 (*)()> g_idleClock{nullptr};

qint64 IdleNowMs()
{
    // Started once, on the first call, so times count from there: 0 is a valid idle start, and -1
    // marks none.
    static const QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    const auto clock = g_idleClock.load();
    return clock ? clock() : steady.elapsed();
}

void SetTimeouts(httplib::ClientImpl &client, int connectMs, int callMs)
{
    const int call = callMs > 0 ? callMs : NoLimitMs; // cpp-httplib has no "no limit"
    // cpp-httplib takes seconds and microseconds: 2500 ms becomes 2 and 500000.
    client.set_connection_timeout(connectMs / 1000, (connectMs % 1000) * 1000);
    client.set_read_timeout(call / 1000, (call % 1000) * 1000);
    client.set_write_timeout(call / 1000, (call % 1000) * 1000);
}

// The idle time a server keeps a connection for, from its "Keep-Alive: timeout=N, max=M"
// header; 0 when it gives none.
qint64 KeepAliveMs(const httplib::Response &response)
{
    // "timeout=5, max=100" gives 5000; a value that is not a number reads as 0, the same as no
    // header.
    for (const QByteArray &part : QByteArray::fromStdString(response.get_header_value("Keep-Alive")).split(',')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith("timeout="))
            return item.mid(8).toLongLong() * 1000;
    }
    return 0;
}

} // namespace

TRpcHttpClient::TRpcHttpClient(const TRpcConnectionParams &params) : m_params(params)
{}

TRpcHttpClient::~TRpcHttpClient() = default;

void TRpcHttpClient::connectToServer()
{
    disconnect();
    const std::string host = m_params.host.toStdString();
    if (m_params.tls) {
        try {
            // Read here for a clear error; cpp-httplib would only fail the handshake.
            if (!m_params.caCertificateFile.isEmpty())
                rpc::ClientTlsConfiguration(m_params.caCertificateFile);
        } catch (const Exception &e) {
            throw ERpcConnectionError(rpc::CannotConnectText(m_params.host, m_params.port, e.message()));
        }
        auto client = std::make_unique<httplib::SSLClient>(host, m_params.port);
        if (!m_params.caCertificateFile.isEmpty())
            client->set_ca_cert_path(m_params.caCertificateFile.toStdString().c_str());
        client->enable_server_certificate_verification(true);
        m_client = std::move(client);
    } else {
        m_client = std::make_unique<httplib::ClientImpl>(host, m_params.port);
    }
    SetTimeouts(*m_client, m_params.connectTimeoutMs, m_params.callTimeoutMs);
    m_client->set_keep_alive(true);
    m_client->set_tcp_nodelay(true);
    m_route = m_params.httpRoute().toStdString();
}

void TRpcHttpClient::setIdleClock(qint64 (*clock)())
{
    g_idleClock = clock;
}

void TRpcHttpClient::disconnect()
{
    m_client.reset();
    m_sessionId.clear();
    m_keepAliveMs = 0;
    m_idleSince = -1;
}

void TRpcHttpClient::close()
{
    if (m_client && !m_sessionId.empty()) {
        // A server that has gone away must not hold the client up for long.
        SetTimeouts(*m_client, 2000, 2000);
        httplib::Headers headers{{rpc::SessionHeader, m_sessionId}};
        const QByteArray logout = rpc::RequestJson(0, rpc::LogoutMethod, QJsonArray());
        // The result is ignored: the client is dropped below whether or not the logout arrived.
        m_client->Post(m_route.c_str(), headers, logout.constData(), size_t(logout.size()), kJson);
    }
    disconnect();
}

TRpcAnswerText TRpcHttpClient::exchange(const QByteArray &request, qint64, const NotificationHandler &)
{
    if (!m_client)
        throw ERpcConnectionError(rpc::ConnectionLostText());
    httplib::Headers headers;
    if (!m_sessionId.empty())
        headers.emplace(rpc::SessionHeader, m_sessionId);
    // A connection idle for long is about to be closed by the server; a request sent just as it
    // closes would be lost with it, so it goes on a new connection instead.
    if (m_keepAliveMs > 0 && m_idleSince >= 0 && IdleNowMs() - m_idleSince >= m_keepAliveMs / 2)
        m_client->stop();
    httplib::Request post;
    post.method = "POST";
    post.path = m_route;
    post.headers = std::move(headers);
    post.headers.emplace("Content-Type", kJson);
    post.body.assign(request.constData(), size_t(request.size()));
    // The answer's bytes land once, in an array of the length the server announced.
    TRpcAnswerText answer;
    const qint64 maxMessageSize = m_params.maxMessageSize;
    // Runs when the headers are in, before the body. Content-Length is only a hint for the
    // reservation: without it the array grows as data comes, and the cap keeps a huge announced
    // length from reserving more than maxMessageSize.
    post.response_handler = [&answer, maxMessageSize](const httplib::Response &response) {
        const qint64 length = QByteArray::fromStdString(response.get_header_value("Content-Length")).toLongLong();
        if (length > 0)
            answer.Text.reserve(qsizetype(std::min(length, maxMessageSize)));
        return true;
    };
    post.content_receiver = [&answer](const char *data, size_t size, uint64_t, uint64_t) {
        answer.Text.append(data, qsizetype(size));
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    httplib::Response result;
    httplib::Error error = httplib::Error::Success;
    if (!m_client->send(post, result, error)) {
        // Clears the session id too, so a later connection starts without a session.
        disconnect();
        // These errors arise before the request is sent, so they are reported as a failure to
        // connect.
        if (error == httplib::Error::Connection || error == httplib::Error::ConnectionTimeout
            || error == httplib::Error::SSLConnection || error == httplib::Error::SSLLoadingCerts
            || error == httplib::Error::SSLServerVerification)
            throw ERpcConnectionError(rpc::CannotConnectText(m_params.host, m_params.port,
                                                             QString::fromStdString(httplib::to_string(error))));
        // The elapsed time tells a timeout from a lost connection: with a limit of 30000, a
        // failure after 200 ms is reported as lost.
        if (m_params.callTimeoutMs > 0 && clock.elapsed() >= m_params.callTimeoutMs)
            throw ERpcConnectionError(rpc::NoAnswerText(m_params.callTimeoutMs));
        throw ERpcConnectionError(rpc::ConnectionLostText());
    }
    // An answer without the header leaves the current session id in place.
    if (result.has_header(rpc::SessionHeader))
        m_sessionId = result.get_header_value(rpc::SessionHeader);
    // The next exchange() compares the idle time with half of this: with "timeout=10" a connection
    // idle for 4999 ms is reused, while at 5000 it is stopped and the send opens a new one.
    m_keepAliveMs = KeepAliveMs(result);
    m_idleSince = IdleNowMs();
    // The status alone does not fail a call: an error status whose body still reads as an answer
    // is returned to the caller.
    if (!answer.ReadMembers() || answer.Members.isEmpty())
        throw ERpcConnectionError(rpc::BadAnswerText(QStringLiteral("HTTP %1").arg(result.status)));
    return answer;
}
