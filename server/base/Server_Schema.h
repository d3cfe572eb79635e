#pragma once

// The system's own schema: the tables of a firm's database with their keys, indexes, defaults and
// starting rows; and the central list database that records the firms' databases.

#include "db/Schema.h"

#include <QString>
#include <QStringList>

// Every table of a firm's database, in creation order. Columns the schema upgrade adds to older
// databases, and the tables it makes (the password hashes, the document archive's tables and the
// list of user tables), are marked addedByUpgrade; a new database has them all.
const TDbSchema &DatabaseSchema();

// True when the name is a table of DatabaseSchema(), letter case ignored.
bool IsSchemaTable(const QString &name);

// The tables of a central list database.
const TDbSchema &CentralListSchema();

// Everything that makes a new firm database on the engine: tables, indexes, starting rows and
// the engine's functions (TSqlDialect::databaseFunctionSql). The users and settings rows are written by the creation
// routine.
QStringList DatabaseCreateSql(const TSqlDialect &dialect);

// The same statements as one script, each ended by ";" and a line break; SplitSqlStatements
// gives them back.
QString DatabaseCreateScript(const TSqlDialect &dialect);

// The tables no client statement may reach (TClientSqlScope): the password hashes and the list
// of the tables the user-table methods made.
QStringList ServerOnlyTables();

// The statements that make a central list database.
QStringList CentralListCreateSql(const TSqlDialect &dialect);
