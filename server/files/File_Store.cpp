#include "server/files/File_Store.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcCallback.h"
#include "rpc/RpcSpool.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>


#include <unistd.h>

namespace {

constexpr qsizetype kBlockSize = 16384;
constexpr qsizetype kReleaseEvery = 256 * kBlockSize;

QString CanonicalProgramFolder()
{
    return QFileInfo(AppPaths().AppPath).canonicalFilePath();
}

// Daily-log lines of the file store may quote SQL, which may hold a password: its values are
// masked.
void LogLine(const QString &text)
{
    WriteLogLine(MaskSqlPasswords(text));
}

} // namespace

QString FileInFolder(const QString &folder, const QString &name)
{
    if (!IsPlainFolderName(name))
        return QString();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir() || real == CanonicalProgramFolder())
        return QString();
    const QString path = real + u'/' + name;
    const QFileInfo entry(path);
    if (entry.isSymLink() || entry.exists()) {
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || QFileInfo(target).absolutePath() != real)
            return QString();
    }
    return path;
}

namespace {

// The program folder's own folders: the databases, backups, temporary files and reports.
const QStringList &ReservedProgramFolders()
{
    static const QStringList reserved{QStringLiteral("DBs"), QStringLiteral("ServerDBs"), QStringLiteral("BackUp"),
                                      QStringLiteral("Temp"), QStringLiteral("Reports"), QStringLiteral("Logs")};
    return reserved;
}

bool IsWithin(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

} // namespace

QStringList NamedFolders()
{
    QStringList reserved = ReservedProgramFolders();
    reserved.append(QStringLiteral("Files"));
    QStringList folders{QStringLiteral("Clock-Data"), QStringLiteral("Trans")};
    const QString listed = ReadIni(QStringLiteral("FileStore"), QStringLiteral("Folders"), QString()).toString();
    for (const QString &entry : listed.split(u'|', Qt::SkipEmptyParts)) {
        const QString name = entry.trimmed();
        if (IsPlainFolderName(name) && !reserved.contains(name, Qt::CaseInsensitive) && !folders.contains(name))
            folders.append(name);
    }
    return folders;
}

QString NamedFolder(const QString &name, QString *error)
{
    const QString folder = NamedFolders().contains(name) ? ProgramSubFolder(name) : QString();
    if (folder.isEmpty())
        *error = BiText(QStringLiteral("المجلد \"%1\" ليس من مجلدات مخزن الملفات").arg(name),
                        QStringLiteral("The folder \"%1\" is not one of the file store's folders").arg(name));
    return folder;
}

QString StorageParent()
{
    const QString parent =
        ReadIni(QStringLiteral("Port"), QStringLiteral("StorageParent"), QString()).toString().trimmed();
    return QDir(AppPaths().AppPath).absoluteFilePath(parent.isEmpty() ? QStringLiteral("Files") : parent);
}

QString StorageRootError(const QString &folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return BiText(QStringLiteral("مجلد التخزين غير موجود: "), QStringLiteral("The storage folder does not exist: "))
            + folder;
    const QString parent = QFileInfo(StorageParent()).canonicalFilePath();
    const QString program = CanonicalProgramFolder();
    bool reserved = IsWithin(program, real);
    for (const QString &name : ReservedProgramFolders()) {
        const QString own = QFileInfo(program + u'/' + name).canonicalFilePath();
        reserved = reserved || (!own.isEmpty() && IsWithin(real, own));
    }
    if (parent.isEmpty() || !IsWithin(real, parent) || reserved)
        return BiText(QStringLiteral("مجلد التخزين يجب أن يكون داخل %1: ").arg(StorageParent()),
                      QStringLiteral("The storage folder must lie inside %1: ").arg(StorageParent()))
            + folder;
    return QString();
}

QString NewGuidFileName()
{
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
}

bool IsStoredFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(.+_)?[0-9A-F]{32}$"));
    return IsPlainFolderName(name) && pattern.match(name).hasMatch();
}

