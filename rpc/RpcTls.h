#pragma once

// TLS set-up shared by the TCP service and the client.

#include <QSslConfiguration>
#include <QString>

namespace rpc {

// A server configuration with the certificate and key of the PEM files; raises Exception with
// the file and reason when either cannot be read.
QSslConfiguration ServerTlsConfiguration(const QString &certificateFile, const QString &privateKeyFile);

// A client configuration that trusts the certificates of the PEM file (a private CA or the
// server's own certificate), or the system's when the file name is empty.
QSslConfiguration ClientTlsConfiguration(const QString &caCertificateFile);

} // namespace rpc
