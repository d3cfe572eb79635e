/*
 * Reduces client addresses to keys and remembers under them when a login was last noted.
 * NoteLoginFrom() writes to two tables, one by address and one by address and account, and each
 * LoggedInLatelyFrom() overload reads one of them. They share one process-wide object: its mutex
 * is held around each table access, and its timer supplies the times compared.
 */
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
    // This also succeeds for ::ffff:a.b.c.d, so it must come before the IPv6 branch: clearing the
    // low half there would give all such clients the one key "::/64".
    const quint32 ipv4 = host.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR bytes = host.toIPv6Address();
    // The low eight bytes pick the host within the network: 2001:db8:1:2:a::7 becomes
    // 2001:db8:1:2::/64.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

namespace {

// Keys noted with the time of their last login, within the window and the latest so many.
struct TLatelyKnown
{
    QHash<QString, qint64> LastLoginMs;

    void note(const QString &key, qint64 now);
    bool known(const QString &key, qint64 now) const;
};

struct TLoginAddresses
{
    std::mutex Mutex;
    TLatelyKnown Addresses; // by address key
    TLatelyKnown Accounts; // by address key and account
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

void TLatelyKnown::note(const QString &key, qint64 now)
{
    LastLoginMs.insert(key, now);
    // Expired entries stay until the table outgrows its limit, which is why known() checks the age
    // itself.
    if (LastLoginMs.size() <= kKnownAddresses)
        return;
    // The oldest go: those past the window, else the one logged in from longest ago.
    LastLoginMs.removeIf([now](const auto &entry) { return now - entry.value() > kKnownMs; });
    // One note() adds at most one key, so this linear search for the oldest runs at most once per
    // call.
    while (LastLoginMs.size() > kKnownAddresses) {
        auto oldest = LastLoginMs.begin();
        for (auto it = LastLoginMs.begin(); it != LastLoginMs.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        LastLoginMs.erase(oldest);
    }
}

bool TLatelyKnown::known(const QString &key, qint64 now) const
{
    const auto found = LastLoginMs.constFind(key);
    return found != LastLoginMs.constEnd() && now - found.value() <= kKnownMs;
}

QString AccountAtAddress(const QString &address, const QString &account)
{
    return ClientAddressKey(address) + u'\n' + account;
}

} // namespace

void NoteLoginFrom(const QString &address, const QString &account)
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    // Read under the lock, so that a later note never stores an earlier time.
    const qint64 now = addresses.Clock.elapsed();
    addresses.Addresses.note(ClientAddressKey(address), now);
    if (!account.isEmpty())
        addresses.Accounts.note(AccountAtAddress(address, account), now);
}

bool LoggedInLatelyFrom(const QString &address)
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    return addresses.Addresses.known(ClientAddressKey(address), addresses.Clock.elapsed());
}

bool LoggedInLatelyFrom(const QString &address, const QString &account)
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    return addresses.Accounts.known(AccountAtAddress(address, account), addresses.Clock.elapsed());
}

void ForgetLoginAddresses()
{
    TLoginAddresses &addresses = LoginAddresses();
    const std::lock_guard lock(addresses.Mutex);
    addresses.Addresses.LastLoginMs.clear();
    addresses.Accounts.LastLoginMs.clear();
}