QString StorageRoot(Tx11AdoConnection &connection, QString *error)
{
    const QString files = AppPaths().AppPath + QStringLiteral("Files");
    QDir().mkpath(files);
    QString root = ReadSettingValue(connection, 2, QStringLiteral("Storage path"), QString()).toString().trimmed();
    if (root.isEmpty()) {
        root = files;
        WriteSettingValue(connection, 2, QStringLiteral("Storage path"), root);
    }
    *error = StorageRootError(root);
    return error->isEmpty() ? QFileInfo(root).canonicalFilePath() : QString();
}

// ---------------------------------------------------------------------------------------------
// Files written in two steps
// ---------------------------------------------------------------------------------------------

namespace {

const QString kPendingSuffix = QStringLiteral(".vhpart");

std::mutex &InFlightMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString> &InFlight()
{
    static QSet<QString> paths;
    return paths;
}

QString RandomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]));
    return tag;
}

// Flushes the file's bytes to the disk; the failure's text, empty on success.
QString SyncToDisk(QFile &file)
{
    if (!file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

} // namespace

bool IsPendingFileName(const QString &fileName, QString *realName)
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.[a-z0-9]{6}\\.vhpart$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (match.hasMatch() && realName)
        *realName = match.captured(1);
    return match.hasMatch();
}

bool IsPendingFileInFlight(const QString &pendingPath)
{
    const std::lock_guard lock(InFlightMutex());
    return InFlight().contains(QFileInfo(pendingPath).absoluteFilePath());
}

TPendingFile::TPendingFile(const QString &path) : m_path(path)
{
    const std::lock_guard lock(InFlightMutex());
    do
        m_pending = QFileInfo(path).absoluteFilePath() + u'.' + RandomTag() + kPendingSuffix;
    while (InFlight().contains(m_pending) || QFileInfo::exists(m_pending));
    InFlight().insert(m_pending);
}

TPendingFile::~TPendingFile()
{
    if (!m_done && !m_kept)
        QFile::remove(m_pending);
    const std::lock_guard lock(InFlightMutex());
    InFlight().remove(m_pending);
}

QString TPendingFile::write(const QByteArray &data, const TRpcCallback *callback)
{
    // An upload spooled whole to a file of the same file system becomes the file itself; anything
    // else is copied. The callback hears of the same blocks either way.
    QString failure;
    const rpc::TSpoolLink link = rpc::LinkSpooledFile(data, m_pending, &failure);
    if (link == rpc::TSpoolLink::Failed)
        return failure;
    const bool linked = link == rpc::TSpoolLink::Linked;
    QFile file(m_pending);
    if (!linked && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    qsizetype offset = 0;
    for (bool first = true;; first = false) {
        const qsizetype size = std::min(kBlockSize, data.size() - offset);
        if (!linked && size > 0 && file.write(data.constData() + offset, size) != size)
            break;
        offset += size;
        if (!linked && offset % kReleaseEvery == 0)
            rpc::ReleaseReadPages(data, offset);  // an upload mapped from its spool file
        if (!first && callback)
            callback->notify(qint64(size));
        if (size == 0)
            break;
    }
    if (linked)
        return QString();
    failure = offset == data.size() ? SyncToDisk(file) : file.errorString();
    if (offset != data.size() && failure.isEmpty())
        failure = QStringLiteral("The file could not be written: ") + m_path;
    file.close();
    if (!failure.isEmpty())
        QFile::remove(m_pending);
    return failure;
}

QString TPendingFile::copyFrom(const QString &source)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1: %2").arg(source, from.errorString());
    QFile file(m_pending);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    QString failure;
    QByteArray block;
    while (failure.isEmpty() && !from.atEnd()) {
        block = from.read(1 << 20);
        if (block.isEmpty() && from.error() != QFileDevice::NoError)
            failure = QStringLiteral("Cannot read %1: %2").arg(source, from.errorString());
        else if (file.write(block) != block.size())
            failure = file.errorString();
    }
    if (failure.isEmpty())
        failure = SyncToDisk(file);
    file.close();
    if (!failure.isEmpty())
        QFile::remove(m_pending);
    return failure;
}

