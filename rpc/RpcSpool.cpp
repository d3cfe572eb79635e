#include "rpc/RpcSpool.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <string_view>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rpc {

namespace {

thread_local TRpcSpoolScope *CurrentScope = nullptr;

bool IsBase64Letter(char c)
{
    static const auto letters = [] {
        std::array<bool, 256> table{};
        for (const char l : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
            table[uchar(l)] = true;
        return table;
    }();
    return letters[uchar(c)];
}

// Where the text's Base64 ends: the index of its first character that is neither a letter of the
// alphabet nor padding that only padding follows; text.size() when it is all Base64. The text
// is in Latin-1 (a character beyond it became "?", which is no letter).
qsizetype Base64End(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsBase64Letter(text.at(i)))
            continue;
        if (text.at(i) != '=')
            return i;
        for (qsizetype j = i; j < text.size(); ++j) {
            if (text.at(j) != '=')
                return j;
        }
        return text.size();
    }
    return text.size();
}

QString StreamText()
{
    return QStringLiteral("expected a stream as Base64 text");
}

} // namespace

TRpcSpooledValue::TRpcSpooledValue(TRpcPartBudget *budget, const QString &owner) : m_charge(budget, owner)
{}
TRpcSpooledValue::~TRpcSpooledValue()
{
    if (m_map && m_file)
        m_file->unmap(m_map);
}
TRpcSpooledValue::TRpcSpooledValue(TRpcSpooledValue &&) noexcept = default;
TRpcSpooledValue &TRpcSpooledValue::operator=(TRpcSpooledValue &&) noexcept = default;

void TRpcSpooledValue::append(const QString &part)
{
    if (part.isEmpty())
        return;
    if (m_file) {
        // m_text: the partial group the last part ended with, mostly none (no copy of the part then)
        spool(m_text.isEmpty() ? part : QString(m_text + part));
        m_length += part.size();
        return;
    }
    if (!m_notBase64) {
        // Short while Base64 (so at most SpoolThreshold characters to look at again).
        const QString pending = m_text + part;
        const QByteArray letters = pending.toLatin1();
        m_notBase64 = Base64End(letters) < letters.size();
        if (!m_notBase64 && pending.size() >= SpoolThreshold) {
            startFile();
            m_charge.giveMemory(m_text.size());
            m_text.clear();
            spool(pending);
            m_length += part.size();
            return;
        }
    }
    m_charge.takeMemory(part.size());
    m_text += part;
    m_length += part.size();
}

void TRpcSpooledValue::startFile()
{
    m_charge.checkDescriptors();
    // Without a name where the system allows it (O_TMPFILE): a crash leaves nothing, yet the file
    // can take a name once finished. It is made as a new file of the server's is (0666 less the
    // umask), for it may become one.
    const int descriptor = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                                  0666);
    if (descriptor >= 0) {
        auto file = std::make_unique<QFile>();
        if (!file->open(descriptor, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(descriptor);
            throw Exception(SvrText(TSvrText::ReceivedValueNotKept, file->errorString()));
        }
        m_file = std::move(file);
        m_linkable = true;
        return;
    }
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("varnhold-part-XXXXXX")));
    if (!file->open())
        throw Exception(SvrText(TSvrText::ReceivedValueNotKept, file->errorString()));
    // Written and read through its descriptor only: without a name, a crash leaves nothing.
    file->setAutoRemove(false);
    ::unlink(QFile::encodeName(file->fileName()).constData());
    m_file = std::move(file);
}

// Base64 text after the full groups in the file: full groups before any padding are decoded now;
// the rest waits for the next part or the end. Text that is not Base64 after all goes back to
// memory.
void TRpcSpooledValue::spool(const QString &pending)
{
    const QByteArray letters = pending.toLatin1();
    if (Base64End(letters) < letters.size()) {
        keepAsText(pending);
        return;
    }
    const qsizetype padding = letters.indexOf('=');
    const qsizetype full = (padding < 0 ? letters.size() : padding) / 4 * 4;
    write(QByteArray::fromBase64(QByteArray::fromRawData(letters.constData(), full)));
    m_groupBytes = m_file->pos();
    m_text = pending.mid(full);
}

void TRpcSpooledValue::write(const QByteArray &decoded, bool charge)
{
    if (charge)
        m_charge.takeDisk(decoded.size(), QDir::tempPath());
    if (m_file->write(decoded) != decoded.size())
        throw Exception(SvrText(TSvrText::ReceivedValueNotKept, m_file->errorString()));
}

// Text that is not Base64 after all: back to memory, the file's groups encoded again.
void TRpcSpooledValue::keepAsText(const QString &pending)
{
    m_notBase64 = true;
    const QString text = readBack();
    m_charge.takeMemory(text.size() + pending.size());
    m_file.reset();
    m_charge.giveAllDisk();
    m_text = text + pending;
}

