/*
 * Turns Name=Value lines into connection settings laid over the struct's defaults, and derives
 * from the stored protocol and path whether HTTP is used and by which route.
 */
#include "rpc/RpcConnectionParams.h"

TRpcConnectionParams TRpcConnectionParams::fromLines(const QStringList &lines)
{
    TRpcConnectionParams params;
    for (const QString &line : lines) {
        // Only the first = splits the line, so "DSAuthenticationPassword=a=b" gives "a=b". User
        // and password keep their spaces, while the other values are trimmed.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1);
        bool ok = false;
        // Text that is no int leaves ok false: a numeric setting's line then matches no branch and
        // the field keeps its earlier value.
        const int number = value.trimmed().toInt(&ok);
        if (name == QLatin1String("communicationprotocol"))
            params.protocol = value.trimmed();
        else if (name == QLatin1String("hostname"))
            params.host = value.trimmed();
        else if (name == QLatin1String("port") && ok)
            params.port = number;
        else if (name == QLatin1String("urlpath"))
            params.urlPath = value.trimmed();
        else if (name == QLatin1String("dsauthenticationuser"))
            params.user = value;
        else if (name == QLatin1String("dsauthenticationpassword"))
            params.password = value;
        else if (name == QLatin1String("connecttimeout") && ok)
            params.connectTimeoutMs = number;
        else if (name == QLatin1String("communicationtimeout") && ok)
            params.callTimeoutMs = number;
    }
    return params;
}

bool TRpcConnectionParams::isHttp() const
{
    return protocol.trimmed().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

QString TRpcConnectionParams::httpRoute() const
{
    QString path = urlPath.trimmed();
    // Slashes at both ends go, so "/a/b/" gives "/a/b/rpc" and "/" alone gives "/rpc".
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/rpc") : QLatin1Char('/') + path + QStringLiteral("/rpc");
}
