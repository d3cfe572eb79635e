#pragma once

// A database's identity: 16 lower-case hexadecimal digits kept in its own Settings row
// (SettingId::DatabaseIdentity), written when the database is made, upgraded or first opened. It
// travels with the database's rows (a backup, a restore, the migration to the database server),
// whatever path, host or port reaches the database, so that what is named by it (the folder of
// the database's stored files, File_Store.h) follows the database. A copy of a database that is
// attached beside its original under another name is given an identity of its own
// (DerivedDatabaseIdentity) when the server first opens it.

#include "db/DbEngine.h"

#include <QString>

class TDbConnection;
class Tx11AdoConnection;

// Whether the text has the identity's form.
bool IsDatabaseIdentity(const QString &text);
// A new random identity.
QString NewDatabaseIdentity();
// The identity of the copy, under that database name, of a database of that identity: the same
// for the same two, so that a copy begun again after a crash ends with the same identity.
QString DerivedDatabaseIdentity(const QString &identity, const QString &databaseName);
// The digits the earlier versions named a database's folder by: the first 16 hexadecimal digits
// of the SHA-256 of how the server reached the database (DatabaseKey).
QString EarlierDatabaseDigits(const TDbParams &database);

// The stored identity: empty when the row is missing or empty. Throws Exception when the row
// holds something else (the database's files cannot be told apart then), with the reason in
// the session's language.
QString StoredDatabaseIdentity(TDbConnection &db);
// The stored identity, a new one written first when there is none (a row that another session
// makes meanwhile wins). Throws Exception as StoredDatabaseIdentity, and when it cannot be written.
QString EnsureDatabaseIdentity(TDbConnection &db);
QString EnsureDatabaseIdentity(Tx11AdoConnection &connection);
// Writes the identity in place of the stored one.
void WriteDatabaseIdentity(TDbConnection &db, const QString &identity);
