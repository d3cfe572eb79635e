#include "rpc/RpcClientAddress.h"

#include "core/Server_Limits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>

#include <mutex>

QString ClientAddressKey(const QString &address)
{
    const QHostAddress host(address);
    bool isIPv4 = false;
    const quint32 ipv4 = host.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR bytes = host.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

namespace {

struct TLoginAddresses
{
    std::mutex Mutex;
    QHash<QString, qint64> LastLoginMs; // by address key
    QElapsedTimer Clock;

    TLoginAddresses() { Clock.start(); }
};

TLoginAddresses &LoginAddresses()
{
    static TLoginAddresses addresses;
    return addresses;
}

constexpr qint64 kKnownMs = ServerLimitDefault(TServerLimit::KnownAddressSeconds) * 1000;
constexpr qsizetype kKnownAddresses = ServerLimitDefault(TServerLimit::KnownAddresses);

} // namespace

void NoteLoginFrom(const QString &address)
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    const qint64 now = addresses.Clock.elapsed();
    addresses.LastLoginMs.insert(ClientAddressKey(address), now);
    if (addresses.LastLoginMs.size() <= kKnownAddresses)
        return;
    // The oldest go: those past the window, else the one logged in from longest ago.
    addresses.LastLoginMs.removeIf([now](const auto &entry) { return now - entry.value() > kKnownMs; });
    while (addresses.LastLoginMs.size() > kKnownAddresses) {
        auto oldest = addresses.LastLoginMs.begin();
        for (auto it = addresses.LastLoginMs.begin(); it != addresses.LastLoginMs.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        addresses.LastLoginMs.erase(oldest);
    }
}

bool LoggedInLatelyFrom(const QString &address)
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    const auto found = addresses.LastLoginMs.constFind(ClientAddressKey(address));
    return found != addresses.LastLoginMs.constEnd() && addresses.Clock.elapsed() - found.value() <= kKnownMs;
}

void ForgetLoginAddresses()
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    addresses.LastLoginMs.clear();
}
