#pragma once

// The rights a session needs for what its client's SQL does to each table, and the rules each
// written row passes, on every path that writes rows: a provider's apply, client text (Exec, a
// provider's SQL, the lookups), DeleteRecord, the file store's and the archive's table-bound
// methods and the value-list deletes. Text paths are classified by TSqlAccessClassifier before
// anything runs; a provider's apply is checked by its delta.
//
// One table (WritableTables, one row per table in Table_Rights.cpp) answers "who may read or
// write table X": the screens whose rights allow writing it (by operation), the rules its rows
// pass, how clients reach it (never, or with a right of its own to read it, or with the rights
// asked row by row), the columns client text never sets or changes and the columns that name
// stored files; every path reads it:
//  - secPasswords: never; secLog: read with CanViewUserLog and "Open" on "User_Log", never
//    written (CLearUserLog clears it); the views DeleteRecord deletes master rows through
//    (MasterDeleteViews): never, by any path;
//  - a write needs the "Add", "Edit" or "Delete" right of one of the table's screen keys for that
//    operation (or "Open" of a key that opens a window saving the table); a table no screen
//    writes needs CanEditPerm. Tables the database's schema does not have (the user tables) need
//    CanEditPerm, as their own methods do. Where a screen checks less, the server asks that: a
//    change of a list's toggle alone (toggleColumns), a new row of a window opened with "Open"
//    (openAddKeys), and the rows each screen of a shared table writes (rowKeys); where it checks
//    more, the server asks that too: a tab's own right beside its window's (withKeys), the
//    screens a window opened with "Open" is made from (madeFromKeys); a table no screen deletes
//    rows of is never deleted from (taNeverDeleted);
//  - a path writes a table only when it runs every rule of that table that concerns the
//    operation; otherwise it is refused for the table, whoever sends it. A provider's apply runs
//    them all (the table hooks); DeleteRecord runs the deletion rules of masters, list items and
//    leases; client text and the file store run none;
//  - client text never sets the columns the postings keep, nor changes a column whose change
//    moves other rows along; a new row's other ruled values are literal values, known before the
//    statement runs.
// A refusal raises Exception naming the table and the right (or the path) in the session's
// language, and writes a line naming the user to the daily log; nothing has run.

#include "data/DataPacket.h"
#include "db/PostgresDialect.h"
#include "db/SqlAccess.h"
#include "server/security/Method_Rights.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TApplyHooks;

// How the client's SQL reaches a table.
enum class TClientSqlPath {
    Text, // a statement the client wrote (Exec, a provider's SQL, a lookup)
    DeleteRecord, // DeleteRecord's delete of the rows the client's criteria pick
    Apply, // the rows of a provider's delta
    FileStore, // a table-bound method of the file store or the archive
};

// The rules rows of a table pass, each run inside the writing transaction.
enum TTableRule : unsigned {
    trNone = 0,
    trUsers = 1 << 0, // the users tables' hooks: hashed passwords, flags by the session's own
    trVoucherPostings = 1 << 1, // the voucher checks and what a voucher posts (vouchers are cancelled)
    trLeasePostings = 1 << 2, // what a lease posts to its tenant (a deleted lease takes it back)
    trLinePostings = 1 << 3, // what a lease's line posts to its tenant
    trLeaseGuard = 1 << 4, // a lease's unit, tenant, period and dates
    trMasterReferences = 1 << 5, // a master row still named by other rows is not deleted
    trListReferences = 1 << 6, // a list item still held by a row is not deleted
    trServerKept = 1 << 7, // rows the server's methods and postings keep, written by no client
    trSettingsRows = 1 << 8, // the settings rows, written by the settings windows' saves only
    trUnitPlace = 1 << 9, // a new unit's estate exists and its status follows its leases
};

// How client statements reach a table, past its rules.
enum TTableAccess : unsigned {
    taNone = 0,
    taNeverReached = 1 << 0, // no client statement reads or writes it
    // A provider's apply asks the right row by row in the table's hooks (the users tables by the
    // session's own flags, vouchers by their type's keys), not for the table. A table with rowKeys
    // is asked row by row too.
    taRightsByRow = 1 << 1,
    taNeverDeleted = 1 << 2, // no client deletes its rows (the server writes them back)
};

// The rows of a table that one group of screens writes: those whose key column lies in
// [first, last] are written under these keys' rights alone.
struct TRowKeys
{
    int first = 0;
    int last = 0;
    QStringList keys;
};

