/*
 * Gives the rest of the program its base services: paths derived from the executable, time text, a
 * trace log, error display, and small text encoders and parsers. InitLibrary fills the paths from
 * the QCoreApplication, so that object must exist before its first call; the log then takes its
 * file name from those paths and falls back to stderr. One mutex covers replacing the paths and
 * the error hook, another the log lines and their shared indentation, and neither is recursive.
 * Most text readers answer unusable input with a plain value (0, false, the text itself) instead
 * of an exception, while ShowErrorAbort ends in a thrown EAbort.
 */
#include "core/Pellix11.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Start-up state
// ---------------------------------------------------------------------------------------------

namespace {

std::mutex &stateMutex()
{
    // A static inside the function is built on first use, so code that runs during static
    // initialisation elsewhere can already call in here.
    static std::mutex mutex;
    return mutex;
}

TAppPaths &appPathsStorage()
{
    static TAppPaths paths;
    return paths;
}

ErrorDisplayHook &errorHook()
{
    static ErrorDisplayHook hook;
    return hook;
}

} // namespace

// The folder always ends in a slash, so names are simply appended: "/opt/app/srv.bin" gives
// "/opt/app/", "/opt/app/Reports/", "/opt/app/srv.ini" and "/opt/app/srv.LOG".
TAppPaths AppPathsFor(const QString &exePath)
{
    const QFileInfo info(QDir::fromNativeSeparators(exePath));
    QString folder = info.path();
    // For a program in a root folder, path() already ends in a slash; a second one would spoil the
    // paths built below.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Only the last suffix is dropped: "srv.1.exe" has the base name "srv.1".
    const QString base = info.completeBaseName();

    TAppPaths paths;
    paths.AppPath = folder;
    paths.ReportsPath = folder + QStringLiteral("Reports/");
    paths.IniFileName = folder + base + QStringLiteral(".ini");
    paths.ExeBaseName = base;
    paths.LogFileName = folder + base + QStringLiteral(".LOG");
    return paths;
}

// Returns a reference to the one stored object, not a copy, so a later SetAppPaths shows through
// references taken earlier.
const TAppPaths &AppPaths()
{
    return appPathsStorage();
}

void SetAppPaths(const TAppPaths &paths)
{
    const std::lock_guard lock(stateMutex());
    appPathsStorage() = paths;
}

// Turns a path inside the program folder into one relative to it, which ProgramFolderPath can
// resolve again after the folder has moved. With the program in "/opt/app/",
// "/opt/app/Reports/a.rpt" becomes "Reports/a.rpt". Paths outside it, and the program folder
// itself, come back whole with forward slashes.
QString ProgramRelativePath(const QString &path)
{
    QString clean = path.trimmed();
    clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (clean.isEmpty() || QDir::isRelativePath(clean))
        return clean;
    const QString program = QDir::cleanPath(AppPaths().AppPath);
    const QString absolute = QDir::cleanPath(clean);
    // The added slash makes the match end at a folder boundary, so "/opt/app2/x" is not taken as
    // lying in "/opt/app". The comparison is case-sensitive.
    if (program.isEmpty() || !absolute.startsWith(program + QLatin1Char('/')))
        return clean;
    const QString relative = absolute.mid(program.size() + 1);
    // cleanPath dropped a trailing slash; it is put back so that a folder path still reads as one.
    return clean.endsWith(QLatin1Char('/')) ? relative + QLatin1Char('/') : relative;
}

