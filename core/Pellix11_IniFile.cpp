#include "core/Pellix11_IniFile.h"

#include "core/Pellix11.h"
#include "core/Server_Texts.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <sys/stat.h>

#include <ctime>
#include <mutex>

namespace {

// Reads and writes of every ini file in the process go one at a time: a write is a read, a change
// and a rewrite of the whole file, and two of them overlapping would lose one change.
std::mutex &iniLock()
{
    static std::mutex mutex;
    return mutex;
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The file as lines, with what is needed to write it back in the same form.
struct IniLines
{
    QStringList lines;
    bool bom = false;
    bool crlf = false;
};

IniLines parseBytes(QByteArray bytes)
{
    IniLines ini;
    if (bytes.startsWith(kUtf8Bom)) {
        ini.bom = true;
        bytes.remove(0, kUtf8Bom.size());
    }
    ini.crlf = bytes.contains("\r\n");
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty() && bytes.isEmpty())
        return ini;
    ini.lines = text.split(QLatin1Char('\n'));
    for (QString &line : ini.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return ini;
}

QByteArray toBytes(const IniLines &ini)
{
    const QString eol = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QByteArray bytes = ini.bom ? kUtf8Bom : QByteArray();
    for (const QString &line : ini.lines)
        bytes += (line + eol).toUtf8();
    return bytes;
}

// True for a "[name]" line; the name is what stands between "[" and the last "]".
bool parseSectionLine(const QString &line, QString *name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool isSectionLine(const QString &line)
{
    return parseSectionLine(line, nullptr);
}

// Splits a "key=value" line; false for comments, section lines and lines without "=".
bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || isSectionLine(line))
        return false;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = trimmed.left(eq).trimmed();
    if (value)
        *value = trimmed.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first "[section]" line naming the section, or -1.
qsizetype findSection(const QStringList &lines, const QString &section)
{
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (parseSectionLine(lines.at(i), &name) && sameName(name, wanted))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at the index.
qsizetype sectionEnd(const QStringList &lines, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < lines.size() && !isSectionLine(lines.at(i)))
        ++i;
    return i;
}

// Index of the first line of the section holding the key, or -1.
qsizetype findKey(const QStringList &lines, qsizetype header, const QString &key, QString *spelling, QString *value)
{
    const QString wanted = key.trimmed();
    const qsizetype end = sectionEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        QString name;
        if (splitKeyLine(lines.at(i), &name, value) && sameName(name, wanted)) {
            if (spelling)
                *spelling = name;
            return i;
        }
    }
    return -1;
}

// Where a new key goes: after the section's last key, else right after its header, so that blank
// lines and comments in front of the next section stay there.
qsizetype insertPoint(const QStringList &lines, qsizetype header)
{
    qsizetype at = header + 1;
    const qsizetype end = sectionEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        QString name;
        if (splitKeyLine(lines.at(i), &name, nullptr))
            at = i + 1;
    }
    return at;
}

QString cutValue(const QString &text)
{
    if (text.size() <= IniMaxValueLength)
        return text;
    qsizetype length = IniMaxValueLength;
    // Never leave half of a surrogate pair at the end.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

[[noreturn]] void raiseCannotWrite(const QString &fileName)
{
    throw Exception(SvrText(TSvrText::UnableToWriteTo, fileName));
}

void checkSingleLine(const QString &section, const QString &key, const QString &value)
{
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        throw Exception(SvrText(TSvrText::TheSettingCannotBeSavedBecause, key));
    }
}

// The file's lines; an empty set when the file does not exist. An existing file that cannot be
// read is an error for a writer: rewriting it would lose everything in it.
IniLines loadForWrite(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return IniLines();
    if (!file.open(QIODevice::ReadOnly))
        raiseCannotWrite(fileName);
    return parseBytes(file.readAll());
}

