#include "server/storage/DBConnectionModule_Migration.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqliteDialect.h"
#include "server/base/Database_Identity.h"
#include "server/security/PasswordHash.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>

#include <memory>
#include <optional>

namespace {

// How many skipped rows and columns the final message names; the daily log has them all.
constexpr int kListedInMessage = 20;

QString CompletedText()
{
    return SvrText(TSvrText::MigrationProcessCompleted);
}

QString FailedText()
{
    return SvrText(TSvrText::ErrorWhileConvertingDatabaseMigratedData);
}

QString CountsText(const TMigrationResult &result)
{
    return SvrText(TSvrText::TablesRowsRowsLeftOutColumns, result.tables, result.rows, result.skippedRows.size(),
                   result.skippedColumns.size());
}

QString CompletedMessage(const TMigrationResult &result)
{
    QStringList lines{CompletedText(), CountsText(result)};
    const QStringList skipped = result.skippedRows + result.skippedColumns;
    lines += skipped.mid(0, kListedInMessage);
    if (skipped.size() > kListedInMessage)
        lines.append(SvrText(TSvrText::TheRestIsInTheDaily));
    return lines.join(u'\n');
}

// Names that go into the statements come from the new database's catalogue; one that is not a
// plain identifier is refused rather than written into SQL text.
const QString &Identifier(const QString &name)
{
    const bool plain = !name.isEmpty() && !name.front().isDigit()
        && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
    if (!plain)
        throw Exception(SvrText(TSvrText::NotAPlainName, name));
    return name;
}

std::optional<QString> FindName(const QStringList &names, const QString &name)
{
    for (const QString &each : names)
        if (each.compare(name, Qt::CaseInsensitive) == 0)
            return each;
    return std::nullopt;
}

void SkipRow(TMigrationResult &result, const QString &table, qint64 row, const QString &reason)
{
    const QString line = QStringLiteral("%1 row %2: %3").arg(table).arg(row).arg(reason);
    WriteLogLine(QStringLiteral("Row left out: ") + line);
    result.skippedRows.append(line);
}

void SkipColumn(TMigrationResult &result, const QString &column)
{
    WriteLogLine(QStringLiteral("Column left out: ") + column);
    result.skippedColumns.append(column);
}

// One destination column that a source column fills.
struct CopiedColumn
{
    QString name; // as the source spells it
    bool money = false; // written through the destination's Money parameter
    int textLength = 0; // a bounded text column's length, else 0
};

QList<CopiedColumn> CopiedColumns(TDbConnection &source, TDbConnection &destination, const QString &table,
                                  TMigrationResult &result)
{
    const TSqlDialect &dialect = destination.dialect();
    const QString moneyType = dialect.columnType(TDbType::Money, 0);
    QHash<QString, TDbColumnInfo> targets;
    for (const TDbColumnInfo &column : dialect.columns(destination, table))
        targets.insert(column.name.toLower(), column);
    QList<CopiedColumn> copied;
    for (const TDbColumnInfo &column : source.dialect().columns(source, table)) {
        const auto target = targets.constFind(column.name.toLower());
        if (target == targets.cend()) {
            SkipColumn(result, table + u'.' + column.name);
            continue;
        }
        copied.append({Identifier(column.name), target->type.compare(moneyType, Qt::CaseInsensitive) == 0,
                       DeclaredTextLength(*target)});
    }
    return copied;
}

// The source's value as the destination column takes it; throws Exception for a value it
// refuses (an amount that is not one, a text longer than the column), the same on both engines.
QVariant TargetValue(const CopiedColumn &column, const QVariant &value, const TSqlDialect &dialect)
{
    if (value.isNull())
        return value;
    if (column.money)
        return dialect.moneyParam(MoneyFromDbValue(value));
    if (column.textLength > 0 && value.typeId() == QMetaType::QString)
        RequireTextFits(column.name, column.textLength, value.toString());
    return value;
}

// Empties the destination's table and fills it with the source's rows; a row the destination
// refuses is undone alone and left out.
void CopyTable(TDbConnection &source, TDbConnection &destination, const QString &table, TMigrationResult &result)
{
    const QList<CopiedColumn> columns = CopiedColumns(source, destination, table, result);
    if (columns.isEmpty())
        return;
    QStringList names;
    for (const CopiedColumn &column : columns)
        names.append(column.name);
    const QString list = names.join(QStringLiteral(", "));
    destination.exec(QStringLiteral("DELETE FROM ") + table);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, list, QStringList(names.size(), QStringLiteral("?")).join(u','));
    QSqlQuery rows = source.exec(QStringLiteral("SELECT %1 FROM %2").arg(list, table));
    qint64 number = 0;
    while (rows.next()) {
        ++number;
        TDbSavepoint savepoint(destination);
        try {
            QVariantList values;
            for (int i = 0; i < columns.size(); ++i)
                values.append(TargetValue(columns[i], rows.value(i), destination.dialect()));
            destination.exec(insert, values);
            savepoint.release();
            ++result.rows;
        } catch (const Exception &error) {
            savepoint.undo();
            SkipRow(result, table, number, error.message());
        }
    }
    ++result.tables;
}