// Finds the present place of a stored path: a relative one is resolved against the program folder,
// an absolute one that exists is kept, and one that does not is tried again under the program
// folder. Only that last case may replace an absolute path, and only by something that exists.
QString ProgramFolderPath(const QString &stored)
{
    QString clean = stored.trimmed();
    clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString program = AppPaths().AppPath;
    if (clean.isEmpty())
        return clean;
    if (QDir::isRelativePath(clean))
        return QDir::cleanPath(QDir(program).absoluteFilePath(clean))
            + (clean.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString());
    if (QFileInfo::exists(clean))
        return clean;
    const QString name = QDir(program).dirName();
    // Looks for the program folder's own name in the old path. With the program in "/new/app/",
    // "/old/app/Reports/a.rpt" matches "/app/" at 4. The last match counts, so a parent folder of
    // the same name does not win.
    const qsizetype at = name.isEmpty() ? -1 : clean.lastIndexOf(QLatin1Char('/') + name + QLatin1Char('/'));
    if (at < 0)
        return clean;
    // The 2 skips the slashes around the name: 4 + 3 + 2 = 9 leaves "Reports/a.rpt", which gives
    // "/new/app/Reports/a.rpt".
    const QString rebased = program + clean.mid(at + name.size() + 2);
    return QFileInfo::exists(rebased) ? rebased : clean;
}

const TFormatSettings &FormatSettings()
{
    static const TFormatSettings settings;
    return settings;
}

namespace {

// Length of the run of `ch` starting at `pos`, at most `max`.
int runLength(const QString &text, qsizetype pos, QChar ch, int max)
{
    // The text is lowered but `ch` is not, so callers must pass `ch` in lower case.
    int n = 0;
    while (pos + n < text.size() && n < max && text.at(pos + n).toLower() == ch)
        ++n;
    return n;
}

// One digit means no padding, not cutting: 12 stays "12" with digits 1, while 5 becomes "05" with
// digits 2.
QString twoOrOne(int value, int digits)
{
    return digits >= 2 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
}

} // namespace

// Walks the format once, replacing h, n, s and ampm in either case and copying everything else.
// "h:mm ampm" at 00:05 gives "12:05" and then the AM text. Runs are read at most two letters at a
// time, so a third h starts a new field.
QString FormatTimeText(const QString &format, const QTime &time, const TFormatSettings &settings)
{
    const bool twelveHour = format.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quoted text is copied without its quotes. With no closing quote the rest of the
            // format is literal, and i ends past the size, which stops the loop.
            const qsizetype close = format.indexOf(format.at(i), i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (format.mid(i, 4).compare(QStringLiteral("ampm"), Qt::CaseInsensitive) == 0) {
            out += time.hour() < 12 ? settings.TimeAMString : settings.TimePMString;
            i += 4;
        } else if (c == QLatin1Char('h')) {
            const int n = runLength(format, i, c, 2);
            int hour = time.hour();
            if (twelveHour) {
                // On the twelve-hour clock both 0 and 12 leave 0 here and are shown as 12.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += twoOrOne(hour, n);
            afterHour = true;
            // An m means minutes only once an hour has been written and no minutes since;
            // otherwise it is copied as a letter. An n always means minutes.
            i += n;
        } else if (c == QLatin1Char('n') || (c == QLatin1Char('m') && afterHour)) {
            const int n = runLength(format, i, c, 2);
            out += twoOrOne(time.minute(), n);
            afterHour = false;
            i += n;
        } else if (c == QLatin1Char('s')) {
            const int n = runLength(format, i, c, 2);
            out += twoOrOne(time.second(), n);
            i += n;
        } else {
            out += format.at(i);
            ++i;
        }
    }
    return out;
}

// The work runs once, even when no application object exists yet: the paths then stay as they were
// and a later call does not fill them.
void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
        if (QCoreApplication::instance())
            SetAppPaths(AppPathsFor(QCoreApplication::applicationFilePath()));
    });
}

// Both values are worked out before the call, unlike with the ?: operator, so neither may depend
// on the condition holding.
QVariant IIf(bool condition, const QVariant &first, const QVariant &second)
{
    return condition ? first : second;
}