void setValue(IniLines &ini, const QString &section, const QString &key, const QString &text)
{
    QStringList &lines = ini.lines;
    const qsizetype header = findSection(lines, section);
    if (header < 0) {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        lines.append(key.trimmed() + QLatin1Char('=') + text);
        return;
    }
    QString spelling;
    const qsizetype at = findKey(lines, header, key, &spelling, nullptr);
    if (at >= 0)
        lines[at] = spelling + QLatin1Char('=') + text;
    else
        lines.insert(insertPoint(lines, header), key.trimmed() + QLatin1Char('=') + text);
}

void saveAtomically(const QString &fileName, const IniLines &ini)
{
    const QByteArray bytes = toBytes(ini);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        raiseCannotWrite(fileName);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        raiseCannotWrite(fileName);
    }
    if (!file.commit())
        raiseCannotWrite(fileName);
}

// What identifies one state of a file: a save puts a new file in its place (another inode), an
// edit in place moves its times or its size.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &other) const
    {
        const auto same = [](const timespec &a, const timespec &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && same(modified, other.modified) && same(changed, other.changed);
    }
};

FileStamp stampOf(const QString &fileName)
{
    struct stat status
    {};
    FileStamp stamp;
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

// A file's times move in the system's clock steps (some milliseconds), so an edit in place of the
// same size soon after a read may leave the stamp as it was: a file changed this recently is read
// again at every call until its last change is this far behind.
constexpr time_t kSettledSeconds = 2;

bool settled(const FileStamp &stamp)
{
    if (!stamp.exists)
        return true;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t last = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    return now.tv_sec - last > kSettledSeconds;
}

// The files read, as last read: a read parses a file once, and again only once its stamp has
// moved. Under iniLock().
struct ReadFile
{
    FileStamp stamp;
    bool settled = false;
    IniLines ini;
};

QHash<QString, ReadFile> &readFiles()
{
    static QHash<QString, ReadFile> files;
    return files;
}

// Under iniLock(): the file's lines as they are now (none when it cannot be read).
const IniLines &linesOf(const QString &fileName)
{
    // The program reads a handful of files; a caller naming many does not grow this without end.
    constexpr qsizetype kMostFiles = 64;
    QHash<QString, ReadFile> &files = readFiles();
    const FileStamp stamp = stampOf(fileName);
    const auto found = files.find(fileName);
    if (found != files.end() && found->settled && found->stamp == stamp)
        return found->ini;
    if (found == files.end() && files.size() >= kMostFiles)
        files.clear();
    ReadFile &entry = files[fileName];
    // Stamped before the read: a change while it reads moves the stamp, and the next call reads again.
    entry.stamp = stamp;
    entry.settled = settled(stamp);
    QFile file(fileName);
    entry.ini = file.open(QIODevice::ReadOnly) ? parseBytes(file.readAll()) : IniLines();
    return entry.ini;
}

} // namespace

QString IniValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

QVariant ReadIniFile(const QString &fileName, const QString &section, const QString &key, const QVariant &defaultValue)
{
    QString text = IniValueText(defaultValue);
    {
        const std::lock_guard locker(iniLock());
        const IniLines &ini = linesOf(fileName);
        const qsizetype header = findSection(ini.lines, section);
        QString stored;
        if (header >= 0 && findKey(ini.lines, header, key, nullptr, &stored) >= 0)
            text = stored;
    }
    return QVariant(cutValue(text));
}

void WriteIniFile(const QString &fileName, const QString &section, const QString &key, const QVariant &value)
{
    const QString text = IniValueText(value);
    checkSingleLine(section, key, text);
    const std::lock_guard locker(iniLock());
    IniLines ini = loadForWrite(fileName);
    setValue(ini, section, key, text);
    // The next read reads the file again, whatever the save did.
    readFiles().remove(fileName);
    saveAtomically(fileName, ini);
}

bool IniFileHasSection(const QString &fileName, const QString &section)
{
    const std::lock_guard locker(iniLock());
    return findSection(linesOf(fileName).lines, section) >= 0;
}

QVariant ReadIni(const QString &section, const QString &key, const QVariant &defaultValue)
{
    return ReadIniFile(AppPaths().IniFileName, section, key, defaultValue);
}

void WriteIni(const QString &section, const QString &key, const QVariant &value)
{
    WriteIniFile(AppPaths().IniFileName, section, key, value);
}