// One table clients may write (or that is named to be refused), as every path reads it.
struct TWritableTable
{
    QString name{}; // as the schema spells it
    // Screen keys whose "Add", "Edit" and "Delete" rights allow a new row, a change and a delete;
    // none: CanEditPerm.
    QStringList keys{};
    QStringList deleteKeys{}; // the keys whose "Delete" right allows a delete, where not keys
    QStringList openKeys{}; // keys whose "Open" right allows any write (a window that saves it)
    unsigned rules = trNone; // TTableRule
    unsigned access = taNone; // TTableAccess
    // The right to read it; none: any session that has logged in.
    std::optional<TMethodRight> readRight{};
    QStringList textNeverSets{}; // columns client text never sets (the postings keep them)
    QStringList fileColumns{}; // columns holding a stored file's name (the file store's methods)
    // Columns whose change moves other rows along in a provider's apply (a unit's estate takes its
    // leases), or that only the apply's rules keep right (a unit's status): client text never
    // changes them.
    QStringList textNeverChanges{};
    // Keys whose "Open" right also allows a new row: a window that opens without asking "Add" and
    // saves one.
    QStringList openAddKeys{};
    // Keys whose right of the same operation is needed as well: a window's tab that asks its own
    // screen's right besides the window's.
    QStringList withKeys{};
    // The screens the windows of openAddKeys are made from: a row written under one of
    // openAddKeys' rights needs "Open" on one of them as well.
    QStringList madeFromKeys{};
    // Columns a change of which alone "Open" on toggleKeys allows: a list's toggle that asks no
    // right of its own, on the list that shows it.
    QStringList toggleColumns{};
    QStringList toggleKeys{};
    // The column that picks rowKeys' rows; rows outside every range are written under the keys
    // above.
    QString rowKeyColumn{};
    QList<TRowKeys> rowKeys{};
};

// Every table of the database clients write, with its screens, rules and columns.
const QList<TWritableTable> &WritableTables();
// The entry of the table (letter case ignored); nullptr for a table without one.
const TWritableTable *WritableTableOf(const QString &table);
// The columns client text may never set in the table (lower case); empty for none.
QStringList ColumnsClientTextMayNeverSet(const QString &table);
// The tables client text (Exec) may not write at all: a rule of theirs concerns every write and
// runs only in the paths that post or hash.
QStringList TablesClientTextMayNotWrite();
// Whether the path runs every rule of the table that concerns the kind of write.
bool PathRunsTableRules(const QString &table, TSqlAccessKind kind, TClientSqlPath path);

// What one statement or apply does to one table: the kind and the columns it writes (Update: the
// columns changed; Insert: the columns given a value other than 0 or nothing, as far as known).
struct TTableUse
{
    TSqlAccessKind kind = TSqlAccessKind::Read;
    QString table;
    QStringList columns;
    TClientSqlPath path = TClientSqlPath::Text;
    // Insert: false when the new rows' values cannot be known before the statement runs (they
    // are computed by the engine, or read from a table).
    bool valuesKnown = true;
    // Insert by client text: an amount that may not go below 0 (core/Amount_Checks) may be below
    // 0 (a literal below 0, or a value not known before the statement runs).
    bool amountsBelowZero = false;
};

// What client text may never write (lower case names), by the kind of write: the kinds whose
// rules it cannot run, and the columns it never sets (WritableTables). On the server engine the
// client role reads them but may not write them (RestrictClientRole): the server writes those
// rows through its own login.
QList<TClientReadOnly> ClientTextNeverWrites();
// The client role's rights on the database as the server keeps them (RestrictClientRole): no
// right on the server-only tables, no write ClientTextNeverWrites names, and the views of
// MasterDeleteViews made again. Throws Exception when the engine refuses.
void RestrictTheServersClientRole(TDbConnection &connection);

// The uses of a statement's accesses: one per table and kind, with the updated columns.
QList<TTableUse> TableUsesOf(const QList<TSqlAccess> &accesses);

// The uses of a delta applied to the table: one per kind of row it holds.
QList<TTableUse> TableUsesOf(const QString &table, const TDelta &delta);

// The right that lets a session make the use; nothing when no right does.
std::optional<TMethodRight> TableUseRight(const TTableUse &use);

// Raises the refusal (and logs it) unless the current session has the use's right.
void RequireTableUse(const TTableUse &use);

// Cancelling a voucher of the type (DeleteVoucher, or Deleted set through an apply): "Delete" on
// the key the cash books cancel it with (VoucherCancelScreenKey); CanEditPerm for a type without.
TMethodRight VoucherCancelRight(int voucherType);
// A voucher row of the type through a provider's apply: a new one "Add", a change "Edit" on a key
// of a window that saves the type (VoucherScreenKeys, an expense draw's own when expense;
// CanEditPerm for a type without), a cancellation VoucherCancelRight.
TMethodRight VoucherRowRight(int voucherType, TSqlAccessKind kind, bool cancelling, bool expense = false);
// Raises the refusal naming Vouchers and the right (and logs it) unless the current session has
// VoucherRowRight.
void RequireVoucherRow(int voucherType, TSqlAccessKind kind, bool cancelling, bool expense = false);

// A row of a table with rowKeys, by the value of its rowKeyColumn: the operation's right or
// "Open" on a key of the row's range; outside every range the table's own keys (TableUseRight).
TMethodRight TableRowRight(const TWritableTable &table, TSqlAccessKind kind, int rowKey);
// The row rights as hooks of the provider applies, one per table with rowKeys: a new row by its
// key value, a deleted one by its stored one, a change by both (a row moved to another key).
void InstallTableRowRightsHooks(TApplyHooks &hooks);
// A voucher row applied through a provider asks the rights of its type's windows: "Add" for a new
// voucher, "Edit" for a change (of the expense window for an expense draw, as the row will stand), and for setting
// Deleted on a voucher not cancelled what DeleteVoucher asks (RequireVoucherRow). Runs before the postings, which check
// the row itself.
void InstallVoucherRightsHook(TApplyHooks &hooks);
