#include "server/files/File_Recovery.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>

namespace {

void Log(const QString &text)
{
    WriteLogLine(QStringLiteral("File store check:") + text);
}

// Whether a text column of any table of the database holds the name. Run only for the few
// temporary files a crash leaves, so every table is read.
bool NamedByAnyRow(TDbConnection &db, const QString &name)
{
    for (const QString &table : db.dialect().tableNames(db)) {
        const QSqlRecord record = db.database().record(table);
        QStringList tests;
        for (int i = 0; i < record.count(); ++i) {
            if (record.field(i).metaType().id() == QMetaType::QString)
                tests.append(db.dialect().quotedIdentifier(record.fieldName(i)) + QStringLiteral(" = ?"));
        }
        if (tests.isEmpty())
            continue;
        const QVariantList values(tests.size(), name);
        try {
            QSqlQuery row = db.exec(QStringLiteral("SELECT 1 FROM ") + db.dialect().quotedIdentifier(table)
                                        + QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" OR ")),
                                    values);
            if (row.next())
                return true;
        } catch (const std::exception &error) {
            // A column read as text that the engine cannot compare with text: the table is passed.
            Log(table + u':' + ErrorText(error));
        }
    }
    return false;
}

// Whether the two paths are one file under two names.
bool SameFile(const QString &first, const QString &second)
{
    struct stat a{};
    struct stat b{};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RemoveTemporary(const QString &path, TFileStoreSweep &result)
{
    if (QFile::remove(path)) {
        result.removedTemporary.append(path);
        Log(QStringLiteral("removed the unfinished file ") + path);
    } else {
        Log(QStringLiteral("cannot remove the unfinished file ") + path);
    }
}

} // namespace

void SettleRootTemporaryFile(TDbConnection &db, const QString &root, const QString &name, TFileStoreSweep &result)
{
    QString realName;
    const QString path = root + u'/' + name;
    if (!IsPendingFileName(name, &realName) || IsPendingFileInFlight(path))
        return;
    const QString realPath = root + u'/' + realName;
    const bool named = IsStoredFileName(realName) && NamedByAnyRow(db, realName);
    if (SameFile(path, realPath)) {
        // The mark of a replaced file: the file goes once no row names it.
        if (!named && QFile::remove(realPath)) {
            result.removedReplaced.append(realPath);
            Log(QStringLiteral("removed the replaced file ") + realPath);
        }
        RemoveTemporary(path, result);
    } else if (named && !QFileInfo::exists(realPath) && QFile::rename(path, realPath)) {
        result.named.append(realPath);
        Log(QStringLiteral("gave the committed file its name: ") + realPath);
    } else {
        RemoveTemporary(path, result);
    }
}

TFileStoreSweep SweepNamedFolders()
{
    TFileStoreSweep result;
    for (const QString &folder : NamedFolders()) {
        const QString real = ProgramSubFolder(folder);
        if (real.isEmpty())
            continue;
        for (const QString &name : QDir(real).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = real + u'/' + name;
            if (IsPendingFileName(name) && !IsPendingFileInFlight(path))
                RemoveTemporary(path, result);
        }
    }
    return result;
}

QString ConfiguredStorageRoot(Tx11AdoConnection &connection, QString *error)
{
    TDbConnection &db = connection.connection();
    QSqlQuery setting = db.exec(QStringLiteral("SELECT Setting_value FROM ")
                                + db.dialect().quotedIdentifier(connection.SettingsTableName())
                                + QStringLiteral(" WHERE Setting_id = 2"));
    QString root = setting.next() ? setting.value(0).toString().trimmed() : QString();
    if (root.isEmpty())
        root = AppPaths().AppPath + QStringLiteral("Files");
    *error = StorageRootError(root);
    return error->isEmpty() ? QFileInfo(root).canonicalFilePath() : QString();
}

TFileStoreSweep SweepStorageRoot(Tx11AdoConnection &connection)
{
    TFileStoreSweep result;
    try {
        QString error;
        const QString root = ConfiguredStorageRoot(connection, &error);
        if (root.isEmpty())
            return result;
        for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System))
            SettleRootTemporaryFile(connection.connection(), root, name, result);
    } catch (const std::exception &error) {
        Log(ErrorText(error));
    }
    return result;
}
