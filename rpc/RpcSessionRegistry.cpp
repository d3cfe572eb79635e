#include "rpc/RpcSessionRegistry.h"

#include <QRandomGenerator>

namespace {

// 128 random bits from the system's generator: a session id cannot be guessed.
QString NewSessionId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace

std::shared_ptr<TRpcSession> TRpcSessionRegistry::create(const TRpcSession::TInfo &info)
{
    std::lock_guard lock(m_mutex);
    QString id;
    do
        id = NewSessionId();
    while (m_sessions.contains(id));
    auto session = std::make_shared<TRpcSession>(id, info);
    m_sessions.insert(id, session);
    return session;
}

std::shared_ptr<TRpcSession> TRpcSessionRegistry::acquire(const QString &id, qint64 idleTimeoutMs)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.constFind(id);
    if (found == m_sessions.constEnd() || (*found)->isEnded())
        return nullptr;
    if ((*found)->idleFor(idleTimeoutMs)) {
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
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            const std::shared_ptr<TRpcSession> &session = *it;
            if (session->info().Protocol == QLatin1String("http") && !session->isEnded() && session->idleFor(idleTimeoutMs))
                session->end();
            if (session->isEnded() && session->isFinished()) {
                finished.append(session);
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed here, outside the lock.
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
