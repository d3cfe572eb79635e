#pragma once

// Cuts a TCP byte stream into messages: each a 4-byte big-endian length and that many bytes.

#include <QByteArray>

class TRpcFrameReader
{
public:
    enum Status {
        NeedMore,  // no whole message yet
        Ready,     // *message holds the next one
        TooLarge,  // the next message announces more than the limit; the stream cannot go on
    };

    explicit TRpcFrameReader(qint64 maxMessageSize) : m_max(maxMessageSize) {}
    void setMaxMessageSize(qint64 maxMessageSize) { m_max = maxMessageSize; }
    qint64 maxMessageSize() const { return m_max; }

    void append(const QByteArray &bytes);
    Status next(QByteArray &message);
    // The length the message being read announced (also after TooLarge).
    qint64 announcedLength() const { return m_announced; }
    bool isEmpty() const { return m_buffer.size() == m_offset; }

private:
    qint64 m_max;
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    qint64 m_announced = 0;
};
