/*
 * Gathers one length-prefixed message over as many calls as its bytes need, resuming from the
 * counters kept between calls. read() completes the head, checks the limit and the admission, then
 * fills the body. Only a whole message is handed out, and that resets the state for the next one.
 */
#include "rpc/RpcFrameReader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

// The first array of a message whose bytes come in pieces.
constexpr qint64 kFirstSize = 64 * 1024;

} // namespace

bool TRpcFrameReader::readHead(QIODevice &device)
{
    while (m_headRead < 4) {
        const qint64 n = device.read(m_head + m_headRead, 4 - m_headRead);
        if (n <= 0)
            return false;
        m_headRead += int(n);
    }
    m_announced = qFromBigEndian<quint32>(m_head);
    return true;
}

bool TRpcFrameReader::readBody(QIODevice &device)
{
    while (m_filled < m_announced) {
        const qint64 available = device.bytesAvailable();
        if (available <= 0)
            return false;
        const qint64 wanted = std::min(available, m_announced - m_filled);
        if (m_filled + wanted > m_message.size()) {
            // Doubling keeps moves few: for 300000 announced bytes arriving in small pieces the
            // array grows to 65536, 131072, 262144 and then 300000, since the cap ends it exactly
            // at the announced length.
            const qint64 grown = m_growth == WholeAtOnce
                ? m_announced
                : std::max({m_filled + wanted, 2 * qint64(m_message.size()), kFirstSize});
            m_message.resize(qsizetype(std::min(grown, m_announced)));
        }
        const qint64 n = device.read(m_message.data() + m_filled, wanted);
        if (n <= 0)
            return false;
        m_filled += n;
    }
    return true;
}

TRpcFrameReader::Status TRpcFrameReader::read(QIODevice &device, QByteArray &message)
{
    if (m_headRead < 4 && !readHead(device))
        return NeedMore;
    // Checked before the body takes any memory; the head stays read, so no body bytes are mistaken
    // for a length.
    if (m_announced > m_max)
        return TooLarge;
    if (!m_admitted && m_admission) {
        m_refusal = m_admission(m_announced);
        if (!m_refusal.isEmpty())
            return Refused;
        m_admitted = true;
    }
    if (!readBody(device))
        return NeedMore;
    message = std::exchange(m_message, QByteArray());
    m_filled = 0;
    m_headRead = 0;
    m_admitted = false;
    return Ready;
}

void TRpcFrameReader::drop()
{
    m_message = QByteArray();
    m_filled = 0;
    m_headRead = 0;
    m_admitted = false;
}
