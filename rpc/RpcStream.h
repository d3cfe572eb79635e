#pragma once

// A stream a server method answers (docs/wire.md, "How a method returns a stream"): bytes in
// memory, or a file opened when the method made the stream and read part by part as the client
// fetches it, so that a file never lies whole in the server's memory.
//
// On the wire a stream is its standard Base64 text, like a QByteArray: a stream of at most
// rpc::PartSize characters goes in the answer itself; a longer one is kept by the session and the
// answer carries its reference {"rpc.parts": n, "length": 4 * ceil(size / 3)}; each rpc.getPart
// then reads the bytes of that part from the open file and encodes them. The file stays open
// until its last part is fetched or the session ends: a file replaced meanwhile (written under
// another name and renamed over it, as the file store writes) is still served as it was when the
// method opened it; one cut short in place fails the part with an error instead of sending
// other bytes.
//
// In-process (tests, a method calling another) a stream converts to the QByteArray of its whole
// content.

#include "core/Server_Limits.h"
#include "rpc/RpcValue.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <vector>

class QFile;
class QIODevice;

class TRpcStream
{
public:
    // No stream: null on the wire.
    TRpcStream() = default;
    // The bytes as they are (a null array is no stream).
    TRpcStream(QByteArray bytes); // NOLINT: a method may answer its bytes as before
    // The file, opened for reading now. When it cannot be read: no stream with the system's
    // reason in *error, or, without error, Exception ("Cannot read <path>: <reason>").
    static TRpcStream fromFile(const QString &path, QString *error = nullptr);

    bool isNull() const { return !m_file && m_bytes.isNull(); }
    bool isFile() const { return m_file != nullptr; }
    // The stream's bytes in all.
    qint64 size() const { return m_file ? m_size : m_bytes.size(); }
    // The length of its Base64 text: 4 * ceil(size / 3).
    qint64 base64Length() const { return (size() + 2) / 3 * 4; }
    // The characters [offset, offset + count) of its Base64 text (fewer at its end) in Latin-1,
    // read from the file when it is one. Raises Exception when the file can no longer give its
    // bytes.
    QByteArray base64(qint64 offset, qint64 count) const;

    // The whole content (a null array for no stream). For streams known to be short.
    QByteArray bytes() const;
    operator QByteArray() const { return bytes(); } // NOLINT: the in-process value of a method

    friend bool operator==(const TRpcStream &a, const QByteArray &b) { return a.bytes() == b; }
    friend bool operator==(const TRpcStream &a, const char *b) { return a.bytes() == QByteArray(b); }

private:
    std::shared_ptr<QFile> m_file;
    qint64 m_size = 0;
    QByteArray m_bytes;
};

namespace rpc {

// Base64 letters per part of a stream, and the bytes they encode: parts start and end on whole
// groups of four letters, so each encodes on its own.
inline constexpr qint64 StreamPartBytes = qint64(1024) * 1024 / 4 * 3;
// The most files one session serves at once: a stream kept beyond them drops the session's
// oldest file not yet fetched whole (its parts are then refused as a value it does not hold).
inline constexpr qsizetype MaxServedFiles = ServerLimitDefault(TServerLimit::MaxServedFiles);

// The streams the answer of the call running on this thread keeps for rpc.getPart, from
// construction to destruction (the dispatcher makes one around each method).
class TRpcAnswerStreams
{
public:
    TRpcAnswerStreams();
    ~TRpcAnswerStreams();
    TRpcAnswerStreams(const TRpcAnswerStreams &) = delete;
    TRpcAnswerStreams &operator=(const TRpcAnswerStreams &) = delete;

    // The stream an answer's value {"rpc.stream": i} stands for; null when it stands for none.
    TRpcStream take(const QJsonValue &value);

private:
    friend QJsonValue StreamToJson(const TRpcStream &stream);
    std::vector<TRpcStream> m_streams;
    TRpcAnswerStreams *m_outer = nullptr;
};

// Up to `size` bytes read from the device, fewer only at its end. Raises Exception with the
// device's reason when it cannot be read.
QByteArray ReadBlock(QIODevice &device, qint64 size);

// Base64 text arriving piece by piece (pieces may split its groups), decoded and written to a
// device as each whole group arrives. Raises Exception when the text is not Base64 or the
// device cannot take the bytes.
class TBase64Writer
{
public:
    explicit TBase64Writer(QIODevice &device) : m_device(device) {}
    void write(const QString &piece);
    // Writes the last group; the bytes written in all.
    qint64 finish();

private:
    void decode(const QByteArray &text);

    QIODevice &m_device;
    QByteArray m_pending; // the part of a group still to come
    qint64 m_written = 0;
};

// A stream as an answer's value: null, its Base64 text when it fits in a part (or when no call
// is running on this thread), else the reference {"rpc.stream": i} to the running call's kept
// stream, which the dispatcher turns into the reference of its parts.
QJsonValue StreamToJson(const TRpcStream &stream);

} // namespace rpc

// A stream travels as a QByteArray does: Base64 text, null for no stream.
template <>
struct TRpcValue<TRpcStream>
{
    static QJsonValue toJson(const TRpcStream &value) { return rpc::StreamToJson(value); }
    static TRpcStream fromJson(const QJsonValue &value) { return TRpcValue<QByteArray>::fromJson(value); }
};
