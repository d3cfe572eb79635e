#pragma once

// A long parameter received part by part (docs/wire.md, "Long values in parts"), kept so that a
// file never lies whole in the server's memory.
//
// While its characters are Base64 (the standard alphabet, '=' only at its end) every full group
// of four is decoded as it arrives and written to a temporary file; the partial group a part ends
// with (a part is at most, not exactly, PartSize characters) waits for the next part. Text of any
// other kind is kept as it is, in memory, like before, and so is a short value (less than
// SpoolThreshold characters), which takes no descriptor. The file has no name: a crash leaves
// nothing behind; made where the system allows (O_TMPFILE), the finished file can be given one
// (LinkSpooledFile), so that an upload becomes its stored file without a copy. The value charges
// the server's part budget (RpcPartBudget.h) for what it holds in memory and on disk, and gives it
// back when it goes.
//
// During a call the spooled values are kept beside the parameters, by position (SpoolScope), and
// the parameter itself is null: nothing in a client's JSON names one. The binding reads them: a
// QByteArray parameter gets the decoded bytes mapped from the file, a parameter of another type
// the text again (the Base64 of the file, re-encoded exactly).

#include "rpc/RpcPartBudget.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QFile;

namespace rpc {

// A Base64 value shorter than this stays in memory as text.
inline constexpr qsizetype SpoolThreshold = 16384;

enum class TSpoolLink { Copy, Linked, Failed };

class TRpcSpooledValue
{
public:
    // Charges the budget, if any, for the owner (RpcPartBudget.h).
    explicit TRpcSpooledValue(TRpcPartBudget *budget = nullptr, const QString &owner = QString());
    ~TRpcSpooledValue();
    TRpcSpooledValue(TRpcSpooledValue &&) noexcept;
    TRpcSpooledValue &operator=(TRpcSpooledValue &&) noexcept;

    // Adds a part. Raises ERpcError when the budget refuses it, Exception when the temporary file
    // cannot be written.
    void append(const QString &part);
    // The characters received so far.
    qint64 length() const { return m_length; }
    // Whether the value lies decoded in a file (else it is text in memory).
    bool isSpooled() const { return m_file != nullptr; }
    // The whole text as it was sent.
    QString text() const;
    // The decoded bytes, mapped from the file and valid while this value lives; raises Exception
    // ("expected a stream as Base64 text") when the text's end is not Base64.
    QByteArray bytes();
    // Whether the bytes are this value's mapping.
    bool isMapping(const QByteArray &bytes) const;
    // See LinkSpooledFile.
    TSpoolLink linkTo(const QByteArray &bytes, const QString &path, QString *failure);

private:
    void startFile();
    void spool(const QString &pending);
    void keepAsText(const QString &pending);
    QString readBack() const;
    void write(const QByteArray &decoded, bool charge = true);

    std::unique_ptr<QFile> m_file;
    QString m_text; // text in memory: all of it; spooled: the partial group still to decode
    qint64 m_length = 0;
    qint64 m_groupBytes = 0; // the bytes of the full groups in the file (the tail follows at the end)
    bool m_finished = false;
    bool m_notBase64 = false; // in memory for good: the text is not Base64
    bool m_linkable = false; // the file was made without a name and may be given one
    bool m_linked = false; // the file has been given a name (once at most)
    TRpcPartCharge m_charge;
    uchar *m_map = nullptr;
    qint64 m_mapSize = 0;
};

// The spooled values of the call running on this thread, from construction to destruction.
class TRpcSpoolScope
{
public:
    TRpcSpoolScope();
    ~TRpcSpoolScope();
    TRpcSpoolScope(const TRpcSpoolScope &) = delete;
    TRpcSpoolScope &operator=(const TRpcSpoolScope &) = delete;

    // Keeps the value for the call as the parameter at that position (from 0), whose JSON is null.
    TRpcSpooledValue *add(qsizetype parameter, TRpcSpooledValue value);
    // The value of the call running on this thread whose mapping the bytes are; nullptr if none.
    static TRpcSpooledValue *mappingOf(const QByteArray &bytes);

private:
    friend TRpcSpooledValue *SpooledParameter(qsizetype parameter);
    std::vector<std::pair<qsizetype, std::unique_ptr<TRpcSpooledValue>>> m_values;
    TRpcSpoolScope *m_outer = nullptr;
};

// The spooled value of the running call's parameter at that position; nullptr when it was sent
// whole (or no call runs on this thread).
TRpcSpooledValue *SpooledParameter(qsizetype parameter);

// Tells the system that the bytes before upTo of a parameter mapped from a spooled file (bytes())
// have been read and need not stay in the server's memory: their pages are dropped and, should
// they be read again, come back from the file. A reader copying a long stream calls it as it
// goes, so that the call's resident memory does not grow with the file. Does nothing for any
// other array.
void ReleaseReadPages(const QByteArray &bytes, qsizetype upTo);

// Gives the file of a parameter mapped whole from its spool (bytes()) the new name path, on the
// disk (synced) before the answer, in place of a copy the caller would write there; the file then
// outlives the call under that name, and the value's later calls to this function answer Copy.
// Answers Linked; Copy when the bytes are no such parameter or the file cannot take a name there
// (another file system, a file made with a name, a name in use): the caller writes a copy;
// Failed, with *failure, when the file could not be synced (nothing is left at path).
TSpoolLink LinkSpooledFile(const QByteArray &bytes, const QString &path, QString *failure);

} // namespace rpc
