/*
 * Keeps the search words of documents and treatments as Keywords rows and turns them into one text
 * and back. Both kinds share one path: a TKeywordKey picks the rows, NewKeywords deletes what the
 * new text dropped and returns the words to insert, and AddKeywords writes them. A treatment
 * update covers the treatment's rows first and then each of its documents. The client's calls at
 * the end wrap these routines in RunArchiveCall, the changing ones also in one TArchiveChange.
 */
#include "server/archive/Doc_Keywords.h"

#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"

#include <QSqlQuery>

namespace {

// The rows of one document or one treatment: the column that picks them and its value.
struct TKeywordKey
{
    // Goes straight into the SQL text, so it has to be a fixed column name; the value beside it is
    // bound.
    const char *column; // "Doc_id" or "Treatment_id"
    QVariant value;
};

TKeywordKey DocumentKey(int docId)
{
    return {"Doc_id", docId};
}

TKeywordKey TreatmentKey(TDbConnection &db, Money treatmentId)
{
    return {"Treatment_id", db.dialect().moneyParam(treatmentId)};
}

QStringList StoredKeywords(TDbConnection &db, const TKeywordKey &key)
{
    QSqlQuery rows = db.exec(QStringLiteral("SELECT Keyword FROM Keywords WHERE %1 = ? ORDER BY %2")
                                 .arg(QLatin1String(key.column), db.dialect().rowLocatorSql()),
                             {key.value});
    QStringList keywords;
    while (rows.next())
        keywords.append(rows.value(0).toString());
    return keywords;
}

// Steps 1 to 3 of the rule: the words to add.
QStringList NewKeywords(TDbConnection &db, const TKeywordKey &key, const QString &text)
{
    const QStringList stored = StoredKeywords(db, key);
    if (stored.isEmpty())
        return KeywordWords(text);
    // With an empty text, each keyword that is not itself empty is deleted here, and KeywordWords
    // then gives nothing to add.
    for (const QString &keyword : stored) {
        if (!text.contains(keyword))
            db.exec(QStringLiteral("DELETE FROM Keywords WHERE Keyword = ? AND %1 = ?").arg(QLatin1String(key.column)),
                    {keyword, key.value});
    }
    // Read again so that a word just deleted counts as absent. With "tax" and "art" stored and the
    // text "start 7", "tax" goes, "art" stays because "start" contains it, and "start" and "7" are
    // added if normalising leaves them unchanged.
    const QStringList remaining = StoredKeywords(db, key);
    QStringList added;
    for (const QString &word : KeywordWords(text)) {
        const QString normalised = NormalizeArabicName(word);
        if (!remaining.contains(normalised))
            added.append(normalised);
    }
    return added;
}

// The key values fill the insert's first placeholders and the word its last, so the statement has
// to name Keyword last. Each word is checked just before its own insert; when one is refused, the
// earlier ones are already written and it takes the caller's rollback to remove them.
void AddKeywords(TDbConnection &db, const QString &insert, const QVariantList &keyValues, const QStringList &words)
{
    for (const QString &word : words) {
        RequireTextsFit(db, QStringLiteral("Keywords"), {{QStringLiteral("Keyword"), word}});
        db.exec(insert, keyValues + QVariantList{word});
    }
}

} // namespace

QStringList KeywordWords(const QString &text)
{
    QString rest = text;
    QStringList words;
    // Relies on CutWord taking each word off the front of rest; an empty text gives no words.
    while (!rest.isEmpty())
        words.append(CutWord(rest, TCharSet{u' '}));
    return words;
}

QString DocumentKeywordsText(TDbConnection &db, int docId)
{
    return StoredKeywords(db, DocumentKey(docId)).join(u' ');
}

QString TreatmentKeywordsText(TDbConnection &db, Money treatmentId)
{
    return StoredKeywords(db, TreatmentKey(db, treatmentId)).join(u' ');
}

void UpdateDocumentKeywords(TDbConnection &db, Money treatmentId, int docId, const QString &text)
{
    // NewKeywords is evaluated as an argument, so its deletions are done before the first insert.
    AddKeywords(db, QStringLiteral("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (?, ?, ?)"),
                {docId, db.dialect().moneyParam(treatmentId)}, NewKeywords(db, DocumentKey(docId), text));
}

void UpdateTreatmentKeywords(TDbConnection &db, Money treatmentId, const QString &text)
{
    const TKeywordKey key = TreatmentKey(db, treatmentId);
    AddKeywords(db, QStringLiteral("INSERT INTO Keywords (Treatment_id, Keyword) VALUES (?, ?)"), {key.value},
                NewKeywords(db, key, text));
    // The treatment's deletions have already reached the documents' rows. A document left without
    // rows by them gets the words as they stand in the text, not normalised.
    QSqlQuery rows = db.exec(QStringLiteral("SELECT Doc_id FROM Doc_Store WHERE Treatment_id = ? ORDER BY Doc_id"),
                             {key.value});
    QList<int> documents;
    while (rows.next())
        documents.append(rows.value(0).toInt());
    for (const int docId : documents)
        UpdateDocumentKeywords(db, treatmentId, docId, text);
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: keywords
// ---------------------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

bool ReadKeywords(TArchiveSession &admin, QString &pKeywords, const std::function<QString(TDbConnection &)> &read)
{
    // Cleared first and filled from a local text, so a failed read answers with an empty string,
    // not with earlier content.
    pKeywords.clear();
    QString text;
    const bool done = RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] { text = read(Db(admin)); });
    pKeywords = text;
    return done;
}

// One update in one transaction: a failure midway leaves the keywords as they were.
bool ChangeKeywords(TArchiveSession &admin, const std::function<void(TDbConnection &)> &update)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        TArchiveChange change(Db(admin));
        update(Db(admin));
        change.commit();
    });
}

} // namespace

bool DocGetDocKeywords(TArchiveSession &admin, int pDoc_id, QString &pKeywords, int)
{
    return ReadKeywords(admin, pKeywords, [&](TDbConnection &db) { return DocumentKeywordsText(db, pDoc_id); });
}

bool DocGetTreatmentKeywords(TArchiveSession &admin, Money pTreatmentID, QString &pKeywords, int)
{
    return ReadKeywords(admin, pKeywords, [&](TDbConnection &db) { return TreatmentKeywordsText(db, pTreatmentID); });
}

// The document alone picks the rows to compare; the treatment number only goes into new rows, and
// the folder and user are not used.
bool DocUpdateDocKeywords(TArchiveSession &admin, Money pTreatment_id, int, int pDoc_id, const QString &pKeywords, int)
{
    return ChangeKeywords(admin,
                          [&](TDbConnection &db) { UpdateDocumentKeywords(db, pTreatment_id, pDoc_id, pKeywords); });
}

bool DocUpdateTreatMentKeywords(TArchiveSession &admin, Money pTreatment_id, const QString &pKeywords, int)
{
    return ChangeKeywords(admin, [&](TDbConnection &db) { UpdateTreatmentKeywords(db, pTreatment_id, pKeywords); });
}
