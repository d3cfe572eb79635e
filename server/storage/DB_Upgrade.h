#pragma once

// The schema upgrade that brings a database made by an older version to the current layout. One
// engine serves both callers: the authentication, which upgrades a database the server's list
// does not yet record as current (UpgradeDatabase), and the client, which asks for it after every
// connect (UpgradeSessionDatabase, published as TMethodAdmin.DoUpgrade).
//
// Every step looks before it changes, so running the upgrade again changes nothing:
// - the columns and the tables the schema marks as added by the upgrade, made when missing
//   (looked up ignoring letter case) from the schema's own definitions on the connection's
//   engine;
// - columns the schema has since widened (the tenant names, the password column), widened on the
//   server engine; the file engine enforces no declared lengths, so nothing is done there;
// - the server engine's functions, made again;
// - passwords still kept in the users table, moved to secPasswords as salted hashes;
// - the settings rows the client reads after each login (ClientSettingIds), made with their
//   defaults when missing (AddMissingClientSettings): a user without the settings rights cannot
//   make them from the client;
// - the database's identity (Database_Identity.h), written when it has none;
// - the version chain on Settings row 1 ("1.0.0" becomes "1.0.1", "1.0.1" becomes "1.0.3", and
//   "1.0.3" to "1.0.5" become "1.0.6"), whose steps add the columns of those versions. A database without row
//   1 counts as "1.0.0". The chain stops at the first step that fails and the stored version
//   stays as it was, so the next upgrade tries again.
// Upgrades of one database by this server run one at a time. A step that fails is written to the daily log as "Update
// Problem :<message>:<statement>".

#include "db/DbEngine.h"

#include <QString>
#include <QStringList>

class Tx11AdoConnection;

// What the upgrade stores in row 1 once the chain has run.
enum class TUpgradeStamp {
    ChainVersion, // the version the chain reached (the authentication's upgrade)
    CurrentVersion, // the program's version (the client's upgrade)
};

struct TUpgradeReport
{
    QString fromVersion; // as stored before; "1.0.0" when row 1 was missing or empty
    QString toVersion; // as stored after
    bool chainRan = false; // false when the database was already at the program's version
    bool chainFailed = false; // a chain step failed; the version was not changed
    int passwordsConverted = 0;
    QStringList problems; // the daily-log lines of every step that failed
};

// Runs the upgrade on the open connection, on its engine. With showWindow the upgrade window
// hook shows while the chain runs. Throws Exception when the connection is not open or the
// version cannot be stored; failed steps are only reported.
TUpgradeReport RunSchemaUpgrade(Tx11AdoConnection &connection, TUpgradeStamp stamp, bool showWindow = false);

// The authentication's upgrade of the database on a connection of its own, with the upgrade
// window. The name must be plain. True when the chain did not fail; throws Exception when the
// database does not open.
bool UpgradeDatabase(const TDbParams &database);

// The client's upgrade on the session's connection: everything above, then the program's
// version in row 1. Throws Exception, leaving the version as it was, when a step of the chain
// failed, and when the connection is not open or the version cannot be stored.
void UpgradeSessionDatabase(Tx11AdoConnection &connection);

// Makes each of the client's settings rows (ClientSettingIds) the Settings table lacks, with its
// name and default (row 525 as "StrToFont"), in one transaction; rows that are there are left as
// they are, also when empty. Returns the number made; throws Exception on failure (nothing made).
int AddMissingClientSettings(Tx11AdoConnection &connection);

// Moves every password secUsers.User_pass still holds into secPasswords as a salted hash (a hash
// as it is, letter-pair encoded ones decoded first, others hashed as they are) and leaves
// StoredPasswordToken() in its place; null passwords stay null. One transaction; a row changed
// meanwhile by another session is left to it. Returns the number moved; throws Exception on
// failure.
int ConvertStoredPasswords(Tx11AdoConnection &connection);
