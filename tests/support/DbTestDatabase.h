#pragma once

// Test databases on both engines. The server engine comes from the environment that
// scripts/test sets up (PGHOST, PGPORT, PGUSER, PGPASSWORD); without it the server engine's
// cases fail, so that a run without a cluster cannot pass unnoticed.

#include "db/DbConnection.h"
#include "db/DbEngine.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// "Sqlite" or "Postgres" in test output.
void PrintTo(DbEngine engine, std::ostream *os);

namespace vhtest {

// "Sqlite" or "Postgres", for test names.
std::string EngineName(const ::testing::TestParamInfo<DbEngine> &info);

// A database name no other test process uses: the process id and a counter.
QString UniqueDatabaseName();

// Connection settings for the engine without a database name. For the server engine they come
// from the environment; *error says what is missing.
bool EngineParams(DbEngine engine, const QString &dataPath, TDbParams &params, QString *error);

// The rows of a query, one line each, "|" between the values (null as "<null>").
QStringList QueryRows(TDbConnection &db, const QString &sql, const QVariantList &values = {});

// A new empty database, made in the constructor and dropped (forcing other sessions off) in the
// destructor. File-engine databases live in a temporary folder.
class TestDatabase
{
public:
    explicit TestDatabase(DbEngine engine, const QString &name = UniqueDatabaseName());
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Empty when the database is ready, else why it is not.
    const QString &error() const { return m_error; }
    const TDbParams &params() const { return m_params; }
    // A new connection of its own, for a check that is about a fresh connection or another thread.
    std::unique_ptr<TDbConnection> connect() const;
    // The test's own connection, opened on first use (on the thread that asks) and kept until the
    // database is dropped: seeds and checks between a test's steps read and write through it
    // instead of opening a connection (on the server engine, a new backend) each time.
    TDbConnection &connection();

private:
    QTemporaryDir m_folder;
    TDbParams m_params;
    QString m_error;
    bool m_created = false;
    std::unique_ptr<TDbConnection> m_connection;
};

} // namespace vhtest
