/*
 * Serves a stream as Base64 text, any range of characters on its own, and decodes Base64 that
 * arrives in pieces. While a TRpcAnswerStreams lives, it is the thread's current keeper:
 * StreamToJson moves a long stream's content out of the JSON by leaving it there and answering its
 * index, and take() trades that index for the stream again. A file is read only when its
 * characters or its whole content are asked for, and a read that comes out shorter than the size
 * noted at opening raises an exception.
 */
#include "rpc/RpcStream.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "rpc/RpcMessage.h"

#include <QFile>
#include <QJsonObject>

namespace {

thread_local rpc::TRpcAnswerStreams *CurrentAnswer = nullptr;

const QString StreamKey = QStringLiteral("rpc.stream");

// The file's path goes to the daily log, not into the text sent.
QString ChangedText(const QString &path)
{
    WriteLogLine(QStringLiteral("The file %1 changed or was cut short while it was being sent").arg(path));
    return SvrText(TSvrText::TheFileChangedOrWasCut);
}

} // namespace

TRpcStream::TRpcStream(QByteArray bytes) : m_bytes(std::move(bytes))
{}

TRpcStream TRpcStream::fromFile(const QString &path, QString *error)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file->errorString();
            return TRpcStream();
        }
        throw Exception(SvrText(TSvrText::CannotReadBecause, path, file->errorString()));
    }
    TRpcStream stream;
    // The size is noted once and never asked again: lengths and ranges are worked out from it, so
    // bytes appended to the file later are not served.
    stream.m_size = file->size();
    stream.m_file = std::move(file);
    return stream;
}

QByteArray TRpcStream::base64(qint64 offset, qint64 count) const
{
    // For 10 bytes the text has 16 characters. Asked for 6 from offset 5: end is 11, the first
    // group is 1, so bytes 3 to 8 are read; they encode to 8 characters, of which the first is
    // skipped and 6 are kept.
    const qint64 end = std::min(base64Length(), offset + count);
    if (offset < 0 || offset >= end)
        return QByteArray("");
    // The whole groups that hold the characters, and the bytes they encode.
    const qint64 firstGroup = offset / 4;
    const qint64 byteStart = firstGroup * 3;
    // The last group may stand for fewer than three bytes: with 10 bytes, end 16 gives 12, cut to
    // 10, and the encoder adds the padding.
    const qint64 byteEnd = std::min(size(), (end + 3) / 4 * 3);
    QByteArray bytes;
    if (m_file) {
        // Copies of a stream share one QFile and so one read position, hence the seek before each
        // read.
        if (!m_file->seek(byteStart))
            throw Exception(ChangedText(m_file->fileName()));
        bytes = m_file->read(byteEnd - byteStart);
        if (bytes.size() != byteEnd - byteStart)
            throw Exception(ChangedText(m_file->fileName()));
    } else {
        bytes = m_bytes.mid(byteStart, byteEnd - byteStart);
    }
    const QByteArray text = bytes.toBase64();
    const qint64 skip = offset - firstGroup * 4;
    return skip == 0 && text.size() == end - offset ? text : text.mid(skip, end - offset);
}

QByteArray TRpcStream::bytes() const
{
    if (!m_file)
        return m_bytes;
    if (!m_file->seek(0))
        throw Exception(ChangedText(m_file->fileName()));
    QByteArray content = m_file->read(m_size);
    if (content.size() != m_size)
        throw Exception(ChangedText(m_file->fileName()));
    // An empty file is still a stream, while a null array would mean none.
    return content.isNull() ? QByteArray("") : content;
}

namespace rpc {

QByteArray ReadBlock(QIODevice &device, qint64 size)
{
    QByteArray block(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device.read(block.data() + done, size - done);
        if (n < 0)
            throw Exception(SvrText(TSvrText::CannotReadTheFileToSend, device.errorString()));
        // Zero bytes need not be the end on a sequential device, so more is waited for, without a
        // time limit; the block ends short only when that wait fails.
        if (n == 0 && !device.waitForReadyRead(-1))
            break;
        done += n;
    }
    block.truncate(done);
    return block;
}

void TBase64Writer::write(const QString &piece)
{
    const QByteArray text = m_pending.isEmpty() ? piece.toLatin1() : m_pending + piece.toLatin1();
    // With "QU" pending and "JDRA" arriving there are 6 characters: 4 are decoded now and "RA"
    // waits.
    const qsizetype whole = text.size() / 4 * 4;
    decode(QByteArray::fromRawData(text.constData(), whole));
    m_pending = text.mid(whole);
}

// Must follow the last piece, or characters still pending never reach the device. A second call
// writes nothing more, as the pending text is emptied here.
qint64 TBase64Writer::finish()
{
    decode(std::exchange(m_pending, QByteArray()));
    return m_written;
}

void TBase64Writer::decode(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Exception(SvrText(TSvrText::ExpectedAStream));
    if (m_device.write(decoded.decoded) != decoded.decoded.size())
        throw Exception(SvrText(TSvrText::CannotWriteTheFileReceived, m_device.errorString()));
    m_written += decoded.decoded.size();
}

TRpcAnswerStreams::TRpcAnswerStreams() : m_outer(CurrentAnswer)
{
    CurrentAnswer = this;
}

// Scopes must end in the reverse order of their making, on the same thread, for the outer one to
// become current again.
TRpcAnswerStreams::~TRpcAnswerStreams()
{
    CurrentAnswer = m_outer;
}

TRpcStream TRpcAnswerStreams::take(const QJsonValue &value)
{
    if (!value.isObject())
        return TRpcStream();
    const QJsonObject object = value.toObject();
    const qint64 index = object.size() == 1 ? object.value(StreamKey).toInteger(-1) : -1;
    if (index < 0 || index >= qint64(m_streams.size()))
        return TRpcStream();
    // The stream is moved out but its slot stays, so the other indexes remain right; taking the
    // same index again gives no stream.
    return std::exchange(m_streams[size_t(index)], TRpcStream());
}

QJsonValue StreamToJson(const TRpcStream &stream)
{
    if (stream.isNull())
        return QJsonValue::Null;
    if (stream.base64Length() <= PartSize || !CurrentAnswer)
        return QString::fromLatin1(stream.bytes().toBase64());
    CurrentAnswer->m_streams.push_back(stream);
    return QJsonObject{{StreamKey, qint64(CurrentAnswer->m_streams.size() - 1)}};
}

} // namespace rpc
