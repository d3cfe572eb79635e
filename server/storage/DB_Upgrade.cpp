#include "server/storage/DB_Upgrade.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/PostgresDialect.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "server/base/Database_Identity.h"
#include "server/base/Master_References.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/base/Voucher_Sets.h"
#include "server/security/PasswordHash.h"
#include "server/security/Table_Rights.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Hooks.h"

#include <QHash>
#include <QPair>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The version a database without row 1 is taken to be: old enough for every chain step, each
// of which looks before it adds.
const QString kOldestVersion = QStringLiteral("1.0.0");

using ColumnRef = QPair<const char *, const char *>;

struct ChainStep
{
    QStringList from;
    QList<ColumnRef> columns;
    QString to;
};

const QList<ChainStep> &VersionChain()
{
    static const QList<ChainStep> chain = {
        {{QStringLiteral("1.0.0")},
         {{"Units", "Status"}, {"Tenants", "Job_ID"}, {"Tenants", "Adress"}},
         QStringLiteral("1.0.1")},
        {{QStringLiteral("1.0.1")}, {}, QStringLiteral("1.0.3")},
        {{QStringLiteral("1.0.3"), QStringLiteral("1.0.4"), QStringLiteral("1.0.5")},
         {{"Lease", "Added_Tax_amount"},
          {"Lease", "Added_Tax_amount2"},
          {"Lease", "Added_Tax_Perc"},
          {"Lease", "Added_Tax_Perc2"},
          {"Lease", "Rental_Total_A_Tax"},
          {"Lease", "Tax_Balady_amount"},
          {"Lease", "Tax_Balady_Perc"}},
         QStringLiteral("1.0.6")},
    };
    return chain;
}

// Columns the schema has made wider than older databases have them.
const QList<ColumnRef> &WidenedColumns()
{
    static const QList<ColumnRef> columns = {{"Tenants", "Name_a"}, {"Tenants", "Name_e"}, {"secUsers", "User_pass"}};
    return columns;
}

// One upgrade run: the session's connection, its engine and what went wrong.
class Upgrade
{
public:
    Upgrade(Tx11AdoConnection &connection, TUpgradeReport &report)
        : m_connection(connection),
          m_db(connection.connection()),
          m_dialect(m_db.dialect()),
          m_report(report)
    {}

    void addUpgradeColumnsAndTables()
    {
        const bool madeListExisted = tableExists(QStringLiteral("Made_User_Tables"));
        for (const TDbTable &table : DatabaseSchema().tables) {
            if (table.addedByUpgrade) {
                createTable(table);
                continue;
            }
            for (const TDbColumn &column : table.columns) {
                if (column.addedByUpgrade)
                    addColumn(table, column);
            }
        }
        if (!madeListExisted && tableExists(QStringLiteral("Made_User_Tables")))
            listUserTablesMadeBefore();
    }

    // The user tables of a database made before the server kept its own list of them: the
    // tables Table_List registers that exist and are not tables of the schema, so that the
    // user-table methods go on reaching them.
    void listUserTablesMadeBefore()
    {
        if (!tableExists(QStringLiteral("Table_List")))
            return;
        try {
            QStringList names;
            QSqlQuery registered = m_db.exec(QStringLiteral("SELECT DISTINCT Table_Name FROM Table_List"));
            while (registered.next())
                names.append(registered.value(0).toString());
            for (const QString &name : std::as_const(names)) {
                if (!IsSchemaTable(name) && !name.trimmed().isEmpty() && tableExists(name))
                    m_db.exec(QStringLiteral("INSERT INTO Made_User_Tables (Table_Name) VALUES (?)"), {name});
            }
        } catch (const Exception &error) {
            problem(error.message(), QStringLiteral("Made_User_Tables"));
        }
    }

    // Indexes the schema has gained since the database was made (those the sums of the
    // accounting read by).
    void addMissingIndexes()
    {
        for (const TDbTable &table : DatabaseSchema().tables) {
            if (table.indexes.isEmpty() || !tableExists(table.name))
                continue;
            QStringList present;
            try {
                for (const TDbIndexInfo &index : m_dialect.indexes(m_db, table.name))
                    present.append(index.name.toLower());
            } catch (const Exception &error) {
                problem(error.message(), table.name);
                continue;
            }
            TDbTable missing = table;
            missing.indexes.clear();
            for (const TDbIndex &index : table.indexes) {
                if (!present.contains(index.name.toLower()))
                    missing.indexes.append(index);
            }
            for (const QString &statement : CreateIndexSql(missing))
                run(statement);
        }
    }