// Tests only the ranges below: Arabic-Indic digits, vowel marks and added letters such as U+067E
// do not count.
bool AnyArabicChar(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // hamza .. ghain, tatweel .. yeh, and the multiplication sign between them
        if ((u >= 0x0621 && u <= 0x063A) || (u >= 0x0640 && u <= 0x064A) || u == 0x00D7)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Trace log
// ---------------------------------------------------------------------------------------------

namespace {

// Neither flag is tested by the writers below: WriteLog and AppendErrorLog write whatever they
// say, so a caller that wants to respect a flag must ask first.
std::atomic<bool> g_debugLog{false};
std::atomic<bool> g_errorLog{false};
int g_logIndent = 0; // guarded by traceMutex()

std::mutex &traceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Appends one line to the trace log; the caller holds traceMutex().
void appendTraceLine(const QString &line)
{
    // The file is opened and closed for each line, so a changed log path takes effect at the next
    // line. If the name is empty, or opening or writing fails, the line goes to stderr.
    const QString fileName = AppPaths().LogFileName;
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "%s", bytes.constData());
}

} // namespace

bool DebugLogEnabled()
{
    return g_debugLog.load();
}

void SetDebugLogEnabled(bool on)
{
    g_debugLog.store(on);
}

bool ErrorLogEnabled()
{
    return g_errorLog.load();
}

void SetErrorLogEnabled(bool on)
{
    g_errorLog.store(on);
}

void WriteLog(const QString &text)
{
    const std::lock_guard lock(traceMutex());
    appendTraceLine(QString(g_logIndent, QLatin1Char(' ')) + text);
}

// The heading is written at the old depth and what follows stands four blanks deeper. The depth is
// shared by all threads.
void LogIndent(const QString &text)
{
    // WriteLog takes traceMutex() itself, so it has to run before the lock below; calling it with
    // the lock held would deadlock.
    if (!text.isEmpty())
        WriteLog(text);
    const std::lock_guard lock(traceMutex());
    g_logIndent += 4;
}

void LogUnindent()
{
    const std::lock_guard lock(traceMutex());
    // The floor of 0 keeps a surplus LogUnindent from making later LogIndent calls start below the
    // margin.
    g_logIndent = std::max(0, g_logIndent - 4);
}

int LogIndentation()
{
    const std::lock_guard lock(traceMutex());
    return g_logIndent;
}

// Goes to the same file as WriteLog, but without the indentation.
void AppendErrorLog(const QString &text)
{
    const std::lock_guard lock(traceMutex());
    appendTraceLine(text);
}

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

void SetErrorDisplayHook(ErrorDisplayHook hook)
{
    const std::lock_guard lock(stateMutex());
    errorHook() = std::move(hook);
}

// After the swap the parameter holds the earlier hook, so a caller can install its own for a while
// and put the returned one back.
ErrorDisplayHook ExchangeErrorDisplayHook(ErrorDisplayHook hook)
{
    const std::lock_guard lock(stateMutex());
    std::swap(errorHook(), hook);
    return hook;
}

bool IsAbortMessage(const QString &text)
{
    return text.compare(QStringLiteral("Operation aborted"), Qt::CaseInsensitive) == 0;
}

// An abort message is dropped silently: it marks a stop that needs no display.
void ShowErrorText(const QString &text)
{
    if (IsAbortMessage(text))
        return;
    // The hook is copied under the lock and called after its release, so a hook may itself show an
    // error or change the hook without deadlock.
    ErrorDisplayHook hook;
    {
        const std::lock_guard lock(stateMutex());
        hook = errorHook();
    }
    if (hook)
        hook(text);
    else
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Throws even when the text was an abort message and nothing was shown, so control never returns
// to the caller.
void ShowErrorAbort(const QString &text)
{
    ShowErrorText(text);
    throw EAbort();
}

void ShowErrorAbort(const QString &arabic, const QString &english)
{
    ShowErrorAbort(BiText(arabic, english));
}

// ---------------------------------------------------------------------------------------------
// Letter-pair encoding
// ---------------------------------------------------------------------------------------------

namespace {

constexpr ushort kLetterA = 65;

// The decoded code units of a letter-pair text, before any byte interpretation.
QList<ushort> decodeUnits(const QString &encoded)
{
    QList<ushort> units;
    units.reserve((encoded.size() + 1) / 2);
    for (int i = 0; i < encoded.size(); i += 2) {
        // An odd last letter is paired with code 0, which gives a value outside the byte range for
        // an ordinary letter: a lone "A" gives 0 - 1040, wrapped to 64496.
        const QChar second = i + 1 < encoded.size() ? encoded.at(i + 1) : QChar(0);
        units.append(DecodeLetterPair(encoded.at(i), second).unicode());
    }
    return units;
}

} // namespace

// Each byte becomes two letters from A to P, the low four bits first: 74 is 4 * 16 + 10 and
// becomes "KE". DecodeLetterPair relies on this order.
QString LetterPairEncodeBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += QChar(kLetterA + c % 16);
        out += QChar(kLetterA + c / 16);
    }
    return out;
}