// ---------------------------------------------------------------------------------------------
// Users
// ---------------------------------------------------------------------------------------------

// An empty (or null) password stays as it was, and no hash is stored: no password matches it.
void InsertUser(TDbConnection &destination, const QVariant &id, int parent, const QVariant &name,
                const QVariant &password, bool group)
{
    if (name.typeId() == QMetaType::QString)
        RequireTextsFit(destination, QStringLiteral("secUsers"), {{QStringLiteral("User_name"), name.toString()}});
    if (group) {
        destination.exec(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) "
                                        "VALUES (?, ?, ?, 4095)"),
                         {id, parent, name});
        return;
    }
    destination.exec(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) "
                                    "VALUES (?, ?, ?, ?, 4095)"),
                     {id, parent, name, password.toString().isEmpty() ? password : StoredPasswordToken()});
    if (!password.toString().isEmpty())
        StorePasswordHash(destination, id.toInt(), HashPassword(password.toString()));
}

// The older layout's users, in id order.
struct OldUser
{
    QVariant id;
    QVariant name;
    QVariant password; // as the older layout keeps it: plain text
};

QList<OldUser> OldUsers(TDbConnection &source)
{
    QList<OldUser> users;
    QSqlQuery query = source.exec(
        QStringLiteral("SELECT User_id, User_name, User_pass FROM sec_Users ORDER BY User_id"));
    while (query.next())
        users.append({query.value(0), query.value(1), query.value(2)});
    return users;
}

// ---------------------------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------------------------

// A copy of the source that nothing else writes, taken by the engine itself (VACUUM INTO) in one
// read transaction: whatever writes or checkpoints the source meanwhile, the copy is one
// consistent state of it, with the rows still in a write-ahead log beside the file.
TDbParams TakeSourceCopy(const TDbParams &sourceParams, const QString &folder)
{
    const QString file = TSqliteDialect::databaseFile(sourceParams);
    if (!QFileInfo(file).isFile())
        throw Exception(SvrText(TSvrText::TheDatabaseDoesNotExist, file));
    TDbParams copy = sourceParams;
    copy.dataPath = folder + u'/';
    const QString copyFile = TSqliteDialect::databaseFile(copy);
    QFile::remove(copyFile);
    DialectFor(DbEngine::Sqlite).writeCompactCopy(sourceParams, copy);
    return copy;
}

// The columns of the source's tables that the new database does not have at all; the older
// layout's users table is rebuilt by MigrateSecUsers instead.
void SkipMissingTables(TDbConnection &source, const QStringList &sourceTables, const QStringList &tables,
                       TMigrationResult &result)
{
    for (const QString &table : sourceTables) {
        if (FindName(tables, table) || table.compare(u"sec_Users", Qt::CaseInsensitive) == 0)
            continue;
        for (const TDbColumnInfo &column : source.dialect().columns(source, table))
            SkipColumn(result, table + u'.' + column.name);
    }
}

// Copies every table and the users inside one transaction; throws Exception, with everything
// undone, when a step other than a single row fails.
void CopyAll(TDbConnection &source, TDbConnection &destination, const TMMConnectionSettings &settings,
             const QString &sourceDigits, TMigrationResult &result)
{
    const QStringList sourceTables = ListTableNames(source);
    const QStringList tables = ListTableNames(destination);
    TDbProgress progress{SvrText(TSvrText::DatabaseMigration), SvrText(TSvrText::PleaseWaitUntilDatabaseTransfer), 0,
                         int(tables.size()), false};
    ReportDbProgress(progress);
    QString current;
    try {
        TDbTransaction transaction(destination);
        for (const QString &table : tables) {
            ++progress.step;
            const std::optional<QString> inSource = FindName(sourceTables, table);
            if (!inSource)
                continue;
            current = Identifier(*inSource);
            WriteLogLine(QStringLiteral("Start Filling table ") + current);
            CopyTable(source, destination, current, result);
            WriteLogLine(QStringLiteral("Filling table ") + current + QStringLiteral(" Completed"));
            ReportDbProgress(progress);
        }
        current.clear();
        SkipMissingTables(source, sourceTables, tables, result);
        MigrateSecUsers(source, destination, settings, result);
        // The source's identity came with its Settings rows. A source that has none yet keeps its
        // files in the folder of its earlier name: the new database takes that folder's digits.
        if (StoredDatabaseIdentity(destination).isEmpty())
            WriteDatabaseIdentity(destination, sourceDigits);
        WriteLogLine(QStringLiteral("start Commiting"));
        transaction.commit();
        WriteLogLine(QStringLiteral("Commiting completed"));
    } catch (const Exception &) {
        progress.finished = true;
        ReportDbProgress(progress);
        WriteLogLine(QStringLiteral("Filling table ") + current + QStringLiteral(" Failled"));
        throw;
    }
    progress.finished = true;
    ReportDbProgress(progress);
}

