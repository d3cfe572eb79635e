// The archive's keywords on both engines: the rule that brings a document's or a treatment's
// stored words in line with a new text (with its substring and normalising quirks), the treatment
// update reaching its documents, and an update that fails changing nothing.

#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Keywords.h"
#include "support/ArchiveTestSupport.h"

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KeywordWords, AreCutAtSingleBlanks)
{
    const struct
    {
        const char *text;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"alpha", {U("alpha")}},
        {"alpha beta", {U("alpha"), U("beta")}},
        {"alpha  beta", {U("alpha"), U(""), U("beta")}},
        {"alpha ", {U("alpha"), U("")}},
        {" alpha", {U("alpha")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeywordWords(U(c.text)), c.words);
    }
}

class DocKeywordsTest : public ArchiveSessionTest
{
protected:
    // The document's (treatment's) stored keywords, sorted.
    QStringList DocumentWords(int docId)
    {
        QStringList words = Rows(U("SELECT Keyword FROM Keywords WHERE Doc_id = ?"), {docId});
        words.sort();
        return words;
    }
    QString Read(int docId)
    {
        QString text = U("stale");
        EXPECT_TRUE(Run([&] { return admin().DocGetDocKeywords(docId, text, kUser); })) << ErrorText().toStdString();
        return text;
    }
};

TEST_P(DocKeywordsTest, ADocumentsWordsFollowTheText)
{
    const struct
    {
        const char *name;
        QStringList stored;
        const char *text;
        QStringList after;
    } cases[] = {
        {"no keywords yet: words stored unchanged", {}, "alpha beta", {U("alpha"), U("beta")}},
        {"no keywords yet: not normalised", {}, "a-b", {U("a-b")}},
        {"dropped word deleted, new word normalised",
         {U("alpha"), U("beta")},
         "alpha ga-mma",
         {U("alpha"), U("gamma")}},
        {"empty text deletes every word", {U("alpha"), U("beta")}, "", {}},
        {"a word inside a new word survives", {U("port")}, "report", {U("port"), U("report")}},
        {"case counts", {U("Alpha")}, "alpha", {U("alpha")}},
        {"Arabic letters normalised", {U("x")}, "x أحمد مدرسة", {U("x"), U("احمد"), U("مدرسه")}},
        {"two blanks give an empty word", {U("alpha")}, "alpha  beta", {U(""), U("alpha"), U("beta")}},
        {"a word already held is not added again", {U("alpha")}, "alpha alpha", {U("alpha")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Seed({U("DELETE FROM Keywords")});
        for (const QString &word : c.stored)
            Seed({U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (1, 5, '%1')").arg(word)});
        Seed({U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (2, 5, 'other')")});
        EXPECT_TRUE(Run([&] { return admin().DocUpdateDocKeywords(Money(5), 0, 1, U(c.text), kUser); }))
            << ErrorText().toStdString();
        EXPECT_EQ(DocumentWords(1), c.after);
        EXPECT_EQ(DocumentWords(2), QStringList{U("other")});
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Keywords WHERE Doc_id = 1 AND Treatment_id <> 5")).toInt(), 0);
    }
}

TEST_P(DocKeywordsTest, ReadingJoinsTheWordsInTheOrderWritten)
{
    Seed({U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (1, 5, 'zeta'), (1, 5, 'alpha'), "
            "(2, 5, 'beta'), (0, 5, 'own')")});
    EXPECT_EQ(Read(1), U("zeta alpha"));
    EXPECT_EQ(Read(3), U(""));
    QString text;
    EXPECT_TRUE(Run([&] { return admin().DocGetTreatmentKeywords(Money(5), text, kUser); }));
    EXPECT_EQ(text, U("zeta alpha beta own"));
}

TEST_P(DocKeywordsTest, ATreatmentsUpdateReachesItsDocuments)
{
    // Treatment 5 has documents 1 and 2; document 1 holds "alpha" and "old", the treatment itself
    // "own"; document 3 belongs to treatment 6.
    Seed({U("INSERT INTO Doc_Store (Doc_id, Treatment_id, Folder_id) VALUES (1, 5, 1), (2, 5, 1), (3, 6, 1)"),
          U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (1, 5, 'alpha'), (1, 5, 'old'), "
            "(0, 5, 'own'), (3, 6, 'old')")});
    EXPECT_TRUE(Run([&] { return admin().DocUpdateTreatMentKeywords(Money(5), U("alpha own new"), kUser); }))
        << ErrorText().toStdString();
    // The treatment's rows take in document 1's, so "old" goes from document 1 and "alpha" is not
    // added for the treatment; then each document takes the words it lacks (document 2, without
    // any, all three as they are).
    EXPECT_EQ(Rows(U("SELECT Doc_id, Keyword FROM Keywords ORDER BY Doc_id, Keyword")),
              (QStringList{U("0|new"), U("0|own"), U("1|alpha"), U("1|new"), U("1|own"), U("2|alpha"), U("2|new"),
                           U("2|own"), U("3|old")}));
}

TEST_P(DocKeywordsTest, AnUpdateThatFailsChangesNothing)
{
    Seed({U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (1, 5, 'alpha'), (1, 5, 'beta')")});
    // The second new word is longer than the column takes: the deletion of "beta" is undone.
    const QString tooLong(101, u'x');
    EXPECT_FALSE(Run([&] { return admin().DocUpdateDocKeywords(Money(5), 0, 1, U("alpha gamma ") + tooLong, kUser); }));
    EXPECT_FALSE(ErrorText().isEmpty());
    EXPECT_EQ(DocumentWords(1), (QStringList{U("alpha"), U("beta")}));
}

TEST_P(DocKeywordsTest, ASessionThatHasNotLoggedInIsRefused)
{
    Seed({U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (1, 5, 'alpha')")});
    LogOut();
    QString text;
    EXPECT_FALSE(Run([&] { return admin().DocGetDocKeywords(1, text, kUser); }));
    EXPECT_EQ(text, U(""));
    EXPECT_FALSE(Run([&] { return admin().DocUpdateDocKeywords(Money(5), 0, 1, U(""), kUser); }));
    EXPECT_EQ(ErrorText(), Run([] { return ArchiveRefusalText(); }));
    EXPECT_EQ(DocumentWords(1), QStringList{U("alpha")});
}

INSTANTIATE_TEST_SUITE_P(Engines, DocKeywordsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
