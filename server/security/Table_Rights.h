#pragma once

// The rights a session needs for what its client's SQL does to each table, on every path client
// SQL takes (provider statements and applies, Exec, DeleteRecord, DLookup, DCount, DSum,
// Get_Next_ID). Text paths are classified by TSqlAccessClassifier before anything runs; a
// provider's apply is checked by its delta. The rights are those of the published methods
// (TMethodRight, decided on the user's flags and screen rights read at the login):
//  - secPasswords: never;
//  - secUsers, secUsersList: read by any logged-in user (names for the screens). Written by text:
//    an insert needs CanAddUser, CanAddGroup and CanEditPerm (text can make either), a change
//    CanEditPerm, a delete CanDelUser and CanDelGroup; secUsersList CanEditPerm for any write.
//    A provider's apply is checked row by row by the users tables' hooks (InstallUserTableHooks);
//  - secLog: read with CanViewUserLog and "Open" on "User_Log"; never written (CLearUserLog clears
//    it);
//  - the books: Vouchers, the cash transfer tables and the ledgers are never written by client
//    text; Vouchers only through a provider's apply (the posting hooks), the others never. The
//    amounts the postings keep (Tenants Debits and Credits; Lease Credits, InsuranceCredits,
//    InsuranceDebits and Total_Cost) are never changed by client SQL: a text change of them is
//    refused, and a new row (of an apply, or of a text insert that reads no other table, whose
//    values are learnt on the empty copy) gives them only 0 or nothing; a text insert into those
//    tables that reads a table is refused, its values being unknown before it runs;
//  - every other table of the database: read by any logged-in user; written under the "Add",
//    "Edit" or "Delete" right of one of the screen keys that write it (Lists with
//    "Setup_list_Form"); a table no screen writes needs CanEditPerm. Tables the database's schema
//    does not have (the user tables) are left to their own methods' rules.
// A refusal raises Exception naming the table and the right in the session's language, and
// writes a line naming the user to the daily log; nothing has run.

#include "data/DataPacket.h"
#include "db/PostgresDialect.h"
#include "db/SqlAccess.h"
#include "server/security/Method_Rights.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the client's SQL reaches a table.
enum class TClientSqlPath
{
    Text,   // a statement the client wrote (Exec, DeleteRecord, a provider's SQL, a lookup)
    Apply,  // the rows of a provider's delta
};

// What one statement or apply does to one table: the kind and the columns it writes (Update: the
// columns changed; Insert: the columns given a value other than 0 or nothing, as far as known).
struct TTableUse
{
    TSqlAccessKind kind = TSqlAccessKind::Read;
    QString table;
    QStringList columns;
    TClientSqlPath path = TClientSqlPath::Text;
    // Insert: false when the new rows' values cannot be known before the statement runs.
    bool valuesKnown = true;
};

// The amounts the postings keep in the table (lower case); empty for a table without them.
QStringList PostedAmountColumns(const QString &table);

// A table (no columns named) or columns of a table that client text may never write.
struct TNeverWritten
{
    QString table;
    QStringList columns;
    // The server's own writes of it still run on a session's connection, inside the session's
    // transaction (the postings of an apply): the client role keeps the write.
    bool writtenOnSessions = false;
};

// What client text may never write (lower case names), as the rights above say.
QList<TNeverWritten> ClientTextNeverWrites();

// What the server engine's client role may read but not write: what client text may never write,
// but for what the server still writes on a session's connection.
QList<TClientReadOnly> ClientRoleReadOnly();

// The uses of a statement's accesses: one per table and kind, with the updated columns.
QList<TTableUse> TableUsesOf(const QList<TSqlAccess> &accesses);

// The uses of a delta applied to the table: one per kind of row it holds.
QList<TTableUse> TableUsesOf(const QString &table, const TDelta &delta);

// The right that lets a session make the use; nothing when no right does.
std::optional<TMethodRight> TableUseRight(const TTableUse &use);

// Raises the refusal (and logs it) unless the current session has the use's right.
void RequireTableUse(const TTableUse &use);