    void widenColumns()
    {
        for (const ColumnRef &ref : WidenedColumns())
            widenColumn(*schemaTable(ref.first), *schemaTable(ref.first)->column(QString::fromLatin1(ref.second)));
    }

    void installFunctions()
    {
        for (const QString &statement : m_dialect.databaseFunctionSql())
            run(statement);
    }

    void convertPasswords()
    {
        try {
            m_report.passwordsConverted = ConvertStoredPasswords(m_connection);
        } catch (const Exception &error) {
            problem(error.message(), QStringLiteral("secUsers.User_pass"));
        }
    }

    void addMissingSettings()
    {
        try {
            AddMissingClientSettings(m_connection);
        } catch (const Exception &error) {
            problem(error.message(), QStringLiteral("Settings"));
        }
        try {
            EnsureDatabaseIdentity(m_connection);
        } catch (const Exception &error) {
            problem(error.message(), QStringLiteral("Settings"));
        }
    }

    // The version after the chain; empty when a step failed.
    QString runChain(QString version)
    {
        for (const ChainStep &step : VersionChain()) {
            if (!step.from.contains(version))
                continue;
            for (const ColumnRef &ref : step.columns) {
                const TDbTable &table = *schemaTable(ref.first);
                if (!addColumn(table, *table.column(QString::fromLatin1(ref.second))))
                    return QString();
            }
            version = step.to;
        }
        return version;
    }

    // The client role's rights and the delete views again, once a step made a table they concern
    // or changed the columns of one a view is over.
    void restrictClientRoleAgain()
    {
        if (!std::exchange(m_clientRightsStale, false))
            return;
        try {
            RestrictTheServersClientRole(m_db);
        } catch (const Exception &error) {
            problem(error.message(), QStringLiteral("RestrictClientRole"));
        }
    }

private:
    static const TDbTable *schemaTable(const char *name) { return DatabaseSchema().table(QString::fromLatin1(name)); }

    void problem(const QString &message, const QString &statement)
    {
        const QString line = QStringLiteral("Update Problem :") + message + u':' + statement;
        WriteLogLine(line);
        m_report.problems.append(line);
    }

    bool run(const QString &statement)
    {
        try {
            m_connection.ExecuteSQL(statement);
            return true;
        } catch (const std::exception &error) {
            problem(ErrorText(error), statement);
            return false;
        }
    }

    // The table's columns as the catalogue lists them, read once per run: on the server engine
    // every catalogue question costs a round trip, and the upgrade runs at every client connect.
    const QList<TDbColumnInfo> &columnsOf(const QString &table)
    {
        const QString key = table.toLower();
        auto found = m_columns.constFind(key);
        if (found == m_columns.constEnd()) {
            QList<TDbColumnInfo> columns;
            try {
                columns = m_dialect.columns(m_db, table);
            } catch (const Exception &) {
                // An unreadable table counts as one without columns; adding to it will say why.
            }
            found = m_columns.insert(key, columns);
        }
        return *found;
    }

    void forgetColumns(const QString &table) { m_columns.remove(table.toLower()); }

