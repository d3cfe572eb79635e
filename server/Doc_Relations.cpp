/*
 * Keeps links between pairs of documents and pairs of treatments as rows of two relationship
 * tables. The free functions run one bound statement each on the connection they are given. The
 * TMethodAdmin methods wrap them in the archive's call helpers, which take the work as a lambda,
 * and pass on the session's own connection.
 */
#include "server/Doc_Relations.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/Doc_Archive.h"
#include "server/Method_Admin.h"
#include "server/Pellix11_AdoDB.h"

void AddDocRelation(TDbConnection &db, int mainDocId, int relatedDocId)
{
    // The pair has a direction: relating 5 to 9 stores (5, 9), and IsDocRelated for 9 and 5 does
    // not find that row.
    db.exec(QStringLiteral("INSERT INTO Doc_RelationShips (Doc_id, Rel_Doc_ID) VALUES (?, ?)"), {mainDocId, relatedDocId});
}

void DeleteDocRelation(TDbConnection &db, int mainDocId, int relatedDocId)
{
    db.exec(QStringLiteral("DELETE FROM Doc_RelationShips WHERE Doc_id = ? AND Rel_Doc_ID = ?"),
            {mainDocId, relatedDocId});
}

bool IsDocRelated(TDbConnection &db, int mainDocId, int relatedDocId)
{
    // Counting rather than fetching gives a number even when there is no row, and a pair stored
    // twice still reads as related.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_RelationShips WHERE Doc_id = ? AND Rel_Doc_ID = ?"),
                     {mainDocId, relatedDocId})
               .toInt()
        > 0;
}

void AddTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId, int relId,
                          const QString &relName, const QString &remark)
{
    // Treatment ids are Money, so they pass through the dialect's moneyParam; the delete binds
    // them the same way, so that both statements give the engine the same form of an id.
    db.exec(QStringLiteral("INSERT INTO Treatment_RelationShips (Treatment_id, Rel_Treatment_id, Rel_id, Rel_Name, "
                           "Rel_Remark) VALUES (?, ?, ?, ?, ?)"),
            {db.dialect().moneyParam(mainTreatmentId), db.dialect().moneyParam(relatedTreatmentId), relId, relName,
             remark});
}

void DeleteTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId)
{
    // Rel_id is not part of the condition: if a pair is stored with relation 1 and again with
    // relation 2, both rows go.
    db.exec(QStringLiteral("DELETE FROM Treatment_RelationShips WHERE Treatment_id = ? AND Rel_Treatment_id = ?"),
            {db.dialect().moneyParam(mainTreatmentId), db.dialect().moneyParam(relatedTreatmentId)});
}

// ---- TMethodAdmin ---------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TMethodAdmin &admin)
{
    return admin.Connection().connection();
}

} // namespace

bool TMethodAdmin::DocAddDocRelationShip(int MainDoc_ID, int Related_Doc_ID, int, int)
{
    return RunArchiveCall(*this, TArchiveReport::SessionError, QString(), [&] {
        AddDocRelation(Db(*this), MainDoc_ID, Related_Doc_ID);
        // Comes after the insert, so that the search provider reads the new row; if the insert
        // throws, this step is skipped.
        RequeryArchiveProviders(*this, {ArchiveProviders::DocSearch});
    });
}

bool TMethodAdmin::DocDeleteRelatedDoc(int MainDoc_ID, int Related_Doc_ID, int, int)
{
    return RunArchiveCall(*this, TArchiveReport::SessionError, QString(), [&] {
        DeleteDocRelation(Db(*this), MainDoc_ID, Related_Doc_ID);
        // A pair that was not stored deletes no row and raises no error, and the provider is
        // requeried all the same.
        RequeryArchiveProviders(*this, {ArchiveProviders::DocSearch});
    });
}

bool TMethodAdmin::DocISDocRelated(int MainDoc_ID, int Related_Doc_ID, int)
{
    // Reports to the daily log under its own label, unlike the methods that change rows, and
    // requeries nothing because it only reads.
    return ArchiveCall(*this, TArchiveReport::DailyLog, QStringLiteral("DocISDocRelated:"), false,
                       [&] { return IsDocRelated(Db(*this), MainDoc_ID, Related_Doc_ID); });
}

bool TMethodAdmin::DocAddTreatmentRelationShip(Money Maintreatment_ID, Money Related_Treatment_ID, int, int,
                                               int Rel_ID, const QString &RelName, const QString &Remark)
{
    return RunArchiveCall(*this, TArchiveReport::SessionError, QString(), [&] {
        // Both texts are decoded before they are bound, so the table holds the readable text and
        // not the form the client sent.
        AddTreatmentRelation(Db(*this), Maintreatment_ID, Related_Treatment_ID, Rel_ID, DecodeFreeText(RelName),
                             DecodeFreeText(Remark));
    });
}

bool TMethodAdmin::DocDeleteRelatedTreatment(Money MainTreat_ID, Money Related_Treat_ID, int, int)
{
    return RunArchiveCall(*this, TArchiveReport::SessionError, QString(),
                          [&] { DeleteTreatmentRelation(Db(*this), MainTreat_ID, Related_Treat_ID); });
}
