/*
 * Creates and drops the databases that tests run on and reads their contents as text. EngineParams
 * fills in where the engine is, TestDatabase adds a name, has the engine's dialect create the
 * database and then hands out connections to it. A failed creation is kept as text and not thrown,
 * so a test must check error() before it connects.
 */
#include "support/DbTestDatabase.h"

#include "core/Pellix11.h"
#include "db/SqlDialect.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

void PrintTo(DbEngine engine, std::ostream *os)
{
    *os << (engine == DbEngine::Postgres ? "Postgres" : "Sqlite");
}

namespace vhtest {

std::string EngineName(const ::testing::TestParamInfo<DbEngine> &info)
{
    return info.param == DbEngine::Postgres ? "Postgres" : "Sqlite";
}

QString UniqueDatabaseName()
{
    // The process id separates test programs that run at once, and the atomic counter separates
    // threads within one. Process 4711 gets vhtest_4711_1, then vhtest_4711_2.
    static std::atomic<int> counter{0};
    return QStringLiteral("vhtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

bool EngineParams(DbEngine engine, const QString &dataPath, TDbParams &params, QString *error)
{
    // Cleared first, so that nothing from an earlier use of params survives, even when the call
    // fails.
    params = TDbParams();
    params.engine = engine;
    if (engine == DbEngine::Sqlite) {
        params.dataPath = dataPath + u'/';
        return true;
    }
    QStringList missing;
    // A variable that is set but empty counts as missing, and the loop goes through all four so
    // that the message can name each absent one.
    for (const char *name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) {
        if (qEnvironmentVariableIsEmpty(name))
            missing.append(QString::fromLatin1(name));
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("The PostgreSQL test cluster is not set up (missing ")
            + missing.join(QStringLiteral(", "))
            + QStringLiteral("). Run the tests through scripts/test, which starts one.");
        return false;
    }
    params.host = qEnvironmentVariable("PGHOST");
    params.port = qEnvironmentVariableIntValue("PGPORT");
    params.userName = qEnvironmentVariable("PGUSER");
    params.password = qEnvironmentVariable("PGPASSWORD");
    // Optional: without it maintenanceDatabase keeps the value TDbParams starts with.
    if (!qEnvironmentVariableIsEmpty("PGDATABASE"))
        params.maintenanceDatabase = qEnvironmentVariable("PGDATABASE");
    return true;
}

TestDatabase::TestDatabase(DbEngine engine, const QString &name)
{
    if (!EngineParams(engine, m_folder.path(), m_params, &m_error))
        return;
    m_params.databaseName = name;
    try {
        DialectFor(engine).createDatabase(m_params);
        // Set after createDatabase has returned, so the destructor does not drop a database that
        // this object failed to make.
        m_created = true;
    } catch (const Exception &error) {
        m_error = QStringLiteral("Cannot create the test database: ") + error.message();
    }
}

TestDatabase::~TestDatabase()
{
    // The kept connection is closed before the drop. Those from connect() belong to their callers,
    // who should release them earlier.
    m_connection.reset();
    if (!m_created)
        return;
    try {
        DialectFor(m_params.engine).dropDatabase(m_params);
    } catch (const Exception &error) {
        ADD_FAILURE() << "Cannot drop the test database: " << error.message().toStdString();
    }
}

std::unique_ptr<TDbConnection> TestDatabase::connect() const
{
    return std::make_unique<TDbConnection>(m_params);
}

TDbConnection &TestDatabase::connection()
{
    if (!m_connection)
        m_connection = connect();
    return *m_connection;
}

QStringList QueryRows(TDbConnection &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query = db.exec(sql, values);
    QStringList rows;
    while (query.next()) {
        QStringList fields;
        // A row of 7 and null reads "7|<null>". Values are not escaped, so a "|" inside one looks
        // like a separator.
        for (int i = 0; i < query.record().count(); ++i)
            fields.append(query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
        rows.append(fields.join(u'|'));
    }
    return rows;
}

} // namespace vhtest
