// The TCP frame reader on a byte stream that arrives in pieces of any size: the first byte sets
// the message limit, the second the size of the pieces. Every message it hands out must be a
// whole frame within the limit, and cutting the stream differently (or growing the message's
// array either way) must not change the messages.

#include "rpc/RpcFrameReader.h"
#include "tests/fuzz/FuzzTarget.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

namespace {

struct Outcome
{
    QList<QByteArray> messages;
    bool tooLarge = false;
};

Outcome ReadAll(const QByteArray &stream, qint64 limit, qsizetype piece, TRpcFrameReader::Growth growth)
{
    TRpcFrameReader reader(limit, growth);
    Outcome outcome;
    // The device holds what has arrived so far.
    QBuffer arrived;
    arrived.open(QIODevice::ReadOnly);
    for (qsizetype at = 0; at < stream.size() && !outcome.tooLarge; at += piece) {
        arrived.buffer().append(stream.mid(at, piece));
        QByteArray message;
        for (;;) {
            const TRpcFrameReader::Status status = reader.read(arrived, message);
            if (status == TRpcFrameReader::NeedMore)
                break;
            if (status == TRpcFrameReader::TooLarge) {
                FuzzCheck(reader.announcedLength() > limit, "TooLarge for a frame within the limit");
                outcome.tooLarge = true;
                break;
            }
            FuzzCheck(message.size() <= limit, "a message over the limit");
            outcome.messages.append(message);
        }
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qint64 limit = data[0] * 16;
    const qsizetype piece = data[1] % 32 + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const Outcome whole = ReadAll(stream, limit, stream.size() ? stream.size() : 1, TRpcFrameReader::AsBytesCome);
    for (const TRpcFrameReader::Growth growth : {TRpcFrameReader::AsBytesCome, TRpcFrameReader::WholeAtOnce}) {
        const Outcome pieces = ReadAll(stream, limit, piece, growth);
        FuzzCheck(pieces.messages == whole.messages, "the messages depend on how the stream was cut");
        FuzzCheck(pieces.tooLarge == whole.tooLarge, "the limit depends on how the stream was cut");
    }
    return 0;
}