void RemoveNewDatabase(const TDbParams &params)
{
    WriteLogLine(QStringLiteral("Droping the new database started"));
    try {
        DialectFor(params.engine).dropDatabase(params);
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
}

TMigrationResult Migrate(const QString &sourceFile, TMMConnectionSettings settings, TMMDBEnginType engine)
{
    TMigrationResult result;
    WriteLogLine(QStringLiteral("Migration process started"));
    settings.EngineType = engine;
    settings.InitUSerData = true;
    QString reason;
    std::optional<TDbParams> made;
    try {
        const TDbParams sourceParams = DatabaseFileParams(sourceFile);
        // The copy goes with its folder, whatever happens.
        QDir().mkpath(TempFolder());
        QTemporaryDir folder(QDir(TempFolder()).filePath(QStringLiteral("migration-XXXXXX")));
        if (!folder.isValid())
            throw Exception(folder.errorString());
        const TDbParams copy = TakeSourceCopy(sourceParams, folder.path());
        const bool created = engine == etAccess ? CreateJetDatabase(settings, &reason)
                                                : CreateSqlDatabase(settings, &reason);
        if (!created)
            throw Exception(reason);
        made = DbParamsFromSettings(settings);
        TDbConnection source(copy);
        TDbConnection destination(*made);
        CopyAll(source, destination, settings, EarlierDatabaseDigits(sourceParams), result);
    } catch (const std::exception &error) {
        WriteLogLine(QStringLiteral("Process of migration failed"));
        if (made)
            RemoveNewDatabase(*made);
        result = TMigrationResult();
        const QString why = ErrorText(error);
        result.message = why == reason ? why : FailedText() + u'\n' + why;
        WriteLogLine(result.message);
        return result;
    }
    result.ok = true;
    result.message = CompletedMessage(result);
    WriteLogLine(QStringLiteral("Migration process completed"));
    WriteLogLine(CountsText(result));
    return result;
}

} // namespace

QStringList ListTableNames(TDbConnection &connection)
{
    return connection.dialect().tableNames(connection);
}

void MigrateSecUsers(TDbConnection &source, TDbConnection &destination, const TMMConnectionSettings &settings,
                     TMigrationResult &result)
{
    if (!source.dialect().tableExists(source, QStringLiteral("sec_Users")))
        return;
    const QList<OldUser> users = OldUsers(source);
    int highest = 0;
    for (const OldUser &user : users)
        highest = std::max(highest, user.id.toInt());
    const int group = highest + 1;
    destination.exec(QStringLiteral("DELETE FROM secPasswords"));
    destination.exec(QStringLiteral("DELETE FROM secUsers"));
    InsertUser(destination, group, 0, settings.AdminGroupName, QVariant(), true);
    InsertUser(destination, group + 1, group, settings.AdminUserName, settings.AdminUserPass, false);
    result.rows += 2;
    qint64 number = 0;
    for (const OldUser &user : users) {
        ++number;
        TDbSavepoint savepoint(destination);
        try {
            InsertUser(destination, user.id, group, user.name, user.password, false);
            savepoint.release();
            ++result.rows;
        } catch (const Exception &error) {
            savepoint.undo();
            SkipRow(result, QStringLiteral("sec_Users"), number, error.message());
        }
    }
}

TMigrationResult CopyJetToNewJet(const QString &sourceFile, const TMMConnectionSettings &settings)
{
    return Migrate(sourceFile, settings, etAccess);
}

TMigrationResult MigrateJetToSql(const QString &sourceFile, const TMMConnectionSettings &settings)
{
    return Migrate(sourceFile, settings, etSQLServer);
}
