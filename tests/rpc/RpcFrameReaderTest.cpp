// The TCP frame reader: messages come whole and in order however the stream is cut, either way
// the message's array grows, and no byte past a message is taken from the device (the server
// leaves the messages behind a login in the socket until the login is done); a frame over the
// limit stops the stream.

#include "rpc/RpcFrameReader.h"

#include <QBuffer>
#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray Framed(const QByteArray &message)
{
    const quint32 length = qToBigEndian(quint32(message.size()));
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + message;
}

// The messages read from the stream handed to the device piece by piece, how far the device had
// been read after each, and whether the reader stopped at a frame over the limit.
struct TRead
{
    QList<QByteArray> Messages;
    QList<qint64> Ends;
    bool TooLarge = false;
};

TRead ReadInPieces(const QByteArray &stream, qsizetype piece, TRpcFrameReader::Growth growth, qint64 limit)
{
    TRpcFrameReader reader(limit, growth);
    QBuffer arrived;
    arrived.open(QIODevice::ReadOnly);
    TRead read;
    for (qsizetype at = 0; at < stream.size() && !read.TooLarge; at += piece) {
        arrived.buffer().append(stream.mid(at, piece));
        QByteArray message;
        for (TRpcFrameReader::Status status; (status = reader.read(arrived, message)) != TRpcFrameReader::NeedMore;) {
            if (status == TRpcFrameReader::TooLarge) {
                read.TooLarge = true;
                break;
            }
            read.Messages.append(message);
            read.Ends.append(arrived.pos());
        }
    }
    return read;
}

TEST(RpcFrameReader, MessagesComeWholeHoweverTheStreamIsCut)
{
    QByteArray large(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 26);
    const QList<QByteArray> messages = {QByteArray("{\"id\":1}"), QByteArray(), large, QByteArray("x")};
    QByteArray stream;
    QList<qint64> ends; // where each frame ends: the reader takes nothing of the next
    for (const QByteArray &message : messages) {
        stream += Framed(message);
        ends.append(stream.size());
    }
    const struct
    {
        const char *what;
        qsizetype piece;
    } cases[] = {
        {"a byte at a time", 1},
        {"pieces that cut the length prefix", 3},
        {"socket-sized pieces", 4096},
        {"pieces larger than the first array", 65 * 1024 + 7},
        {"the whole stream at once", stream.size()},
    };
    for (const auto &c : cases) {
        for (const TRpcFrameReader::Growth growth : {TRpcFrameReader::AsBytesCome, TRpcFrameReader::WholeAtOnce}) {
            SCOPED_TRACE(std::string(c.what)
                         + (growth == TRpcFrameReader::WholeAtOnce ? ", whole at once" : ", as bytes come"));
            const TRead read = ReadInPieces(stream, c.piece, growth, large.size());
            EXPECT_FALSE(read.TooLarge);
            EXPECT_EQ(read.Messages, messages);
            EXPECT_EQ(read.Ends, ends);
        }
    }
}

TEST(RpcFrameReader, AFrameOverTheLimitStopsTheStream)
{
    const QByteArray stream = Framed("first") + Framed(QByteArray(101, 'b')) + Framed("never");
    for (const TRpcFrameReader::Growth growth : {TRpcFrameReader::AsBytesCome, TRpcFrameReader::WholeAtOnce}) {
        const TRead read = ReadInPieces(stream, 2, growth, 100);
        EXPECT_TRUE(read.TooLarge);
        EXPECT_EQ(read.Messages, QList<QByteArray>{"first"});
    }
}

} // namespace
