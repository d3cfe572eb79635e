/*
 * Turns PEM files into Qt TLS configurations, one for the accepting side and one for the
 * connecting side. The server's path parses the certificate chain, then the key, and asks OpenSSL
 * whether the two belong together before it sets either, so bad files fail at set-up and not at a
 * handshake. A file that cannot be opened or parsed raises ELocalError with its name. Nothing is
 * kept between calls; the files are read again each time.
 */
#include "rpc/RpcTls.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace rpc {

namespace {

QByteArray ReadPem(const QString &fileName, const QString &what)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ELocalError(QStringLiteral("Cannot read the TLS %1 '%2': %3").arg(what, fileName, file.errorString()));
    return file.readAll();
}

QSslKey ReadKey(const QString &fileName)
{
    const QByteArray pem = ReadPem(fileName, QStringLiteral("private key"));
    // QSslKey must be told the algorithm and comes out null when the PEM holds another kind, so
    // each is tried in turn: an EC key fails as RSA and is returned on the second round.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    throw ELocalError(QStringLiteral("The TLS private key '%1' is not a PEM private key").arg(fileName));
}

// True when the private key belongs to the certificate's public key. Qt cannot tell: a server
// with the wrong key would start and then fail every handshake.
bool KeyFitsCertificate(const QByteArray &certificatePem, const QByteArray &keyPem)
{
    // The BIO reads the array's own memory without copying it, so both arrays must outlive the
    // BIOs.
    const std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(
        BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())), &BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())),
                                                           &BIO_free);
    // Only the first certificate of the PEM is read. In a chain file the server's own certificate
    // must therefore come first, with the intermediates after it.
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr), &X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // A certificate or key that OpenSSL cannot parse leaves a null pointer and counts as not
    // fitting.
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
}

} // namespace

QSslConfiguration ServerTlsConfiguration(const QString &certificateFile, const QString &privateKeyFile)
{
    const QByteArray certificatePem = ReadPem(certificateFile, QStringLiteral("certificate"));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificatePem);
    if (chain.isEmpty() || chain.first().isNull())
        throw ELocalError(QStringLiteral("The TLS certificate '%1' is not a PEM certificate").arg(certificateFile));
    const QSslKey key = ReadKey(privateKeyFile);
    if (!KeyFitsCertificate(certificatePem, ReadPem(privateKeyFile, QStringLiteral("private key"))))
        throw ELocalError(QStringLiteral("The TLS private key '%1' does not belong to the certificate '%2'")
                              .arg(privateKeyFile, certificateFile));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate; they prove who they are by the login.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration ClientTlsConfiguration(const QString &caCertificateFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!caCertificateFile.isEmpty()) {
        const QList<QSslCertificate> trusted = QSslCertificate::fromData(
            ReadPem(caCertificateFile, QStringLiteral("certificate")));
        if (trusted.isEmpty())
            throw ELocalError(
                QStringLiteral("The TLS certificate '%1' is not a PEM certificate").arg(caCertificateFile));
        // Replaces the default list instead of adding to it: with a file given, the system's
        // authorities no longer count.
        configuration.setCaCertificates(trusted);
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace rpc