QString LetterPairEncode(const QString &plain)
{
    return LetterPairEncodeBytes(plain.toUtf8());
}

QChar DecodeLetterPair(QChar first, QChar second)
{
    const int value = (first.unicode() - kLetterA) + 16 * (second.unicode() - kLetterA);
    // In C++ the remainder of a negative number is negative, so 65536 is added and the remainder
    // taken again to land in 0 to 65535.
    return QChar(static_cast<ushort>(((value % 65536) + 65536) % 65536));
}

// Tries three readings in turn: the raw code units if one exceeds a byte, else UTF-8, else
// Latin-1. So "JO" (byte 233, not valid UTF-8 alone) still decodes to a letter.
QString LetterPairDecode(const QString &encoded)
{
    const QList<ushort> units = decodeUnits(encoded);
    QByteArray bytes;
    bytes.reserve(units.size());
    for (const ushort u : units) {
        if (u > 255) {
            // Not a byte text: give the code units back as they are.
            QString raw;
            raw.reserve(units.size());
            for (const ushort v : units)
                raw += QChar(v);
            return raw;
        }
        bytes.append(static_cast<char>(u));
    }
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for more input and the Latin-1 fallback would not be reached.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QByteArray LetterPairDecodeBytes(const QString &encoded)
{
    QByteArray bytes;
    const QList<ushort> units = decodeUnits(encoded);
    bytes.reserve(units.size());
    // Keeps the low eight bits where LetterPairDecode would give the units back: 64496 becomes
    // 240.
    for (const ushort u : units)
        bytes.append(static_cast<char>(u & 0xFF));
    return bytes;
}

// Checks the form only, and an empty text passes. P is the last letter because four bits reach 15.
bool IsLetterPairText(const QString &encoded)
{
    if (encoded.size() % 2 != 0)
        return false;
    for (const QChar c : encoded) {
        if (c < QLatin1Char('A') || c > QLatin1Char('P'))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// URL encoding
// ---------------------------------------------------------------------------------------------

namespace {

// The plus and percent signs are not in this set: UrlEncode gives them their own meaning, so
// literal ones must be escaped to survive UrlDecode.
bool passesUnchanged(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Works on the UTF-8 bytes, so a letter outside ASCII takes several escapes: "a b+é" becomes
// "a+b%2B%C3%A9".
QString UrlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (passesUnchanged(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}

QString UrlDecode(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            // A percent sign without two hex digits after it is kept as it stands, so "100%"
            // decodes to itself.
            out += ' ';
        } else if (c == '%' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 && hexValue(in.at(i + 2)) >= 0) {
            out += static_cast<char>(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2)));
            i += 2;
        } else {
            out += c;
        }
    }
    // Converted only once all bytes are gathered, since one character may be spread over several
    // escapes.
    return QString::fromUtf8(out);
}

QString EncodeFreeText(const QString &text)
{
    // URL encoding comes first and leaves pure ASCII, so every character then takes exactly two
    // letters: a blank becomes "+" and then "LC". DecodeFreeText undoes the steps in reverse.
    return LetterPairEncode(UrlEncode(text));
}

QString DecodeFreeText(const QString &encoded)
{
    return UrlDecode(LetterPairDecode(encoded));
}

// ---------------------------------------------------------------------------------------------
// Text and value utilities
// ---------------------------------------------------------------------------------------------

namespace {

bool isDelimiter(QChar c, const TCharSet &delimiters)
{
    // Characters above 255 are never delimiters; the code test keeps them from reaching the set.
    return c.unicode() <= 255 && delimiters.contains(c);
}

} // namespace

// Removes the word from the front of the text but leaves the delimiter that ended it, which the
// next call skips. Only one is skipped, so empty fields survive: "a,,b" gives "a", "" and "b".
QString CutWord(QString &text, const TCharSet &delimiters)
{
    int start = 0;
    if (!text.isEmpty() && isDelimiter(text.at(0), delimiters))
        start = 1;
    int end = start;
    while (end < text.size() && !isDelimiter(text.at(end), delimiters))
        ++end;
    const QString word = text.mid(start, end - start);
    text.remove(0, end);
    return word;
}

int CutWordInt(QString &text, const TCharSet &delimiters)
{
    return StrToIntOrZero(CutWord(text, delimiters));
}

bool CutWordBool(QString &text, const TCharSet &delimiters)
{
    return TextToBool(CutWord(text, delimiters));
}

// Counts runs of non-delimiters, so unlike CutWord it ignores empty fields: "a,,b" counts 2.
int WordCount(const QString &text, const TCharSet &delimiters)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool delimiter = isDelimiter(c, delimiters);
        if (!delimiter && !inWord)
            ++count;
        inWord = !delimiter;
    }
    return count;
}