QString TPendingFile::publish(bool replace)
{
    if (!replace && QFileInfo::exists(m_path))
        return QStringLiteral("The file already exists: ") + m_path;
    // rename(2) puts the new file in place of an existing one in one step.
    if (std::rename(QFile::encodeName(m_pending).constData(), QFile::encodeName(m_path).constData()) != 0)
        return QStringLiteral("The file %1 could not be given its name: %2")
            .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    m_done = true;
    return QString();
}

TReplacedFile::TReplacedFile(const QString &path) : m_mark(path)
{
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(m_mark.pendingPath()).constData()) != 0)
        WriteLogLine(QStringLiteral("No mark for the replaced file %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void TReplacedFile::removeReplaced()
{
    QFile::remove(m_mark.path());
}

namespace {
std::atomic<TCrashPointHook> CrashPointHook{nullptr};
} // namespace

void SetCrashPointHookForTests(TCrashPointHook hook)
{
    CrashPointHook = hook;
}

void CrashPointForTests(const char *point)
{
    if (const TCrashPointHook hook = CrashPointHook.load())
        hook(point);
}

QString CopyStreamToFile(const QByteArray &source, const QString &fileName, const TRpcCallback *callback)
{
    TPendingFile file(fileName);
    const QString failure = file.write(source, callback);
    if (!failure.isEmpty())
        return failure;
    CrashPointForTests("file-written");
    return file.publish(true);
}

QString DocumentNotFoundText(const QString &shown)
{
    return QStringLiteral("The required document (@) not found in database!.").replace(u'@', shown);
}

QString UploadAccessText()
{
    return ReadIni(QStringLiteral("FileStore"), QStringLiteral("UploadText"), QString()).toString();
}

// ---------------------------------------------------------------------------------------------
// TSessionFiles
// ---------------------------------------------------------------------------------------------

TSessionFiles::TSessionFiles(std::function<Tx11AdoConnection &()> connection, Tx11ProviderList &providers,
                             QString &errorText)
    : m_connection(std::move(connection)), m_providers(providers), m_errorText(errorText)
{
}

void TSessionFiles::setError(const QString &message)
{
    m_errorText = message;
}

void TSessionFiles::fail(const QString &label, const QString &message)
{
    m_errorText = message;
    LogLine(label + message);
}

void TSessionFiles::requery(const QString &label, const QString &provider)
{
    try {
        m_providers.RequeryProvider(provider);
    } catch (const std::exception &error) {
        LogLine(label + ErrorText(error));
    }
}

QString TSessionFiles::storageRoot(const QString &label)
{
    QString failure;
    const QString root = StorageRoot(m_connection(), &failure);
    if (root.isEmpty())
        fail(label, failure);
    return root;
}

QString TSessionFiles::namedFolder(const QString &label, const QString &name)
{
    QString failure;
    const QString folder = NamedFolder(name, &failure);
    if (folder.isEmpty())
        fail(label, failure);
    return folder;
}

QString TSessionFiles::upload(const QString &label, const QString &path, const QByteArray &data,
                              const TRpcCallback &callback)
{
    if (path.isEmpty()) {
        fail(label, QStringLiteral("The file name is not a plain name in its folder"));
        return QString();
    }
    const QString failure = CopyStreamToFile(data, path, &callback);
    if (!failure.isEmpty()) {
        fail(label, failure);
        return QString();
    }
    return path;
}

QString TSessionFiles::store(const QString &label, const QString &name, const QByteArray &data,
                             const TRpcCallback &callback)
{
    const QString root = storageRoot(label);
    return root.isEmpty() ? QString() : upload(label, FileInFolder(root, name), data, callback);
}

TRpcStream TSessionFiles::handOut(const QString &label, const QString &path, const QString &checkPath, int userId,
                                  int &index, int autoNo)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        LogLine(label + QStringLiteral("File not found ") + checkPath);
        return TRpcStream();
    }
    QString error;
    TRpcStream content = TRpcStream::fromFile(path, &error);
    if (content.isNull()) {
        fail(label, error);
        return TRpcStream();
    }
    fileList.append(TFileList{0, userId, autoNo, path});
    index = int(fileList.size() - 1);
    return content;
}

