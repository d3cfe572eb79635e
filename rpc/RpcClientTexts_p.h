#pragma once

// The client's own error texts, in the user's language.

#include "core/Exception.h"

namespace rpc {

inline QString CannotConnectText(const QString &host, int port, const QString &reason)
{
    return BiText(QStringLiteral("تعذر الاتصال بالخادم %1:%2\r\n%3"),
                  QStringLiteral("Cannot connect to the server at %1:%2\r\n%3"))
        .arg(host)
        .arg(port)
        .arg(reason);
}

inline QString ConnectionLostText()
{
    return BiText(QStringLiteral("انقطع الاتصال بالخادم"), QStringLiteral("The connection to the server was lost"));
}

inline QString NoAnswerText(int milliseconds)
{
    return BiText(QStringLiteral("لم يرد الخادم خلال %1 ثانية"),
                  QStringLiteral("The server did not answer within %1 seconds"))
        .arg(QString::number(milliseconds / 1000.0, 'g', 6));
}

inline QString NotConnectedText()
{
    return BiText(QStringLiteral("غير متصل بالخادم"), QStringLiteral("Not connected to the server"));
}

inline QString SessionEndedText()
{
    return BiText(QStringLiteral("انتهت جلسة العمل مع الخادم، من فضلك اتصل من جديد"),
                  QStringLiteral("The session with the server has ended; please connect again"));
}

inline QString BadAnswerText(const QString &detail)
{
    return BiText(QStringLiteral("رد غير صالح من الخادم: %1"), QStringLiteral("Invalid answer from the server: %1"))
        .arg(detail);
}

} // namespace rpc
