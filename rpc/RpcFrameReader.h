#pragma once

// Cuts a TCP byte stream into messages: each a 4-byte big-endian length and that many bytes.
// A message's bytes are read from the device straight into the message's own array, no byte
// past its end, so that a message is gathered where it lands and never copied again.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

class TRpcFrameReader
{
public:
    enum Status {
        NeedMore, // no whole message yet: the device has nothing more for now
        Ready, // *message holds the next one
        TooLarge, // the next message announces more than the limit; the stream cannot go on
        Refused, // the admission refused the length announced (refusal() says why); likewise
    };

    // How the message's array grows: as its bytes come (a peer that announces a large message
    // holds no more memory than it has sent), or at once to the length announced (a peer that
    // is trusted: the array is never moved).
    enum Growth { AsBytesCome, WholeAtOnce };

    explicit TRpcFrameReader(qint64 maxMessageSize, Growth growth = AsBytesCome)
        : m_max(maxMessageSize),
          m_growth(growth)
    {}
    void setMaxMessageSize(qint64 maxMessageSize) { m_max = maxMessageSize; }
    qint64 maxMessageSize() const { return m_max; }

    // Asked once for each message, when its length has come and before its bytes are read: an
    // empty text lets it be read, any other refuses it (the reader's status is Refused).
    using TAdmission = std::function<QString(qint64 announced)>;
    void setAdmission(TAdmission admission) { m_admission = std::move(admission); }
    QString refusal() const { return m_refusal; }

    // Reads what the device has of the next message, and no further.
    Status read(QIODevice &device, QByteArray &message);
    // Some of the next message has come, not all of it.
    bool started() const { return m_headRead > 0; }
    // Drops what came of the message being read and its memory (the stream cannot go on).
    void drop();
    // The length the message being read announced (also after TooLarge).
    qint64 announcedLength() const { return m_announced; }

private:
    bool readHead(QIODevice &device);
    bool readBody(QIODevice &device);

    qint64 m_max;
    Growth m_growth;
    char m_head[4] = {};
    int m_headRead = 0;
    qint64 m_announced = 0;
    QByteArray m_message;
    qint64 m_filled = 0;
    TAdmission m_admission;
    bool m_admitted = false;
    QString m_refusal;
};