// The Base64 of the file's full groups, read through the file's descriptor.
QString TRpcSpooledValue::readBack() const
{
    if (!m_file->flush())
        throw Exception(SvrText(TSvrText::ReceivedValueNotReadBack, m_file->errorString()));
    QString text;
    text.reserve(m_groupBytes / 3 * 4 + m_text.size());
    QByteArray chunk;
    for (qint64 done = 0; done < m_groupBytes;) {
        chunk.resize(std::min<qint64>(3 * 256 * 1024, m_groupBytes - done));
        const ssize_t read = ::pread(m_file->handle(), chunk.data(), size_t(chunk.size()), off_t(done));
        if (read <= 0)
            throw Exception(SvrText(TSvrText::ReceivedValueNotReadBack, QString::fromLocal8Bit(std::strerror(errno))));
        chunk.resize(read);
        text += QString::fromLatin1(chunk.toBase64());
        done += read;
    }
    return text;
}

QString TRpcSpooledValue::text() const
{
    return m_file ? readBack() + m_text : m_text;
}

QByteArray TRpcSpooledValue::bytes()
{
    if (!m_file) {
        auto decoded = QByteArray::fromBase64Encoding(m_text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Exception(StreamText());
        return decoded.decoded.isNull() ? QByteArray("") : decoded.decoded;
    }
    if (!m_finished) {
        auto tail = QByteArray::fromBase64Encoding(m_text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!tail)
            throw Exception(StreamText());
        write(tail.decoded, false); // at most two bytes, in the call
        if (!m_file->flush())
            throw Exception(SvrText(TSvrText::ReceivedValueNotKept, m_file->errorString()));
        m_finished = true;
    }
    struct stat status
    {};
    if (::fstat(m_file->handle(), &status) != 0)
        throw Exception(SvrText(TSvrText::ReceivedValueNotReadBack, QString::fromLocal8Bit(std::strerror(errno))));
    const qint64 size = status.st_size;
    if (size == 0)
        return QByteArray("");
    if (!m_map) {
        m_map = m_file->map(0, size);
        m_mapSize = m_map ? size : 0;
    }
    if (!m_map)
        throw Exception(SvrText(TSvrText::ReceivedValueNotReadBack, m_file->errorString()));
    return QByteArray::fromRawData(reinterpret_cast<const char *>(m_map), size);
}

bool TRpcSpooledValue::isMapping(const QByteArray &bytes) const
{
    return m_map && bytes.constData() == reinterpret_cast<const char *>(m_map) && bytes.size() <= m_mapSize;
}

TSpoolLink TRpcSpooledValue::linkTo(const QByteArray &bytes, const QString &path, QString *failure)
{
    if (!m_linkable || m_linked || !m_finished || !isMapping(bytes) || bytes.size() != m_mapSize)
        return TSpoolLink::Copy;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray descriptor = "/proc/self/fd/" + QByteArray::number(m_file->handle());
    if (::linkat(AT_FDCWD, descriptor.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0)
        return TSpoolLink::Copy;
    if (::fsync(m_file->handle()) != 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(name.constData());
        return TSpoolLink::Failed;
    }
    m_linked = true;
    return TSpoolLink::Linked;
}

TRpcSpoolScope::TRpcSpoolScope() : m_outer(CurrentScope)
{
    CurrentScope = this;
}

TRpcSpoolScope::~TRpcSpoolScope()
{
    CurrentScope = m_outer;
}

TRpcSpooledValue *TRpcSpoolScope::add(qsizetype parameter, TRpcSpooledValue value)
{
    m_values.emplace_back(parameter, std::make_unique<TRpcSpooledValue>(std::move(value)));
    return m_values.back().second.get();
}

TRpcSpooledValue *SpooledParameter(qsizetype parameter)
{
    if (!CurrentScope)
        return nullptr;
    for (const auto &[position, value] : CurrentScope->m_values) {
        if (position == parameter)
            return value.get();
    }
    return nullptr;
}

TRpcSpooledValue *TRpcSpoolScope::mappingOf(const QByteArray &bytes)
{
    if (!CurrentScope)
        return nullptr;
    for (const auto &[position, value] : CurrentScope->m_values) {
        if (value->isMapping(bytes))
            return value.get();
    }
    return nullptr;
}

TSpoolLink LinkSpooledFile(const QByteArray &bytes, const QString &path, QString *failure)
{
    TRpcSpooledValue *const value = TRpcSpoolScope::mappingOf(bytes);
    return value ? value->linkTo(bytes, path, failure) : TSpoolLink::Copy;
}

void ReleaseReadPages(const QByteArray &bytes, qsizetype upTo)
{
    if (upTo <= 0 || !TRpcSpoolScope::mappingOf(bytes))
        return;
    // The mapping starts on a page; only whole pages before upTo go.
    static const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    const qsizetype length = std::min(upTo, bytes.size()) / page * page;
    if (length > 0)
        ::madvise(const_cast<char *>(bytes.constData()), size_t(length), MADV_DONTNEED);
}

} // namespace rpc
