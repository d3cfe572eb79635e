/*
 * Writes, deletes and looks up the pairs in Doc_RelationShips and Treatment_RelationShips. The
 * functions in the first half each run one statement on the connection they are given and let its
 * exception through. The client's calls in the second half run them on the session's connection
 * inside RunArchiveCall or ArchiveCall, to which they say how a failure is reported. A change to
 * the document pairs is followed by a requery of the DocSearch provider; a change to the treatment
 * pairs is not.
 */
#include "server/archive/Doc_Relations.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Pellix11_AdoDB.h"

// Nothing looks for the pair first: adding (5, 9) twice fails on the table's key the second time,
// while (9, 5) is another row and is accepted.
void AddDocRelation(TDbConnection &db, int mainDocId, int relatedDocId)
{
    db.exec(QStringLiteral("INSERT INTO Doc_RelationShips (Doc_id, Rel_Doc_ID) VALUES (?, ?)"),
            {mainDocId, relatedDocId});
}

// Both ids must match in this order, so deleting (5, 9) leaves (9, 5) in place.
void DeleteDocRelation(TDbConnection &db, int mainDocId, int relatedDocId)
{
    db.exec(QStringLiteral("DELETE FROM Doc_RelationShips WHERE Doc_id = ? AND Rel_Doc_ID = ?"),
            {mainDocId, relatedDocId});
}

bool IsDocRelated(TDbConnection &db, int mainDocId, int relatedDocId)
{
    // COUNT(*) answers one row even when nothing matches, so an unrelated pair gives 0 here and
    // not a missing value.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_RelationShips WHERE Doc_id = ? AND Rel_Doc_ID = ?"),
                     {mainDocId, relatedDocId})
               .toInt()
        > 0;
}

void AddTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId, int relId,
                          const QString &relName, const QString &remark)
{
    db.exec(QStringLiteral("INSERT INTO Treatment_RelationShips (Treatment_id, Rel_Treatment_id, Rel_id, Rel_Name, "
                           "Rel_Remark) VALUES (?, ?, ?, ?, ?)"),
            {db.dialect().moneyParam(mainTreatmentId), db.dialect().moneyParam(relatedTreatmentId), relId, relName,
             remark});
}

// The condition names only the two ids: when the same treatments are related several times under
// different Rel_id values, one call deletes all of those rows.
void DeleteTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId)
{
    db.exec(QStringLiteral("DELETE FROM Treatment_RelationShips WHERE Treatment_id = ? AND Rel_Treatment_id = ?"),
            {db.dialect().moneyParam(mainTreatmentId), db.dialect().moneyParam(relatedTreatmentId)});
}

// ---- The archive client's calls ---------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

} // namespace

bool DocAddDocRelationShip(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        AddDocRelation(Db(admin), MainDoc_ID, Related_Doc_ID);
        // Reached only when the insert went through, as a failed one throws out of the lambda.
        RequeryArchiveProviders(admin, {ArchiveProviders::DocSearch});
    });
}

bool DocDeleteRelatedDoc(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        DeleteDocRelation(Db(admin), MainDoc_ID, Related_Doc_ID);
        RequeryArchiveProviders(admin, {ArchiveProviders::DocSearch});
    });
}

bool DocISDocRelated(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocISDocRelated:"), false,
                       [&] { return IsDocRelated(Db(admin), MainDoc_ID, Related_Doc_ID); });
}

bool DocAddTreatmentRelationShip(TArchiveSession &admin, Money Maintreatment_ID, Money Related_Treatment_ID, int, int,
                                 int Rel_ID, const QString &RelName, const QString &Remark)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // Name and remark arrive encoded as free text. They are decoded inside the lambda, so that
        // a failure there is reported as one of the insert is.
        AddTreatmentRelation(Db(admin), Maintreatment_ID, Related_Treatment_ID, Rel_ID, DecodeFreeText(RelName),
                             DecodeFreeText(Remark));
    });
}

bool DocDeleteRelatedTreatment(TArchiveSession &admin, Money MainTreat_ID, Money Related_Treat_ID, int, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(),
                          [&] { DeleteTreatmentRelation(Db(admin), MainTreat_ID, Related_Treat_ID); });
}
