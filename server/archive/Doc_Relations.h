#pragma once

// Relations between the archive's documents, and between its treatments. A relation has a
// direction: (A, B) relates B to A, and (B, A) is another relation. A document pair is the key of
// Doc_RelationShips, so the same document relation cannot be added twice; treatment relations
// carry a number, a name and a remark, and may repeat.
//
// The archive's conventions hold (Doc_Archive): the session's own database, every value bound.
// Every function throws Exception with the engine's reason.

#include "core/Money.h"
#include "server/archive/Doc_Archive.h"

#include <QString>

class TDbConnection;

void AddDocRelation(TDbConnection &db, int mainDocId, int relatedDocId);
// Deleting a relation that does not exist changes nothing and is no failure.
void DeleteDocRelation(TDbConnection &db, int mainDocId, int relatedDocId);
bool IsDocRelated(TDbConnection &db, int mainDocId, int relatedDocId);

void AddTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId, int relId,
                          const QString &relName, const QString &remark);
void DeleteTreatmentRelation(TDbConnection &db, Money mainTreatmentId, Money relatedTreatmentId);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocAddDocRelationShip(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID);
bool DocDeleteRelatedDoc(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID);
bool DocISDocRelated(TArchiveSession &admin, int MainDoc_ID, int Related_Doc_ID, int pUser_ID);
bool DocAddTreatmentRelationShip(TArchiveSession &admin, Money Maintreatment_ID, Money Related_Treatment_ID,
                                 int pFolder_id, int pUser_ID, int Rel_ID, const QString &RelName,
                                 const QString &Remark);
bool DocDeleteRelatedTreatment(TArchiveSession &admin, Money MainTreat_ID, Money Related_Treat_ID, int pFolder_id,
                               int pUser_ID);
