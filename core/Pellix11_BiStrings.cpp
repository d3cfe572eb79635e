/*
 * Holds tables of numbered Arabic and English text pairs, looks texts up by ID in the current
 * reading direction, and stores a table as one tagged byte value. Add is the way in for new pairs,
 * also when Assign copies a table or ReadItems loads one; it keeps IDs unique and ascending, and
 * its policy decides what happens to an ID already present. The Ask policy goes through a
 * process-wide hook guarded by a mutex. The byte writers and ValueReader mirror each other, so a
 * change to one side needs the same change on the other.
 */
#include "core/Pellix11_BiStrings.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Questions
// ---------------------------------------------------------------------------------------------

namespace {

std::mutex &hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

TQuestionHook &biStringsHook()
{
    static TQuestionHook hook;
    return hook;
}

// Returns a copy, so the lock is released before the question runs; a hook that installs another
// hook while it is being called would otherwise deadlock on the same mutex.
TQuestionHook currentBiStringsHook()
{
    const std::lock_guard lock(hookMutex());
    return biStringsHook();
}

// False as well when no application object exists, so a program without one never gets a question
// on screen.
bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void SetBiStringsQuestionHook(TQuestionHook hook)
{
    const std::lock_guard lock(hookMutex());
    biStringsHook() = std::move(hook);
}

// The hook runs only when one is set and the caller is on the GUI thread. Otherwise the default
// answer is returned at once and the log records which answer was taken.
bool AskTableQuestion(const TQuestionHook &hook, const QString &text, bool yesIsDefault)
{
    if (hook && onGuiThread())
        return hook(text, yesIsDefault);
    QString line = text;
    // Joins the parts of the question so that it takes one line in the log.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    WriteLog(QStringLiteral("Question not shown, answered %1: %2")
                 .arg(yesIsDefault ? QStringLiteral("Yes") : QStringLiteral("No"), line));
    return yesIsDefault;
}

// ---------------------------------------------------------------------------------------------
// Stored items
// ---------------------------------------------------------------------------------------------

namespace {

// The tag byte in front of each stored value. The numbers are part of the stored form, so changing
// one makes values already written unreadable.
enum ValueMarker : char {
    vaNull = 0x00,
    vaList = 0x01,
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaString = 0x06,
    vaLString = 0x0C,
    vaWString = 0x12,
    vaUTF8String = 0x14,
};

void appendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Takes the narrowest width that holds the value: 127 is stored as 02 7F, 200 as 03 C8 00, and
// 40000 needs the four-byte form.
void writeInteger(QByteArray &out, qint32 value)
{
    if (value >= -128 && value <= 127) {
        out.append(char(vaInt8));
        out.append(char(qint8(value)));
    } else if (value >= -32768 && value <= 32767) {
        char bytes[2];
        qToLittleEndian(qint16(value), bytes);
        out.append(char(vaInt16));
        out.append(bytes, 2);
    } else {
        out.append(char(vaInt32));
        appendInt32(out, value);
    }
}

void writeString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // UTF-8 is used only when it is strictly shorter than two bytes per UTF-16 unit. "abc" takes 3
    // bytes against 6 and becomes 06 03 61 62 63. Four Arabic letters take 8 against 8, so they go
    // out as vaWString, and so does an empty text (0 against 0), with length 0.
    if (utf8.size() < 2 * text.size()) {
        const bool ascii = std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii) {
            out.append(char(vaUTF8String));
            appendInt32(out, qint32(utf8.size()));
        } else if (utf8.size() <= 255) {
            // The short form has a single length byte, so 255 is the longest text it can carry.
            out.append(char(vaString));
            out.append(char(uchar(utf8.size())));
        } else {
            out.append(char(vaLString));
            appendInt32(out, qint32(utf8.size()));
        }
        out.append(utf8);
        return;
    }
    out.append(char(vaWString));
    // This length counts UTF-16 units, not bytes; readUtf16 doubles it again.
    appendInt32(out, qint32(text.size()));
    for (const QChar unit : text) {
        char bytes[2];
        qToLittleEndian(unit.unicode(), bytes);
        out.append(bytes, 2);
    }
}

[[noreturn]] void invalidValue()
{
    throw EReadError(QStringLiteral("Invalid property value"));
}

[[noreturn]] void readPastEnd()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

