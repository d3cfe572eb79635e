#pragma once

// The search keywords of the archive's documents and treatments: one word per Keywords row. A
// document's keywords are the rows with its Doc_id (they also carry its treatment); a treatment's
// are the rows with its Treatment_id, which takes in the rows of its documents. The archive
// client edits them as one text of words separated by blanks; a word is the piece between two
// blanks, so two blanks in a row give an empty word, kept like any other. The archive client's calls
// of this unit (DocGetDocKeywords, ... DocUpdateTreatMentKeywords) run the routines below under
// the archive's conventions (Doc_Archive).
//
// Bringing the stored words in line with a new text (the rule the archive client was built
// against):
//  1. When the key has rows, every row whose keyword does not occur anywhere inside the text is
//     deleted. The test is a case-sensitive substring test, so "port" stays while the text holds
//     "report", and an empty keyword always stays.
//  2. Each word of the text, normalised (NormalizeArabicName), is added when no remaining row of
//     the key has exactly that keyword.
//  3. When the key has no rows at all, the words are added as they are, without normalising.
// Because a treatment's rows include its documents' rows, a word one of its documents holds is
// not added again for the treatment, and a word dropped from the text goes from the documents too.
//
// The routines work inside the caller's transaction and raise Exception with the reason.

#include "core/Money.h"
#include "server/archive/Doc_Archive.h"

#include <QString>
#include <QStringList>

class TDbConnection;

// The words of a keyword text, as cut at single blanks ("a  b" gives "a", "" and "b").
QStringList KeywordWords(const QString &text);

// The keywords of the document, of the treatment, in the order they were written, joined by blanks.
QString DocumentKeywordsText(TDbConnection &db, int docId);
QString TreatmentKeywordsText(TDbConnection &db, Money treatmentId);

// The rule above for the document (new rows carry the document and its treatment).
void UpdateDocumentKeywords(TDbConnection &db, Money treatmentId, int docId, const QString &text);
// The rule above for the treatment (new rows carry only the treatment), then for each of its
// documents in turn.
void UpdateTreatmentKeywords(TDbConnection &db, Money treatmentId, const QString &text);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocGetDocKeywords(TArchiveSession &admin, int pDoc_id, QString &pKeywords, int pUser_ID);
bool DocGetTreatmentKeywords(TArchiveSession &admin, Money pTreatmentID, QString &pKeywords, int pUser_ID);
bool DocUpdateDocKeywords(TArchiveSession &admin, Money pTreatment_id, int pFolder_id, int pDoc_id,
                          const QString &pKeywords, int pUser_ID);
bool DocUpdateTreatMentKeywords(TArchiveSession &admin, Money pTreatment_id, const QString &pKeywords, int pUser_ID);