// Control characters count as blank, as does an empty text; a no-break space (160) does not.
bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

int StrToIntOrZero(const QString &text)
{
    // The integer reader: leading blanks, an optional sign, then decimal digits, or hex digits
    // after "$" or "0x". Nothing may follow.
    QString s = text;
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    s = s.mid(i);
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.at(0) == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return 0;
    for (const QChar c : s) {
        // toLongLong would itself accept a second sign or trailing blanks, so each character is
        // checked first. The limit of 128 also keeps negative values away from isxdigit.
        const bool digit = c.unicode() < 128 && (base == 10 ? c.isDigit() : isxdigit(c.toLatin1()) != 0);
        if (!digit)
            return 0;
    }
    bool ok = false;
    const qlonglong magnitude = s.toLongLong(&ok, base);
    if (!ok)
        return 0;
    if (base == 16) {
        // Hex texts name the 32 bits themselves: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFLL)
            return 0;
        const auto bits = static_cast<qint32>(static_cast<quint32>(magnitude));
        // Negated in 64 bits because the lowest 32-bit value has no positive counterpart in 32;
        // "-$FFFFFFFF" gives 1.
        return negative ? static_cast<int>(-static_cast<qint64>(bits)) : bits;
    }
    const qlonglong value = negative ? -magnitude : magnitude;
    // The sign is applied before the range check, so "-2147483648" is accepted while "2147483648"
    // gives 0.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<int>(value);
}

// QVariant would write booleans in lower case; the capitals match the word TextToBool looks for.
QString VarToText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return value.toString();
}

// Only the word TRUE, in any case, is true; "1", "yes" and a padded " TRUE" are false.
bool TextToBool(const QString &text)
{
    return text.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
}

QString StrReplace(const QString &text, const QString &oldPattern, const QString &newPattern, int flags)
{
    // An empty pattern would match between all characters, so the text is returned unchanged.
    if (oldPattern.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & rfReplaceAll) {
        QString out = text;
        return out.replace(oldPattern, newPattern, cs);
    }
    // Without rfReplaceAll only the first match is replaced, by its position, so later matches
    // stay.
    const qsizetype at = text.indexOf(oldPattern, 0, cs);
    if (at < 0)
        return text;
    QString out = text;
    return out.replace(at, oldPattern.size(), newPattern);
}