// Reads one stored value from the front of a byte array; every read checks the bytes are there
// before taking them, so a damaged length never reads or allocates past the value.
class ValueReader
{
public:
    explicit ValueReader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos >= m_bytes.size(); }

    char readMarker()
    {
        need(1);
        return m_bytes.at(m_pos++);
    }

    qint32 readInteger()
    {
        switch (readMarker()) {
        case vaInt8:
            // The signed cast restores negative numbers: a stored FF reads back as -1.
            return qint8(take(1).at(0));
        case vaInt16:
            return qFromLittleEndian<qint16>(take(2).constData());
        case vaInt32:
            return readInt32();
        default:
            invalidValue();
        }
    }

    QString readString()
    {
        switch (readMarker()) {
        case vaString:
            // The inner take fetches the length byte, the outer one the text. Without the uchar
            // cast, a length above 127 would turn negative where char is signed.
            return QString::fromUtf8(take(uchar(take(1).at(0))));
        case vaLString:
        // Both tags share one branch because the ASCII bytes written under vaLString are valid
        // UTF-8 too.
        case vaUTF8String:
            return QString::fromUtf8(take(readLength()));
        case vaWString:
            return readUtf16(readLength());
        default:
            invalidValue();
        }
    }

private:
    void need(qint64 count) const
    {
        // Compares with the bytes left instead of adding count to the position, so a huge count
        // cannot overflow the sum.
        if (count < 0 || count > m_bytes.size() - m_pos)
            readPastEnd();
    }

    QByteArray take(qint64 count)
    {
        need(count);
        const QByteArray part = m_bytes.mid(m_pos, count);
        m_pos += count;
        return part;
    }

    qint32 readInt32() { return qFromLittleEndian<qint32>(take(4).constData()); }

    // Widened to 64 bits so that doubling the largest length in readUtf16 still fits.
    qint64 readLength()
    {
        const qint32 length = readInt32();
        if (length < 0)
            readPastEnd();
        return length;
    }

    QString readUtf16(qint64 units)
    {
        // Taken before the string is allocated, so a length beyond the data throws first.
        const QByteArray raw = take(2 * units);
        QString text(units, Qt::Uninitialized);
        for (qint64 i = 0; i < units; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(raw.constData() + 2 * i));
        return text;
    }

    // A reference, not a copy: the byte array must outlive the reader.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

// The layout is the list tag, the item count, then ID, Arabic and English for each item, and a
// closing vaNull. An empty list gives 01 02 00 00.
QByteArray WriteBilingualItems(const QList<TxBilingualItem> &items)
{
    QByteArray out;
    out.append(char(vaList));
    writeInteger(out, qint32(items.size()));
    for (const TxBilingualItem &item : items) {
        writeInteger(out, item.ID);
        writeString(out, item.Arabic);
        writeString(out, item.English);
    }
    out.append(char(vaNull));
    return out;
}

// Throws EReadError on a wrong tag, on missing bytes and on bytes left after the closing tag. The
// list grows item by item, so a count larger than the data fails at the first missing byte instead
// of reserving memory for it. Order and duplicate IDs are returned as stored.
QList<TxBilingualItem> ReadBilingualItems(const QByteArray &value)
{
    ValueReader reader(value);
    if (reader.readMarker() != vaList)
        invalidValue();
    const qint32 count = reader.readInteger();
    QList<TxBilingualItem> items;
    for (qint32 i = 0; i < count; ++i) {
        TxBilingualItem item;
        item.ID = reader.readInteger();
        item.Arabic = reader.readString();
        item.English = reader.readString();
        items.append(item);
    }
    if (reader.readMarker() != vaNull)
        invalidValue();
    if (!reader.atEnd())
        readPastEnd();
    return items;
}

// ---------------------------------------------------------------------------------------------
// TxBiStrings
// ---------------------------------------------------------------------------------------------

namespace {

const QString kAddExists = QStringLiteral("TxBiStrings.Add\r\nItem ID already exists.");
const QString kAddReplace = QStringLiteral(
    "TxBiStrings.Add\r\nItem ID already exists. Do you want to replace existing item?");

} // namespace

