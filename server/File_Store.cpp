/*
 * Turns names and settings into paths the server may use, and writes uploaded data to them.
 * Folders are compared by canonical path, so links and differing spellings of one folder are
 * recognised. A failure comes back as an empty path or a reason text, not as an exception.
 */
#include "server/File_Store.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "rpc/RpcCallback.h"
#include "server/Common_Types_Server.h"
#include "server/Server_Setup.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace {

constexpr qsizetype kBlockSize = 16384;

QString CanonicalProgramFolder()
{
    return QFileInfo(AppPaths().AppPath).canonicalFilePath();
}

} // namespace

QString FileInFolder(const QString &folder, const QString &name)
{
    if (!IsPlainFolderName(name))
        return QString();
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist.
    if (real.isEmpty() || !QFileInfo(real).isDir() || real == CanonicalProgramFolder())
        return QString();
    const QString path = real + u'/' + name;
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one, so isSymLink is asked too; such a
    // link then has an empty target and is refused. A link to an entry directly in the same folder
    // passes.
    if (entry.isSymLink() || entry.exists()) {
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || QFileInfo(target).absolutePath() != real)
            return QString();
    }
    return path;
}

QString NewGuidFileName()
{
    // The GUID's 16 raw bytes give 32 digits without braces or dashes.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
}

bool IsStoredFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(.+_)?[0-9A-F]{32}$"));
    // The pattern's prefix part would let separators through, so the plain-name test is needed as
    // well.
    return IsPlainFolderName(name) && pattern.match(name).hasMatch();
}

QString StorageRoot(Tx11AdoConnection &connection, QString *error)
{
    const QString files = AppPaths().AppPath + QStringLiteral("Files");
    QDir().mkpath(files);
    QString root = ReadSettingValue(connection, 2, QStringLiteral("Storage path"), QString()).toString().trimmed();
    if (root.isEmpty()) {
        root = files;
        // Written back so that later calls, and other readers of row 2, find the same root.
        WriteSettingValue(connection, 2, QStringLiteral("Storage path"), root);
    }
    const QString real = QFileInfo(root).canonicalFilePath();
    // The error pointer must not be null; it is left untouched on success.
    if (real.isEmpty() || !QFileInfo(real).isDir())
        *error = QStringLiteral("The storage folder does not exist: ") + root;
    else if (real == CanonicalProgramFolder())
        *error = QStringLiteral("The storage folder may not be the program folder: ") + root;
    else
        return real;
    return QString();
}

QString CopyStreamToFile(const QByteArray &source, const QString &fileName, const TRpcCallback *callback)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    qsizetype offset = 0;
    // For 16384 bytes the first pass writes them silently, and the second finds size 0, notifies 0
    // and stops. That final 0 is sent before the commit, so it does not yet mean the file is in
    // place.
    for (bool first = true;; first = false) {
        const qsizetype size = std::min(kBlockSize, source.size() - offset);
        if (size > 0 && file.write(source.constData() + offset, size) != size)
            break;
        offset += size;
        if (!first && callback)
            callback->notify(qint64(size));
        if (size == 0)
            break;
    }
    // After a failed write the offset falls short of the size, so commit is not tried and an
    // existing file stays.
    if (offset == source.size() && file.commit())
        return QString();
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason.isEmpty() ? QStringLiteral("The file could not be written: ") + fileName : reason;
}

QString UploadAccessText()
{
    return ReadIni(QStringLiteral("FileStore"), QStringLiteral("UploadText"), QString()).toString();
}
