#include "rpc/RpcSessionRegistry.h"

#include "core/Server_Texts.h"

#include "rpc/RpcClientAddress.h"
#include "rpc/RpcDescriptors.h"

#include <QRandomGenerator>

#include <malloc.h>

#include <algorithm>

namespace {

const QString kHttp = QStringLiteral("http");

// 128 random bits from the system's generator: a session id cannot be guessed.
QString NewSessionId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// The client does not know the server's language before it logs in: both texts.
QString SessionLimitText(int limit)
{
    return SvrTextBoth(TSvrText::ServerSessionLimit, limit);
}

QString PreLoginLimitText(int limit)
{
    return SvrTextBoth(TSvrText::ServerPreLoginLimit, limit);
}

QString AddressLimitText(int limit, const QString &address)
{
    return SvrTextBoth(TSvrText::ServerAddressPreLoginLimit, limit, address);
}

QString AllFromAddressLimitText(int limit, const QString &address)
{
    return SvrTextBoth(TSvrText::ServerAddressLimit, limit, address);
}

QString DescriptorLimitText(qint64 open, qint64 promised, qint64 limit, int reserve)
{
    return SvrTextBoth(TSvrText::ServerShortOfOpenFiles, open, limit, promised, reserve);
}

// The part of the reserve no session takes, not even one that comes in to log in: what the
// server's own work (its logs, a new database's files, a login's check) may still need.
int ReserveFloor(int reserve)
{
    return reserve / 4;
}

} // namespace

TRpcSessionRegistry::TRpcSessionRegistry(const TRpcSessionLimits &limits) : m_limits(limits)
{}

bool TRpcSessionRegistry::isPreLogin(const TRpcSession &session) const
{
    return m_limits.LoginGate && !session.isLoggedIn();
}

bool TRpcSessionRegistry::expired(const TRpcSession &session, qint64 idleTimeoutMs) const
{
    if (isPreLogin(session) && m_limits.PreLoginTimeoutMs > 0)
        return session.idleFor(m_limits.PreLoginTimeoutMs);
    return session.info().Protocol == kHttp && session.idleFor(idleTimeoutMs);
}

TRpcAdmission TRpcSessionRegistry::descriptorAdmission(bool reserveTakenHere) const
{
    const int reserve = m_limits.DescriptorReserve;
    if (reserve <= 0)
        return {};
    const qint64 open = rpc::OpenDescriptors();
    const qint64 promised = m_limits.DescriptorsPromised ? std::max(0, m_limits.DescriptorsPromised()) : 0;
    const qint64 limit = rpc::DescriptorLimit();
    const qint64 free = limit - open - promised;
    if (free >= reserve)
        return {};
    // Past the line only a session that is to log in is worth a place: without a login gate
    // every session counts as logged in at once, and nothing tells a login apart.
    if (m_limits.LoginGate && !reserveTakenHere && free >= ReserveFloor(reserve))
        return {QString(), true};
    return {DescriptorLimitText(open, promised, limit, reserve)};
}

std::shared_ptr<TRpcSession> TRpcSessionRegistry::evictableFor(const QString &addressKey) const
{
    // The sessions of addresses where a user logged in lately never make room for others; a
    // newcomer from such an address takes the place of another address's without holding fewer.
    QHash<QString, int> byAddress;
    for (const auto &session : m_sessions) {
        if (!session->isEnded() && isPreLogin(*session))
            ++byAddress[ClientAddressKey(session->info().PeerAddress)];
    }
    const bool known = LoggedInLatelyFrom(addressKey);
    QString most;
    for (auto it = byAddress.cbegin(); it != byAddress.cend(); ++it) {
        if (LoggedInLatelyFrom(it.key()))
            continue;
        if (most.isNull() || it.value() > byAddress.value(most))
            most = it.key();
    }
    if (most.isNull() || (!known && byAddress.value(most) <= byAddress.value(addressKey)))
        return nullptr;
    std::shared_ptr<TRpcSession> oldest;
    qint64 longest = -1;
    for (const auto &session : m_sessions) {
        if (session->isEnded() || !isPreLogin(*session) || ClientAddressKey(session->info().PeerAddress) != most)
            continue;
        const qint64 idle = session->idleMs();
        if (idle > longest) {
            longest = idle;
            oldest = session;
        }
    }
    return oldest;
}

