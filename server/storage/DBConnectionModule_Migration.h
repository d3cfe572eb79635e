#pragma once

// Moving a database file into a new database of the current schema, made for it: a new database
// file (CopyJetToNewJet: an older file's layout brought to the current one) or a new database on
// the database server (MigrateJetToSql: the path a firm takes when it outgrows the file engine).
//
// The data is read from a consistent copy of the source taken first, so the source file itself
// is never written. Every table of the new database that the source also has is emptied and
// filled from it, row by row and column by column by name, inside one transaction; the users
// table is then rebuilt from an older layout's users (MigrateSecUsers). A row the new database
// refuses and a source column it has no place for are left out, and each is counted, written to
// the daily log and named in the result. Any other failure rolls everything back and removes the
// new database, so a failed migration never leaves a half-filled database behind.
//
// The new database takes the source's identity with its Settings rows (Database_Identity.h), and
// so finds the source's stored files; a source not yet given one lends the new database the
// digits of the folder its files are in (EarlierDatabaseDigits).
//
// Nothing here opens a window: progress goes to the progress hook of DBConnectionModule, and the
// final message is the result's.

#include "server/base/Common_Types_Server.h"

#include <QString>
#include <QStringList>

class TDbConnection;

struct TMigrationResult
{
    bool ok = false;
    int tables = 0; // tables copied
    qint64 rows = 0; // rows copied, users included
    // One line for each row left out ("<table> row <n>: <reason>") and each source column the
    // new database has no place for ("<table>.<column>").
    QStringList skippedRows;
    QStringList skippedColumns;
    // The final message in the reading order's language: the completion text with the counts, or
    // the failure text with the reason.
    QString message;
};

// The tables of the database, in name order.
QStringList ListTableNames(TDbConnection &connection);

// Rebuilds the users of the destination from the source, inside the destination's open
// transaction:
// - a source of the older layout (the table sec_Users): every user row goes; the administrators
//   group and its administrator are numbered above the highest old user id (settings'
//   AdminGroupName and AdminUserName, the administrator's password the settings'
//   AdminUserPass), and each old user keeps its id, name and password in the group. A password
//   is stored as a hash; an empty one stays empty (no password is stored). A user the table
//   refuses is left out and counted;
// - a source with the current users table: its rows were copied with the other tables and stay;
// - a source with neither: the destination's first users stay as the creation made them.
void MigrateSecUsers(TDbConnection &source, TDbConnection &destination, const TMMConnectionSettings &settings,
                     TMigrationResult &result);

// Copies the database file sourceFile ("<folder>/<name>.db") into the new database file
// <DataPath><DatabaseNAme>.db of the settings, which must not exist yet.
TMigrationResult CopyJetToNewJet(const QString &sourceFile, const TMMConnectionSettings &settings);

// Copies the database file sourceFile into the new database DatabaseNAme on the database server
// of the settings (ServerName, SQLUsr, SQlpasswrd), which must not exist yet.
TMigrationResult MigrateJetToSql(const QString &sourceFile, const TMMConnectionSettings &settings);
