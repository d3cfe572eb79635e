#include "bench/ServerRunClient.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"

#include <QDir>

#include <sys/resource.h>

bool ReadNamedOptions(const QStringList &arguments, const TOptionReaders &readers)
{
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const auto reader = readers.constFind(arguments.at(i));
        if (reader == readers.constEnd())
            return false;
        (*reader)(arguments.at(i + 1));
    }
    return arguments.size() % 2 == 1;
}

TRpcConnectionParams ServerRunClientParams(int port, const QString &database, const QString &kind, bool create)
{
    TAuthUserFields user;
    user.Marker = DefaultClientMarker();
    user.SiteName = QStringLiteral("Head office");
    user.DbName = database;
    user.Mode = create ? QStringLiteral("New") : QStringLiteral("Exist");
    user.DbKind = kind;
    if (create) {
        user.MasterPassword = QStringLiteral("735");
        user.HasMasterPassword = true;
    }
    TAuthPasswordFields password;
    password.Key = DefaultClientKey();
    TRpcConnectionParams params;
    params.protocol = QStringLiteral("tcp/ip");
    params.host = QStringLiteral("127.0.0.1");
    params.port = port;
    params.user = AuthUserFields(user);
    params.password = AuthPasswordFields(password);
    params.connectTimeoutMs = 60000;
    params.callTimeoutMs = 120000;
    return params;
}

int ProcessDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

void RaiseOwnOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
