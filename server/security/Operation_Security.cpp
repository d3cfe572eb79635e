/*
 * Runs one parameterised SQL statement per operation on the caller's connection and turns a
 * std::exception into a false result with its text in LastError.
 */
#include "server/security/Operation_Security.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "server/base/Pellix11_AdoDB.h"

#include <exception>

bool TOperationSecurity::GetUserFeatures(Tx11AdoConnection &connection, int userId, int &features)
{
    LastError.clear();
    // Set before the query, so that a failure cannot leave the caller's old value in place.
    features = 0;
    try {
        const QVariant value = connection.connection().scalar(
            QStringLiteral("SELECT Features FROM secUsers WHERE User_id = ?"), {userId});
        if (value.isValid() && !value.isNull())
            features = value.toInt();
        // Also reached without a row: the result does not tell a missing user from one with no
        // flags.
        return true;
    } catch (const std::exception &error) {
        LastError = ErrorText(error);
        return false;
    }
}

bool TOperationSecurity::CopyFolderDocPermissions(Tx11AdoConnection &connection, int sourceUserId, int destUserId)
{
    LastError.clear();
    try {
        // A self-join update: both engines take UPDATE ... FROM with the target aliased.
        connection.ExecuteSQL(QStringLiteral("UPDATE SecFolderDoc AS A SET Folder_perm = B.Folder_perm, "
                                             "Doc_Perm = B.Doc_Perm FROM SecFolderDoc AS B "
                                             "WHERE A.Folder_Id = B.Folder_Id AND A.Doc_Id = B.Doc_Id "
                                             "AND A.User_Id = ? AND B.User_Id = ?"),
                              {destUserId, sourceUserId});
        // Means that the statement ran, even if it matched no row. It only updates: a source row
        // without a destination counterpart is not added.
        return true;
    } catch (const std::exception &error) {
        LastError = ErrorText(error);
        return false;
    }
}
