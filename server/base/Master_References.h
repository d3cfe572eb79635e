#pragma once

// Which rows name a row of a master table (estate types, areas, owners, tenants, estates, units,
// sponsors, and leases, which their vouchers, services, damages and maintenance rows name), and the refusal of deleting
// a master row while any row still names it: the naming rows would be left pointing at nothing, and no screen or report
// could show what they name.
//
// The check runs on the server, inside the transaction of the delete itself, for both ways a
// screen deletes: a provider apply (a table hook) and the DeleteRecord method.

#include "db/PostgresDialect.h"

#include <QList>
#include <QString>
#include <QVariant>

class TApplyHooks;
class TDbConnection;

struct TMasterReference
{
    const char *Table; // the master table
    const char *Key; // its key column
    const char *RefTable; // a table whose rows name a master row ...
    const char *RefColumn; // ... by this column holding the master row's key
};

// Every column that names a row of a master table, by master table.
const QList<TMasterReference> &MasterReferences();

// True for a table of MasterReferences (ignoring letter case and one pair of brackets).
bool IsMasterTable(const QString &table);

// True when a row of any referencing table names the master row with this key. Runs on the
// caller's connection (and its transaction); raises what the engine raises.
bool IsMasterRowInUse(TDbConnection &db, const QString &table, const QVariant &key);

// Raises Exception(RecordInUseText()) when a row to delete from the master table is in use;
// nothing for a table that is no master table. The rows are what follows FROM in a select of the
// table's columns: the table with the delete's condition ("Owners WHERE (...)", run as given,
// inside the caller's transaction, so that the delete that follows removes the rows that were
// checked) or the dialect's pickedRowsSource, with the values that go to the engine as its
// parameters (TDbConnection::rowsOf); one statement.
void RefuseMasterRowsInUse(TDbConnection &db, const QString &table, const QString &rows,
                           const QList<QByteArray> &values = {});

// True when rows of the master table name rows of the same table (an area its parent area).
bool MasterRowsNameTheirOwnTable(const QString &table);

// The master tables whose rows DeleteRecord deletes, on the server engine, in one statement
// where the client's text runs (TSqlDialect::deleteThroughViewSql), with the rule that no row
// names a row deleted checked on the rows it deleted: those whose rows are checked by that rule
// alone (not a lease, whose postings go back with it, nor a table whose rows name rows of their
// own table, which the rows deleted with them no longer name once gone). Each with its view, as
// the client role's rights make it (RestrictClientRole); no client text names one.
const QList<TClientDeleteView> &MasterDeleteViews();
// The entry of the table (ignoring letter case and one pair of brackets); nullptr for a table
// without one.
const TClientDeleteView *MasterDeleteViewOf(const QString &table);
// True for the name of a view of MasterDeleteViews (ignoring letter case and one pair of
// brackets or double quotes).
bool IsMasterDeleteView(const QString &name);
// The key of the master table and the columns that name its rows.
QString MasterKeyOf(const QString &table);
QList<TNamingColumn> ColumnsNamingMasterRows(const QString &table);

// The refusal of deleting a row still in use, "you can not delete this record beacause it has
// been used by another data." and its Arabic twin, by the reading order of the calling session.
QString RecordInUseText();

// A delete of a master row through any provider is refused with RecordInUseText while the row is
// in use; the check runs inside the apply's transaction. The row's key must be in the delta (a
// provider SQL without it gets the apply layer's "Field ... not found").
void InstallMasterReferenceHooks(TApplyHooks &hooks);
