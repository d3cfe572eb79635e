#pragma once

// The creation statements a client sends with a table it migrates (MigrateTableData): CREATE
// TABLE and CREATE [UNIQUE] INDEX texts. None of that text is run. Each statement is read into
// names and known column types and written again for the session's engine, so that only checked
// names reach the database (the statements run under the tables' owner):
//
//   CREATE TABLE <table> (<column> <type> [<option> ...], ... [, PRIMARY KEY (<column>, ...)])
//   CREATE [UNIQUE] INDEX <index> ON <table> (<column> [ASC | DESC], ...)
//
// Names are plain identifiers (UserTableNameError), bare or in "", [] or ``; <table> is the
// migrated table. Types: INT, INTEGER, SMALLINT, TINYINT, BIT, BOOLEAN, CHAR, NCHAR, VARCHAR,
// NVARCHAR (with a length; TEXT without), TEXT, NTEXT, MEMO, LONGTEXT, MONEY, CURRENCY, DECIMAL,
// NUMERIC (as money), DATETIME, DATE, BLOB, BYTEA, IMAGE, VARBINARY, LONGBINARY, and COUNTER,
// AUTOINCREMENT or IDENTITY columns (the engine's numbered key). Options: NOT NULL, NULL, UNIQUE,
// PRIMARY KEY, AUTOINCREMENT, IDENTITY [(seed, step)]. An index names columns only, never an
// expression.

#include <QString>
#include <QStringList>

class TSqlDialect;

// The statements that make the table, built from the creation text; throws Exception (in the
// session's language) naming what it cannot take: another statement, another table, an unknown
// type or option, an expression, a name that is not plain.
QStringList UserTableCreationSql(const TSqlDialect &dialect, const QString &table, const QString &creation);