    bool columnExists(const QString &table, const QString &column)
    {
        for (const TDbColumnInfo &info : columnsOf(table)) {
            if (info.name.compare(column, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    bool tableExists(const QString &table)
    {
        try {
            return m_dialect.tableExists(m_db, table);
        } catch (const Exception &) {
            return false;
        }
    }

    // True when the column is there afterwards. Another session upgrading the same database at
    // the same moment may add it first; its failed twin then counts as done.
    bool addColumn(const TDbTable &table, const TDbColumn &column)
    {
        if (columnExists(table.name, column.name))
            return true;
        try {
            m_connection.ExecuteSQL(AddColumnSql(m_dialect, table, column));
            forgetColumns(table.name);
            // A view keeps the columns it was made with.
            m_clientRightsStale = m_clientRightsStale || MasterDeleteViewOf(table.name);
            return true;
        } catch (const std::exception &error) {
            forgetColumns(table.name);
            if (columnExists(table.name, column.name))
                return true;
            problem(ErrorText(error), AddColumnSql(m_dialect, table, column));
            return false;
        }
    }

    void createTable(const TDbTable &table)
    {
        if (tableExists(table.name))
            return;
        // A table kept from other rows starts with what they hold.
        const QStringList statements = QStringList{CreateTableSql(m_dialect, table)} + CreateIndexSql(table)
            + CashBoxFillSql(m_dialect, table.name);
        try {
            RunStatementsInTransaction(m_db, statements);
        } catch (const Exception &error) {
            if (!tableExists(table.name))
                problem(error.message(), statements.join(QStringLiteral("; ")));
            return;
        }
        // The server engine's defaults grant a new table to the client role: not this one, or
        // not its writes.
        const QList<TClientReadOnly> readOnly = ClientTextNeverWrites();
        const bool readOnlyTable = std::any_of(readOnly.cbegin(), readOnly.cend(), [&](const TClientReadOnly &entry) {
            return entry.table.compare(table.name, Qt::CaseInsensitive) == 0;
        });
        if (readOnlyTable || ServerOnlyTables().contains(table.name, Qt::CaseInsensitive)
            || MasterDeleteViewOf(table.name)) {
            m_clientRightsStale = true;
            restrictClientRoleAgain();
        }
    }

    void widenColumn(const TDbTable &table, const TDbColumn &column)
    {
        QString sql;
        for (const TDbColumnInfo &info : columnsOf(table.name)) {
            if (info.name.compare(column.name, Qt::CaseInsensitive) == 0)
                sql = m_dialect.widenColumnSql(table.name, info, column.length);
        }
        if (sql.isEmpty())
            return;
        // A view over the table keeps its columns from changing type: it goes until the rights
        // are made again.
        if (const TClientDeleteView *view = MasterDeleteViewOf(table.name)) {
            try {
                DropClientDeleteViews(m_db, {*view});
            } catch (const Exception &error) {
                problem(error.message(), view->view);
            }
            m_clientRightsStale = true;
        }
        run(sql);
        forgetColumns(table.name);
    }

    Tx11AdoConnection &m_connection;
    TDbConnection &m_db;
    const TSqlDialect &m_dialect;
    TUpgradeReport &m_report;
    QHash<QString, QList<TDbColumnInfo>> m_columns;
    bool m_clientRightsStale = false;
};

QString StoredVersion(Tx11AdoConnection &connection)
{
    const std::optional<QVariant> stored = connection.FindSetting(SettingId::Version);
    if (!stored || stored->isNull() || stored->toString().trimmed().isEmpty())
        return kOldestVersion;
    return stored->toString().trimmed();
}

// Hides the upgrade window again, whatever happened while it was shown.
class UpgradeWindow
{
public:
    UpgradeWindow(bool shown, const QString &databaseName) : m_shown(shown), m_name(databaseName)
    {
        if (m_shown)
            ShowUpgradeWindow(m_name, true);
    }
    ~UpgradeWindow()
    {
        if (m_shown)
            ShowUpgradeWindow(m_name, false);
    }
    UpgradeWindow(const UpgradeWindow &) = delete;
    UpgradeWindow &operator=(const UpgradeWindow &) = delete;

private:
    bool m_shown;
    QString m_name;
};

// One lock per database: sessions that connect at the same moment upgrade it one after another,
// and the later ones find it current.
std::mutex &UpgradeMutexOf(const TDbParams &database)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::mutex>> mutexes;
    const QString key = DatabaseKey(database);
    const std::lock_guard lock(guard);
    std::unique_ptr<std::mutex> &mutex = mutexes[key];
    if (!mutex)
        mutex = std::make_unique<std::mutex>();
    return *mutex;
}

struct PasswordRow
{
    QVariant userId;
    QString stored;
    QString hash;
};

} // namespace

TUpgradeReport RunSchemaUpgrade(Tx11AdoConnection &connection, TUpgradeStamp stamp, bool showWindow)
{
    const std::lock_guard turn(UpgradeMutexOf(connection.Params()));
    TUpgradeReport report;
    Upgrade upgrade(connection, report); // throws when the connection is not open
    report.fromVersion = StoredVersion(connection);
    report.toVersion = report.fromVersion;
    upgrade.addUpgradeColumnsAndTables();
    upgrade.addMissingIndexes();
    upgrade.widenColumns();
    upgrade.installFunctions();
    upgrade.convertPasswords();
    upgrade.addMissingSettings();
    upgrade.restrictClientRoleAgain();
    if (report.fromVersion == AppVersion())
        return report;

    const UpgradeWindow window(showWindow, connection.Params().databaseName);
    report.chainRan = true;
    const QString reached = upgrade.runChain(report.fromVersion);
    upgrade.restrictClientRoleAgain();
    if (reached.isEmpty()) {
        report.chainFailed = true;
        return report;
    }
    report.toVersion = stamp == TUpgradeStamp::CurrentVersion ? AppVersion() : reached;
    connection.SetSetting(SettingId::Version, QStringLiteral("Version"), report.toVersion);
    return report;
}

bool UpgradeDatabase(const TDbParams &database)
{
    const QString nameError = PlainDatabaseNameError(database.databaseName);
    if (!nameError.isEmpty())
        throw Exception(nameError);
    Tx11AdoConnection connection(database);
    connection.OpenConnection();
    return !RunSchemaUpgrade(connection, TUpgradeStamp::ChainVersion, true).chainFailed;
}

void UpgradeSessionDatabase(Tx11AdoConnection &connection)
{
    // The session's own connection logs in as the server's login, which may change the schema.
    const TUpgradeReport report = RunSchemaUpgrade(connection, TUpgradeStamp::CurrentVersion);
    if (report.chainFailed)
        throw Exception(SvrText(TSvrText::TheDatabaseCouldNotBeUpgraded, report.fromVersion) + u'\n'
                        + report.problems.join(u'\n'));
}

int AddMissingClientSettings(Tx11AdoConnection &connection)
{
    TDbConnection &db = connection.connection();
    QList<int> missing = ClientSettingIds();
    {
        QSqlQuery stored = db.exec(QStringLiteral("SELECT Setting_id FROM ") + connection.SettingsTableName()
                                       + QStringLiteral(" WHERE Setting_id BETWEEN ? AND ?"),
                                   {missing.first(), missing.last()});
        while (stored.next())
            missing.removeAll(stored.value(0).toInt());
    }
    if (missing.isEmpty())
        return 0;
    try {
        TDbTransaction transaction(db);
        for (const int id : std::as_const(missing)) {
            const TSettingRowDef *row = FindSettingRowDef(id);
            connection.SetSetting(id, row->Name, SettingRowDefault(*row));
        }
        transaction.commit();
    } catch (const std::exception &error) {
        throw Exception(ErrorText(error));
    }
    return int(missing.size());
}

int ConvertStoredPasswords(Tx11AdoConnection &connection)
{
    TDbConnection &db = connection.connection();
    if (!db.dialect().tableExists(db, QStringLiteral("secUsers")))
        return 0;
    const QString token = StoredPasswordToken();
    QList<PasswordRow> rows;
    {
        QSqlQuery query = db.exec(QStringLiteral("SELECT User_id, User_pass FROM secUsers WHERE User_pass IS NOT NULL "
                                                 "AND User_pass <> ?"),
                                  {token});
        while (query.next())
            rows.append(PasswordRow{query.value(0), query.value(1).toString(), QString()});
    }
    if (rows.isEmpty())
        return 0;
    // Hashing is slow on purpose: done before the transaction takes the write lock.
    for (PasswordRow &row : rows)
        row.hash = HashOfStoredPassword(row.stored);
    int moved = 0;
    TDbTransaction transaction(db);
    for (const PasswordRow &row : std::as_const(rows)) {
        // A row another upgrade has moved meanwhile is left as it is.
        QSqlQuery update = db.exec(
            QStringLiteral("UPDATE secUsers SET User_pass = ? WHERE User_id = ? AND User_pass = ?"),
            {token, row.userId, row.stored});
        if (update.numRowsAffected() <= 0)
            continue;
        StorePasswordHash(db, row.userId.toInt(), row.hash);
        ++moved;
    }
    transaction.commit();
    return moved;
}
