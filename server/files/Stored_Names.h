#pragma once

// Which values of a database's rows name its stored files, and what a client may write into a
// column that holds one.
//
// File columns: the columns the table of writable tables names as holding files
// (Table_Rights.h: Photos.Photo_path), and any column of a table the schema does not have (the
// user tables the archive client designs, written under CanEditPerm). A file column holds only
// names the server's file methods wrote: the check-ins write the rows themselves; the name of an
// upload stored without a row (DocCheckIn_2, DocDocCheckIn_2 and _4) may be written into a file
// column by the client, by text or an apply, while the file lies in the database's own folder and
// no row names it yet. Clearing a file column (NULL or an empty text) is always allowed. Any other
// name is refused: a value of the stored-name form that no unclaimed upload of this database has
// (another row's file, a file of another database, a document version), and in the columns the
// table of writable tables names any other non-empty text. So a stored name read elsewhere hands
// out nothing and removes nothing. Client text gives such a column only literal values; in a user
// table a value the engine computes is not checked (those tables are their administrators').
//
// A name is claimed, and a file given up, under one lock of the database's file names, inside the
// write transaction (LockStoredNames): the write that names a file checks the name again there,
// and holds the lock until it commits, so a second session claiming the same upload waits and then
// finds it named. A file being given up keeps its mark (TReplacedFile) until it is gone, and a name
// whose file has a temporary name beside it is not an unclaimed upload: no session claims a file
// while another removes it.
//
// One rule for when a stored file goes (TSessionFiles): once no row of its database names it
// (NamedByAnyRow, read under that lock), after the commit of the rows that stopped naming it, with a
// mark for the next start (TReplacedFile) in between.

#include "data/DataPacket.h"

#include <QSet>
#include <QString>
#include <QStringList>

class TDbConnection;
class Tx11AdoConnection;

// Whether a text column of any row of any table of the database holds the name. Every table is
// read, so that no row naming the file is overlooked, whichever table or column it is.
bool NamedByAnyRow(TDbConnection &db, const QString &name);

// Of the names, those a text column of a row of any table of the database holds (trimmed): every
// table is read once.
QSet<QString> NamesHeldByRows(TDbConnection &db, const QSet<QString> &names);

// Whether the column of the table holds stored files (see above; letter case ignored).
bool IsFileColumn(const QString &table, const QString &column);
// The columns of the table that hold stored files by the table of writable tables; empty for a
// table the schema does not have, where any column may hold one.
QStringList NamedFileColumns(const QString &table);

// Empty when the client may write the value into the column of the table of the connection's
// database (see above); otherwise the refusal, in the session's language.
QString StoredNameWriteError(Tx11AdoConnection &connection, const QString &table, const QString &column,
                             const QString &value);

// Takes the lock of the database's file names, held until the connection's open write
// transaction ends (the write transaction itself on the file engine, which holds the whole file).
void LockStoredNames(TDbConnection &db);

// Raises Exception with the refusal, and writes it to the daily log with the session's user,
// unless every value that the new and changed rows of the delta write into a file column may be
// written. True when a row writes a name into a file column: the write then checks it again under
// LockStoredNames inside its transaction.
bool RequireStoredNames(Tx11AdoConnection &connection, const QString &table, const TDelta &delta);

// The same for a client's statement (its text as checked) that inserts into the table or changes
// its columns (updated; empty for an insert).
bool RequireStoredNames(Tx11AdoConnection &connection, const QString &statement, const QString &table, bool insert,
                        const QStringList &updated);
