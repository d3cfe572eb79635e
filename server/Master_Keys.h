#pragma once

// The server's taking of a master row's key. A screen numbers a new row itself, one more than
// the largest key it read (ServerNextId); when another workstation has saved a row with that key
// in the meantime, the insert would fail on the taken key. A table hook on inserts gives such a
// row the next free key instead, inside the apply's transaction, and the key comes back to the
// client data set with the apply's returned values, so the screen shows the key the row got.
//
// Two sessions taking keys of one table wait for each other: the hook takes the dialect's lock
// for taking keys (the one GetNextID takes) before it reads, so the second one reads the first
// one's row once that is in.

#include <QList>

class TApplyHooks;

struct TMasterKey
{
    const char *Table;
    const char *Key;
    const char *Group; // nullptr, or the column within whose value the keys are numbered
    // nullptr, or a column within whose value the key must be free too: the rest of the table's
    // primary key when the keys are numbered within another group (a lease's service rows are
    // numbered within the lease but keyed by unit and number, and a unit has many leases).
    const char *AlsoFreeWithin = nullptr;
};

// The master tables, the leases and the lease lines, whose new rows the client numbers.
const QList<TMasterKey> &MasterKeys();

// An inserted row of a table of MasterKeys whose key is taken (within its group, or within its
// AlsoFreeWithin value), is 0 or is missing gets one more than the largest key of its group and of its
// AlsoFreeWithin value. An area whose code held the old key's text gets the new
// key's text as its code too, as a new area's code follows its key.
void InstallMasterKeyHooks(TApplyHooks &hooks);
