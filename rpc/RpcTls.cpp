#include "rpc/RpcTls.h"

#include "core/Exception.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace rpc {

namespace {

QByteArray ReadPem(const QString &fileName, const QString &what)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the TLS %1 '%2': %3").arg(what, fileName, file.errorString()));
    return file.readAll();
}

QSslKey ReadKey(const QString &fileName)
{
    const QByteArray pem = ReadPem(fileName, QStringLiteral("private key"));
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    throw Exception(QStringLiteral("The TLS private key '%1' is not a PEM private key").arg(fileName));
}

} // namespace

QSslConfiguration ServerTlsConfiguration(const QString &certificateFile, const QString &privateKeyFile)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromData(ReadPem(certificateFile, QStringLiteral("certificate")));
    if (chain.isEmpty() || chain.first().isNull())
        throw Exception(QStringLiteral("The TLS certificate '%1' is not a PEM certificate").arg(certificateFile));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(ReadKey(privateKeyFile));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration ClientTlsConfiguration(const QString &caCertificateFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!caCertificateFile.isEmpty()) {
        const QList<QSslCertificate> trusted = QSslCertificate::fromData(ReadPem(caCertificateFile, QStringLiteral("certificate")));
        if (trusted.isEmpty())
            throw Exception(QStringLiteral("The TLS certificate '%1' is not a PEM certificate").arg(caCertificateFile));
        configuration.setCaCertificates(trusted);
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace rpc