// The policy matters only when the ID is already present; a new ID is inserted under any policy.
void TxBiStrings::Add(qint32 id, const QString &arabic, const QString &english, TxAddPolicy policy)
{
    const int index = IndexOfID(id);
    if (index < 0) {
        m_items.append({id, arabic, english});
        sortByID();
        return;
    }
    switch (policy) {
    case TxAddPolicy::Replace:
        break;
    case TxAddPolicy::Keep:
        return;
    case TxAddPolicy::Ask:
        // The default is No, so where the question cannot be shown the existing item stays.
        if (!AskTableQuestion(currentBiStringsHook(), kAddReplace, false))
            return;
        break;
    case TxAddPolicy::NewID: {
        const qint32 largest = m_items.last().ID; // the table is sorted
        // Adding 1 to the largest 32-bit ID would overflow, so that case is refused. Otherwise,
        // with IDs 1, 2 and 5, adding 2 again stores the new texts under 6.
        if (largest == std::numeric_limits<qint32>::max())
            ShowErrorAbort(kAddExists);
        m_items.append({largest + 1, arabic, english});
        sortByID();
        return;
    }
    case TxAddPolicy::Refuse:
    default:
        ShowErrorAbort(kAddExists);
    }
    // Reached for Replace and for a Yes to the question. Only the texts change, so the table needs
    // no new sort.
    m_items[index].Arabic = arabic;
    m_items[index].English = english;
}

// The reading direction is asked for at each call, so the same ID can give the other language
// later. An unknown ID shows an error and aborts; it does not return an empty text.
QString TxBiStrings::GetText(qint32 id) const
{
    const int index = IndexOfID(id);
    if (index < 0)
        ShowErrorAbort(QStringLiteral("The item (") + QString::number(id) + QStringLiteral(") does not exist."));
    const TxBilingualItem &item = m_items.at(index);
    return IsRightToLeft() ? item.Arabic : item.English;
}

TxBilingualItem TxBiStrings::GetBilingualItem(int index) const
{
    if (index < 0 || index >= Count())
        ShowErrorAbort(QStringLiteral("TxBiStrings.GetBilingualItem: item index out of range."));
    return m_items.at(index);
}

// Gives the position in the sorted table, which a later Add can shift, or -1 when the ID is
// absent.
int TxBiStrings::IndexOfID(qint32 id) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items.at(i).ID == id)
            return i;
    }
    return -1;
}

void TxBiStrings::Assign(const TxBiStrings *source)
{
    if (!source)
        ShowErrorAbort(QStringLiteral("TxBiStrings.Assign: Incompatible source."));
    // Clearing first and then copying from ourselves would empty the table.
    if (source == this)
        return;
    Clear();
    for (const TxBilingualItem &item : source->m_items)
        Add(item.ID, item.Arabic, item.English, TxAddPolicy::Replace);
}

QByteArray TxBiStrings::WriteItems() const
{
    return WriteBilingualItems(m_items);
}

void TxBiStrings::ReadItems(const QByteArray &value)
{
    // Parsed in full first, so a damaged value leaves the table as it was.
    const QList<TxBilingualItem> stored = ReadBilingualItems(value);
    // From here the old contents are gone. Items go in under Keep, so if the stored value repeats
    // an ID, its first occurrence wins.
    Clear();
    for (const TxBilingualItem &item : stored)
        Add(item.ID, item.Arabic, item.English, TxAddPolicy::Keep);
}

// Must run after each append: the NewID policy takes the last item's ID as the largest.
void TxBiStrings::sortByID()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TxBilingualItem &a, const TxBilingualItem &b) { return a.ID < b.ID; });
}

// ---------------------------------------------------------------------------------------------
// Tx11Strings
// ---------------------------------------------------------------------------------------------

Tx11Strings::Tx11Strings(QObject *owner) : QObject(owner)
{}

// ---------------------------------------------------------------------------------------------
// Multi-pattern replacement
// ---------------------------------------------------------------------------------------------

QString Replace(const QString &text, const QStringList &patterns, const QStringList &values, int flags)
{
    if (patterns.size() != values.size())
        ShowErrorAbort(QStringLiteral("Replace: number of patterns doesn't match number of data elements."));
    QString result = text;
    // The pairs run one after another on the same text, so a later pattern also matches what an
    // earlier one inserted: "a" with a→b and then b→c ends as "c". The order of the lists
    // therefore matters.
    for (qsizetype i = 0; i < patterns.size(); ++i)
        result = StrReplace(result, patterns.at(i), values.at(i), flags);
    return result;
}
