#pragma once

// Helpers the two dialects share.

#include "db/SqlDialect.h"

// Throws Exception with DatabaseNameError's text for a name no engine may use.
void RequireValidDatabaseName(const QString &name);
// Throws Exception: the database already exists.
[[noreturn]] void ThrowDatabaseExists(const QString &name);
// Index keys compare as lower case without blanks.
QString NormalizedIndexKey(const QString &key);
// Indexes in the order of their lower-case names.
void SortIndexesByName(QList<TDbIndexInfo> &indexes);
