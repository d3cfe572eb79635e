#include "rpc/RpcFrameReader.h"

#include <QtEndian>

void TRpcFrameReader::append(const QByteArray &bytes)
{
    // Drop what was read before, once it is the larger part, so the buffer does not grow
    // without end over a long connection and a big message is not copied at every read.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

TRpcFrameReader::Status TRpcFrameReader::next(QByteArray &message)
{
    const qsizetype available = m_buffer.size() - m_offset;
    if (available < 4)
        return NeedMore;
    m_announced = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (m_announced > m_max)
        return TooLarge;
    if (available - 4 < m_announced)
        return NeedMore;
    message = m_buffer.mid(m_offset + 4, m_announced);
    m_offset += 4 + m_announced;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Ready;
}
