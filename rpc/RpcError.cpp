/*
 * Puts service, port and system reason into one message for display, and keeps each for callers
 * needing it alone.
 */
#include "rpc/RpcError.h"

ERpcListenError::ERpcListenError(const QString &service, int port, const QString &reason)
    : ELocalError(QStringLiteral("Could not bind socket. The %1 service cannot listen on port %2: %3")
                      .arg(service)
                      .arg(port)
                      .arg(reason)),
      m_service(service),
      m_port(port),
      m_reason(reason)
{}
