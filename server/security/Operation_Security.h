#pragma once

// Security operations the user-security methods share: reading a user's management flags and
// copying a user's folder and document permissions of the document archive to another user.
// Each keeps the reason of its last failure.

#include <QString>

class Tx11AdoConnection;

class TOperationSecurity
{
public:
    // The reason of the last failure; cleared when an operation starts.
    QString LastError;

    // features := the Features of the user's row in secUsers, 0 when there is no row or the
    // value is null. False, with the reason in LastError, when the row cannot be read (features
    // is then 0).
    bool GetUserFeatures(Tx11AdoConnection &connection, int userId, int &features);

    // Every folder and document permission row (SecFolderDoc) of the destination user takes the
    // folder and document permissions of the source user's row for the same folder and
    // document; rows the source does not have stay as they are. False, with the reason in
    // LastError, when the statement fails (a database without the document archive has no
    // SecFolderDoc table).
    bool CopyFolderDocPermissions(Tx11AdoConnection &connection, int sourceUserId, int destUserId);
};
