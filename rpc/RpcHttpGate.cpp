#include "rpc/RpcHttpGate_p.h"

bool TRpcHttpGate::enter(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    int &open = m_open[address];
    if (m_limit > 0 && open >= m_limit)
        return false;
    ++open;
    return true;
}

void TRpcHttpGate::leave(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_open.find(address);
    if (found != m_open.end() && --found->second <= 0)
        m_open.erase(found);
}

int TRpcHttpGate::openFrom(const std::string &address) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_open.find(address);
    return found == m_open.end() ? 0 : found->second;
}

QString TRpcHttpGate::refusalText(const std::string &address) const
{
    const QString from = QString::fromStdString(address);
    return QStringLiteral(
               "The server has reached its limit of %1 HTTP connections from the address %2; try again later")
               .arg(m_limit)
               .arg(from)
        + QStringLiteral("\r\n")
        + QStringLiteral("بلغ الخادم حده الأقصى من اتصالات HTTP من العنوان %2 (%1)، من فضلك حاول لاحقا")
              .arg(m_limit)
              .arg(from);
}