TRpcAdmission TRpcSessionRegistry::admission(const QString &peerAddress, bool evict) const
{
    const QString address = ClientAddressKey(peerAddress);
    int live = 0;
    int preLogin = 0;
    int fromAddress = 0;
    int allFromAddress = 0;
    bool reserveTakenHere = false;
    std::shared_ptr<TRpcSession> evicted;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &session : m_sessions) {
            if (session->isEnded())
                continue;
            ++live;
            const bool sameAddress = ClientAddressKey(session->info().PeerAddress) == address;
            allFromAddress += sameAddress ? 1 : 0;
            if (isPreLogin(*session)) {
                ++preLogin;
                fromAddress += sameAddress ? 1 : 0;
                reserveTakenHere = reserveTakenHere || (sameAddress && session->isOnLoginReserve());
            }
        }
        if (m_limits.MaxPreLoginSessions > 0 && preLogin >= m_limits.MaxPreLoginSessions)
            evicted = evictableFor(address);
    }
    const TRpcAdmission admitted = descriptorAdmission(reserveTakenHere);
    if (!admitted.Refusal.isEmpty())
        return admitted;
    if (m_limits.MaxSessions > 0 && live >= m_limits.MaxSessions)
        return {SessionLimitText(m_limits.MaxSessions)};
    if (m_limits.MaxPerAddress > 0 && allFromAddress >= m_limits.MaxPerAddress)
        return {AllFromAddressLimitText(m_limits.MaxPerAddress, address)};
    if (m_limits.MaxPreLoginSessions > 0 && preLogin >= m_limits.MaxPreLoginSessions) {
        if (!evicted)
            return {PreLoginLimitText(m_limits.MaxPreLoginSessions)};
        if (evict)
            evicted->end();
    }
    if (m_limits.MaxPreLoginPerAddress > 0 && fromAddress >= m_limits.MaxPreLoginPerAddress)
        return {AddressLimitText(m_limits.MaxPreLoginPerAddress, address)};
    return admitted;
}

std::shared_ptr<TRpcSession> TRpcSessionRegistry::create(const TRpcSession::TInfo &info, bool onLoginReserve)
{
    std::lock_guard lock(m_mutex);
    QString id;
    do
        id = NewSessionId();
    while (m_sessions.contains(id));
    auto session = std::make_shared<TRpcSession>(id, info);
    session->setOnLoginReserve(onLoginReserve);
    m_sessions.insert(id, session);
    return session;
}

bool TRpcSessionRegistry::isLoggedIn(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.constFind(id);
    return found != m_sessions.constEnd() && !(*found)->isEnded() && !isPreLogin(**found);
}

std::optional<QString> TRpcSessionRegistry::messageOwner(const QString &id) const
{
    std::shared_ptr<TRpcSession> session;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_sessions.constFind(id);
        if (found == m_sessions.constEnd() || (*found)->isEnded())
            return std::nullopt;
        session = *found;
    }
    return session->owner();
}

std::shared_ptr<TRpcSession> TRpcSessionRegistry::acquire(const QString &id, qint64 idleTimeoutMs)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.constFind(id);
    if (found == m_sessions.constEnd() || (*found)->isEnded())
        return nullptr;
    if (expired(**found, idleTimeoutMs)) {
        (*found)->end();
        return nullptr;
    }
    (*found)->beginUse();
    return *found;
}

void TRpcSessionRegistry::release(const std::shared_ptr<TRpcSession> &session)
{
    if (session)
        session->endUse();
}

void TRpcSessionRegistry::sweep(qint64 idleTimeoutMs)
{
    QList<std::shared_ptr<TRpcSession>> finished;
    bool noneLeft = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            const std::shared_ptr<TRpcSession> &session = *it;
            if (!session->isEnded() && expired(*session, idleTimeoutMs))
                session->end();
            if (session->isEnded() && session->isFinished()) {
                finished.append(session);
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
        noneLeft = m_sessions.isEmpty();
    }
    if (finished.isEmpty())
        return;
    // Destroyed here, outside the lock; their threads have stopped.
    finished.clear();
    // Each session's thread allocated from an arena of its own, and what the sessions freed stays
    // with the process until it is trimmed. Trimmed once the last session has gone, with
    // everything its thread freed as it stopped, rather than while others run and allocate.
    if (noneLeft)
        malloc_trim(0);
}

void TRpcSessionRegistry::endAll()
{
    QHash<QString, std::shared_ptr<TRpcSession>> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (const auto &session : std::as_const(sessions))
        session->end();
    // Each destructor waits for its session's thread.
}

int TRpcSessionRegistry::count() const
{
    std::lock_guard lock(m_mutex);
    int live = 0;
    for (const auto &session : m_sessions)
        live += session->isEnded() ? 0 : 1;
    return live;
}

int TRpcSessionRegistry::inCall() const
{
    std::lock_guard lock(m_mutex);
    int busy = 0;
    for (const auto &session : m_sessions)
        busy += !session->isEnded() && session->idleMs() < 0 ? 1 : 0;
    return busy;
}