TRpcStream TSessionFiles::handOutStored(const QString &label, const QString &checkPath, int userId, int &index,
                                        int autoNo)
{
    if (checkPath.isEmpty())
        return QByteArray();
    const QString root = storageRoot(label);
    if (root.isEmpty())
        return QByteArray();
    return handOut(label, FileInFolder(root, checkPath), checkPath, userId, index, autoNo);
}

QString TSessionFiles::quotedName(const QString &label, const QString &name, bool field)
{
    if (!IsSqlIdentifier(name)) {
        fail(label, field ? BadFieldText(name) : BadTableText(name));
        return QString();
    }
    try {
        return m_connection().connection().dialect().quotedIdentifier(SqlNameWithoutBrackets(name));
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return QString();
    }
}

QString TSessionFiles::checkIn(const QString &table, const QString &field, const QString &criteria,
                               const QString &prefix, const QByteArray &data, const TRpcCallback &callback,
                               const QString &provider, const QString &shown)
{
    const QString label = QStringLiteral("DocCheckIn:");
    if (table.isEmpty()) {
        setError(QStringLiteral("Incorrect Table Name"));
        return QString();
    }
    const QString quotedTable = quotedName(label, table, false);
    const QString quotedField = quotedTable.isEmpty() ? QString() : quotedName(label, field, true);
    if (quotedField.isEmpty())
        return QString();
    if (!prefix.trimmed().isEmpty() && !IsPlainFolderName(prefix)) {
        fail(label, QStringLiteral("The file name prefix is not a plain name: ") + prefix);
        return QString();
    }
    const QString name = (prefix.trimmed().isEmpty() ? QString() : prefix + u'_') + NewGuidFileName();
    const QString root = storageRoot(label);
    const QString path = root.isEmpty() ? QString() : FileInFolder(root, name);
    if (root.isEmpty() || path.isEmpty()) {
        if (!root.isEmpty())
            fail(label, QStringLiteral("The file name is not a plain name in its folder"));
        return QString();
    }
    // The file has its real name only once the rows naming it are committed, and a file the rows
    // named before goes only then: a crash at any moment leaves what the next start puts right
    // (File_Recovery.h). A row that cannot take the name, or no row at all, leaves no file behind.
    TPendingFile pending(path);
    if (const QString failure = pending.write(data, &callback); !failure.isEmpty()) {
        fail(label, failure);
        return QString();
    }
    std::vector<std::unique_ptr<TReplacedFile>> replaced;
    try {
        const auto scope = m_connection().clientSqlScope();
        TDbConnection &db = m_connection().clientConnection();
        TDbTransaction transaction(db);
        QSqlQuery before = db.exec(QStringLiteral("Select ") + quotedField + QStringLiteral(" from ") + quotedTable
                                       + QStringLiteral(" where ") + criteria,
                                   {});
        QSet<QString> named;
        while (before.next())
            named.insert(before.value(0).toString());
        const QString sql = QStringLiteral("Update ") + quotedTable + QStringLiteral(" set ") + quotedField
            + QStringLiteral("=? where ") + criteria;
        if (db.exec(sql, {name}).numRowsAffected() == 0)
            throw Exception(DocumentNotFoundText(shown.isEmpty() ? criteria : shown));
        for (const QString &old : std::as_const(named)) {
            const QString oldPath = IsStoredFileName(old) ? FileInFolder(root, old) : QString();
            if (!oldPath.isEmpty() && QFileInfo(oldPath).isFile())
                replaced.push_back(std::make_unique<TReplacedFile>(oldPath));
        }
        CrashPointForTests("file-store-before-commit");
        transaction.commit();
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return QString();
    }
    CrashPointForTests("file-store-after-commit");
    if (const QString failure = pending.publish(true); !failure.isEmpty()) {
        pending.keep();  // the row names it: the next start gives it its name
        LogLine(label + failure);
    }
    CrashPointForTests("file-store-published");
    removeReplaced(quotedTable, quotedField, replaced);
    requery(label, provider);
    return name;
}

// The files the committed rows no longer name go (rows of the table may still name one the
// criteria did not pick); their marks go with them.
void TSessionFiles::removeReplaced(const QString &quotedTable, const QString &quotedField,
                                   std::vector<std::unique_ptr<TReplacedFile>> &replaced)
{
    for (const auto &file : replaced) {
        bool stillNamed = true;
        try {
            const auto scope = m_connection().clientSqlScope();
            QSqlQuery row = m_connection().clientConnection().exec(QStringLiteral("Select count(*) from ") + quotedTable
                                                                 + QStringLiteral(" where ") + quotedField
                                                                 + QStringLiteral("=?"),
                                                             {QFileInfo(file->path()).fileName()});
            stillNamed = !row.next() || row.value(0).toLongLong() > 0;
        } catch (const std::exception &error) {
            LogLine(QStringLiteral("DocCheckIn:") + ErrorText(error));
        }
        if (!stillNamed)
            file->removeReplaced();
    }
}

TRpcStream TSessionFiles::copyOutForRow(const QString &table, const QString &criteria, const QVariantList &values,
                                        const QString &shown, const QString &checkPath, int userId, int &index,
                                        int autoNo)
{
    const QString label = QStringLiteral("DocCopyOutForPreview:");
    if (checkPath.isEmpty())
        return QByteArray();
    const QString quotedTable = quotedName(label, table, false);
    if (quotedTable.isEmpty())
        return QByteArray();
    bool found = false;
    try {
        const auto scope = m_connection().clientSqlScope();
        found = scope
            && m_connection()
                   .clientConnection()
                   .exec(QStringLiteral("Select * From ") + quotedTable + QStringLiteral("  where ") + criteria, values)
                   .next();
    } catch (const std::exception &error) {
        LogLine(label + ErrorText(error));
    }
    if (!found) {
        setError(DocumentNotFoundText(shown));
        return QByteArray();
    }
    return handOutStored(label, checkPath, userId, index, autoNo);
}

int TSessionFiles::deleteRows(const QString &table, const QString &criteria, const QVariantList &values,
                              const QString &provider)
{
    const QString label = QStringLiteral("DocDelete:");
    const QString quotedTable = quotedName(label, table, false);
    if (quotedTable.isEmpty())
        return -1;
    QStringList stored;
    int deleted = 0;
    try {
        const auto scope = m_connection().clientSqlScope();
        TDbConnection &db = m_connection().clientConnection();
        QSqlQuery row = db.exec(QStringLiteral(" Select * from ") + quotedTable + QStringLiteral(" where ") + criteria,
                                values);
        if (row.next()) {
            for (int i = 0; i < row.record().count(); ++i) {
                if (IsStoredFileName(row.value(i).toString()))
                    stored.append(row.value(i).toString());
            }
        }
        deleted = db.exec(QStringLiteral("Delete from ") + quotedTable + QStringLiteral(" where ") + criteria, values)
                      .numRowsAffected();
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return -1;
    }
    // The rows are gone: only now may their files go.
    QString failure;
    const QString root = stored.isEmpty() ? QString() : StorageRoot(m_connection(), &failure);
    for (const QString &name : stored) {
        const QString path = root.isEmpty() ? QString() : FileInFolder(root, name);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }
    requery(label, provider);
    return deleted;
}

QString StoreAccessUpload(TSessionFiles &files, const QString &accessName, const QByteArray &data,
                          const TRpcCallback &callback)
{
    const QString accessText = UploadAccessText();
    if (accessText.isEmpty() || LetterPairDecode(accessName) != accessText) {
        files.setError(QStringLiteral("Incorrect Login"));
        return QString();
    }
    const QString name = NewGuidFileName();
    return files.store(QStringLiteral("DocCheckIn:"), name, data, callback).isEmpty() ? QString() : name;
}

