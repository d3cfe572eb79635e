// The property sets of the archive's folders, documents and treatments on both engines: what each
// reader gathers, and each save changing its rows, keywords and values together or, when any step
// fails, nothing; a folder's save handing its inheritable values to its documents.

#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Properties.h"
#include "support/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vhtest;

namespace {

// Calls the archive's property readers and savers through a session and compares the outcome with
// literal text. SetUp gives each test the same rows, which the numbers in the expectations depend
// on. Reader tests join the outs of a call with PropsText or a similar join, so one comparison
// covers them together. Save tests look past the returned result: they query the tables with Rows
// and Scalar, and where a save must fail they compare the rows from before and after. Calls go
// through Run, and ErrorText then holds what a refused call reported.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The outs of a reader, in one text: folder, remark, class, class name, folder class, its name,
// keywords, values, folder values.
QString PropsText(int docFolderId, const QString &remark, int docClassId, const QString &className, int folderClassId,
                  const QString &folderClassName, const QString &keywords, const QString &classData,
                  const QString &folderClassData)
{
    // An empty out still takes its place between two separators, so "1 /  / 0" reads as folder 1,
    // an empty remark and class 0.
    return QStringList{QString::number(docFolderId),
                       remark,
                       QString::number(docClassId),
                       className,
                       QString::number(folderClassId),
                       folderClassName,
                       keywords,
                       classData,
                       folderClassData}
        .join(U(" / "));
}

// Classes 1 (Letters, field 3 inheritable, field 4 not) and 2 (Plans); folder 1 of class 1 with
// the values 3;North, folder 2 without a class; documents 10 (class 1, treatment 5) and 11 (a
// class without a row, treatment 6) in folder 1 and 12 (treatment 5) in folder 2; treatment 5 of
// class 2 in folder 1.
class DocPropertiesTest : public ArchiveSessionTest
{
protected:
    void SetUp() override
    {
        ArchiveSessionTest::SetUp();
        // The zeros in the value rows tell whose value it is: document 0 with treatment 0 is the
        // folder's own (North), document 0 with folder 0 is the treatment's (case value), and
        // document 10's rows carry all three numbers. Keywords follow the same pattern, document 0
        // marking the treatment's own keyword.
        Seed(
            {U("INSERT INTO Classes (Class_Id, Class_Name) VALUES (1, 'Letters'), (2, 'Plans')"),
             U("INSERT INTO ClassFields (Class_id, Field_id, Allow_Inhirit) VALUES (1, 3, 1), (1, 4, 0)"),
             U("INSERT INTO Folders (Folder_id, Caption, Class_ID, Current_Assignment_Id) VALUES (1, 'F1', 1, 8), "
               "(2, 'F2', NULL, 0)"),
             U("INSERT INTO Doc_Store (Doc_id, Treatment_id, Folder_id, Class_ID, Parent_Class_ID, Remarks, User_id, "
               "Current_Assignment_Id) VALUES (10, 5, 1, 1, 1, 'first', 2, 7), (11, 6, 1, 9, 0, NULL, 2, 0), "
               "(12, 5, 2, 0, 0, 'third', 2, 0)"),
             U("INSERT INTO Doc_TreatmentStore (Treatment_id, Folder_id, Remarks, Class_id, Parent_Class_ID) "
               "VALUES (5, 1, 'case', 2, 1)"),
             U("INSERT INTO Doc_Assignent (Assignment_Id, Doc_id, Folder_id, Class_ID) VALUES (7, 10, 1, 2), (8, 0, 1, 1)"),
             U("INSERT INTO Keywords (Doc_id, Treatment_id, Keyword) VALUES (10, 5, 'alpha'), (10, 5, 'beta'), "
               "(0, 5, 'case')"),
             U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Field_id, Field_data) VALUES "
               "(0, 1, 0, 3, 'North'), (10, 1, 5, 3, 'old'), (10, 1, 5, 4, 'kept'), (0, 0, 5, 4, 'case value')")});
    }

    // Numbers start at -1 and texts at "stale", so an out the reader leaves alone can be told from
    // one it clears. The read must succeed even where the document has no row; the emptiness then
    // shows only in the outs.
    QString DocProps(int folderId, int docId)
    {
        int docFolder = -1, docClass = -1, folderClass = -1;
        QString remark = U("stale"), className = U("stale"), folderClassName = U("stale"), keywords = U("stale"),
                data = U("stale"), folderData = U("stale");
        EXPECT_TRUE(Run([&] {
            return admin().DocGetFolderDocProp(folderId, docId, kUser, docFolder, remark, docClass, className,
                                               folderClass, folderClassName, keywords, data, folderData);
        })) << ErrorText().toStdString();
        return PropsText(docFolder, remark, docClass, className, folderClass, folderClassName, keywords, data,
                         folderData);
    }
};

TEST_P(DocPropertiesTest, FolderAndDocumentProperties)
{
    // Document 0 asks for the folder itself. A document's folder class follows its own
    // Parent_Class_ID, not the folder's Class_ID: document 11 gives 0 although folder 1 has class
    // 1. A folder without a class gets the text "0" as its class name, while a document's missing
    // class name is empty. Document 10 read under folder 2 still reports folder 1 and North, but
    // its own values come out empty because they are stored under folder 1.
    const struct
    {
        const char *name;
        int folderId;
        int docId;
        const char *props;
    } cases[] = {
        {"folder with a class", 1, 0, "1 /  / 0 /  / 1 / Letters /  / 3;North / "},
        {"folder without a class", 2, 0, "2 /  / 0 /  / 0 / 0 /  /  / "},
        {"document", 1, 10, "1 / first / 1 / Letters / 1 / Letters / alpha beta / 3;old|4;kept / 3;North"},
        {"document whose class has no row", 1, 11, "1 /  / 9 /  / 0 /  /  /  / 3;North"},
        {"document read under another folder", 2, 10,
         "1 / first / 1 / Letters / 1 / Letters / alpha beta /  / 3;North"},
        {"document without a row", 2, 99, "2 /  / -1 /  / -1 /  /  /  / "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocProps(c.folderId, c.docId), U(c.props));
    }
}

TEST_P(DocPropertiesTest, TreatmentFolderAndAssignmentProperties)
{
    int docFolder = -1, docClass = -1, folderClass = -1, folderAssignment = -1, docAssignment = -1;
    QString remark, className, folderClassName, keywords, data, folderData;
    EXPECT_TRUE(Run([&] {
        return admin().DocGetFolderTreatmentProp(Money(5), kUser, docFolder, remark, docClass, className, folderClass,
                                                 folderClassName, keywords, data, folderData);
    }));
    // The keywords are those of the whole treatment, alpha and beta of document 10 included, while
    // the values are only the treatment's own: document 10's fields 3 and 4 do not appear.
    EXPECT_EQ(
        PropsText(docFolder, remark, docClass, className, folderClass, folderClassName, keywords, data, folderData),
        U("1 / case / 2 / Plans / 1 / Letters / alpha beta case / 4;case value / 3;North"));

    const struct
    {
        int folderId;
        int classId; // before the call
        const char *props;
    } folders[] = {{1, -1, "1 / Letters / 3;North"}, {2, -1, "0 /  / "}, {99, -1, "-1 /  / "}};
    // Folder 99 has no row, so the class stays at the -1 it was given while the texts are still
    // cleared. Folder 2 gets an empty class name here, where the combined folder and document
    // reader gives "0".
    for (const auto &c : folders) {
        SCOPED_TRACE(c.folderId);
        docClass = c.classId;
        className = data = remark = keywords = U("stale");
        EXPECT_TRUE(Run(
            [&] { return admin().DocGetFolderProp(c.folderId, kUser, remark, docClass, className, keywords, data); }));
        EXPECT_EQ(QString::number(docClass) + U(" / ") + className + U(" / ") + data, U(c.props));
        // Both texts were "stale" before the call, so an empty sum shows that each was cleared.
        EXPECT_EQ(remark + keywords, U(""));
    }

    const struct
    {
        int folderId;
        int docId;
        const char *props; // folder, class, name, folder class, its name, assignments
    } assignments[] = {
        {1, 10, "1 / 2 / Plans / -1 /  / -1 / 7"},
        {1, 0, "1 / 0 /  / 1 / Letters / 8 / -1"},
        {2, 0, "2 / 0 /  / 0 / 0 / 0 / -1"},
        {1, 11, "1 / 0 / 0 / -1 /  / -1 / 0"},
    };
    // A document's class here is that of its current assignment: document 10 has class 1, but its
    // assignment 7 has class 2, hence Plans. With document 0 the folder's side is filled instead,
    // folder 1 giving assignment 8.
    for (const auto &c : assignments) {
        SCOPED_TRACE(c.docId);
        // The numbers restart at -1, so the side a call does not fill reads -1. The names carry
        // over on purpose of the comparison: the empty folder class name expected for document 11
        // follows a "0" from the row before, so the call itself must clear it.
        docFolder = docClass = folderClass = folderAssignment = docAssignment = -1;
        EXPECT_TRUE(Run([&] {
            return admin().DocGetFolderDocAssignmentProp(c.folderId, c.docId, kUser, docFolder, remark, docClass,
                                                         className, folderClass, folderClassName, data, folderData,
                                                         folderAssignment, docAssignment);
        }));
        EXPECT_EQ(
            QStringList({QString::number(docFolder), QString::number(docClass), className, QString::number(folderClass),
                         folderClassName, QString::number(folderAssignment), QString::number(docAssignment)})
                .join(U(" / ")),
            U(c.props));
        // The folder values still hold 3;North from the treatment read when this loop begins, so
        // this also checks that the call empties them.
        EXPECT_EQ(remark + data + folderData, U(""));
    }
}

TEST_P(DocPropertiesTest, ADocumentsSaveIsWholeOrNothing)
{
    ActAs(4); // the user recorded is the session's, not the number sent (99)
    // Puts the document's row (S), keywords (K) and values (V) in one list, with zeros filling the
    // columns a table lacks. Sorting is by kind, then text, then class or field number, which is
    // why field 4 with "kept" comes before field 3 with "old".
    const char *const snapshot =
        "SELECT 'S', Doc_id, Folder_id, Class_ID, Remarks, User_id FROM Doc_Store WHERE Doc_id = 10 "
        "UNION ALL SELECT 'K', Doc_id, 0, 0, Keyword, 0 FROM Keywords WHERE Doc_id = 10 "
        "UNION ALL SELECT 'V', Doc_id, Folder_ID, Field_id, Field_data, 0 FROM VellidorInfo WHERE Doc_id = 10 "
        "ORDER BY 1, 5, 4";
    const QStringList before = Rows(U(snapshot));
    // Each case has one bad part and is otherwise well formed, so the failure comes from that
    // part. In "3;x|" the trailing separator leaves an empty piece that is not a field and value
    // pair.
    const struct
    {
        const char *name;
        QString keywords;
        const char *values;
    } cases[] = {
        {"values that do not read", U("alpha"), "3;x|"},
        {"a keyword too long for its column", QString(101, u'k'), "3;x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Run([&] {
            return admin().DocUpdateFolderDocProp(10, 2, Money(5), U("changed"), c.keywords, U(c.values), 2, 4);
        }));
        EXPECT_FALSE(ErrorText().isEmpty());
        // The remark, class and folder sent differ from the stored ones, so a save that stopped
        // halfway would show here.
        EXPECT_EQ(Rows(U(snapshot)), before);
    }
    EXPECT_TRUE(Run([&] {
        return admin().DocUpdateFolderDocProp(10, 2, Money(5), U("O'Brien's"), U("alpha gamma"), U("3;x|5;y"), 2, 99);
    })) << ErrorText().toStdString();
    // The document moves to folder 2 and its new values are stored under that folder, while the
    // rows kept under folder 1 stay. Keywords are replaced as a set: beta goes and gamma comes.
    // The quotes in the remark must arrive unchanged.
    EXPECT_EQ(Rows(U(snapshot)),
              (QStringList{U("K|10|0|0|alpha|0"), U("K|10|0|0|gamma|0"), U("S|10|2|2|O'Brien's|4"),
                           U("V|10|1|4|kept|0"), U("V|10|1|3|old|0"), U("V|10|2|3|x|0"), U("V|10|2|5|y|0")}));
}

TEST_P(DocPropertiesTest, AFoldersSaveHandsItsInheritableValuesToItsDocuments)
{
    ActAs(4); // the user recorded is the session's, not the number sent (99)
    // The folder's new values: field 3 (inheritable) with a quote in it, field 4 (not).
    EXPECT_TRUE(Run([&] {
        // Document number 0 makes this a save of folder 1. The remark and keywords are sent only
        // to show that they have no effect.
        return admin().DocUpdateFolderDocProp(0, 1, Money(), U("ignored"), U("ignored"), U("3;O'Hara|4;F4"), 1, 99);
    })) << ErrorText().toStdString();
    EXPECT_EQ(Rows(U("SELECT Class_ID, User_id FROM Folders WHERE Folder_id = 1")), QStringList{U("1|4")});
    // Documents 10 and 11 take the folder's class as both their class and their parent class, so
    // 11 loses its class 9. Document 12 lies in folder 2 and keeps its zeros.
    EXPECT_EQ(Rows(U("SELECT Doc_id, Class_ID, Parent_Class_ID, Remarks FROM Doc_Store ORDER BY Doc_id")),
              (QStringList{U("10|1|1|first"), U("11|1|1|<null>"), U("12|0|0|third")}));
    // Each document of the folder holds one row of field 3 with the folder's value, its own
    // treatment and folder 0; field 4 and the other folder's document are left alone.
    EXPECT_EQ(Rows(U("SELECT Doc_id, Folder_ID, CAST(Treatment_id AS INTEGER), Field_id, Field_data FROM VellidorInfo "
                     "ORDER BY Doc_id, Folder_ID, Field_id, Field_data")),
              (QStringList{U("0|0|5|4|case value"), U("0|1|0|3|O'Hara"), U("0|1|0|4|F4"), U("10|0|5|3|O'Hara"),
                           U("10|1|5|4|kept"), U("11|0|6|3|O'Hara")}));
    // The three seeded keywords remain, so the keyword text sent with the folder was not stored.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Keywords")).toInt(), 3);

    // A value text that does not read changes nothing of the folder.
    const QStringList before = Rows(
        U("SELECT Doc_id, Folder_ID, Field_id, Field_data FROM VellidorInfo ORDER BY 1, 2, 3"));
    // The first pair, 3;z, reads well and class 2 is sent with it, yet neither may be stored once
    // the empty piece after the separator fails.
    EXPECT_FALSE(Run([&] { return admin().DocUpdateFolderDocProp(0, 1, Money(), U(""), U(""), U("3;z|"), 2, 4); }));
    EXPECT_EQ(Rows(U("SELECT Class_ID FROM Folders WHERE Folder_id = 1")), QStringList{U("1")});
    EXPECT_EQ(Rows(U("SELECT Doc_id, Folder_ID, Field_id, Field_data FROM VellidorInfo ORDER BY 1, 2, 3")), before);
}

TEST_P(DocPropertiesTest, ATreatmentsSaveReachesItsDocuments)
{
    ActAs(4); // the user recorded is the session's, not the number sent (99)
    EXPECT_TRUE(Run([&] {
        return admin().DocUpdateFolderTreatmentProp(Money(5), U("reviewed"), U("case new"), U("6;T"), 2, 99);
    })) << ErrorText().toStdString();
    // Treatment 5 holds documents 10 and 12 in different folders, and both take its class, remark
    // and user. Document 11 belongs to treatment 6 and keeps its own.
    EXPECT_EQ(Rows(U("SELECT Doc_id, Class_ID, Remarks, User_id FROM Doc_Store ORDER BY Doc_id")),
              (QStringList{U("10|2|reviewed|4"), U("11|9|<null>|2"), U("12|2|reviewed|4")}));
    EXPECT_EQ(Rows(U("SELECT Class_id, Remarks, User_Id FROM Doc_TreatmentStore")), QStringList{U("2|reviewed|4")});
    // The old values of the treatment and its documents are gone, "kept" included. The new value
    // is stored once under document 0 and folder 0, and once for each document under that
    // document's own folder.
    EXPECT_EQ(Rows(U("SELECT Doc_id, Folder_ID, Field_id, Field_data FROM VellidorInfo WHERE Treatment_id = 5 "
                     "ORDER BY Doc_id, Field_id")),
              (QStringList{U("0|0|6|T"), U("10|1|6|T"), U("12|2|6|T")}));
    // The keyword text is split at the space, and each word is stored for the treatment (document
    // 0) and for both documents, replacing alpha and beta.
    EXPECT_EQ(Rows(U("SELECT Doc_id, Keyword FROM Keywords ORDER BY Doc_id, Keyword")),
              (QStringList{U("0|case"), U("0|new"), U("10|case"), U("10|new"), U("12|case"), U("12|new")}));
}

TEST_P(DocPropertiesTest, ASessionThatHasNotLoggedInIsRefused)
{
    LogOut();
    int n = 0;
    QString t;
    // One variable can stand for several outs because only the refusal matters here.
    EXPECT_FALSE(Run([&] { return admin().DocGetFolderProp(1, kUser, t, n, t, t, t); }));
    EXPECT_EQ(ErrorText(), Run([] { return ArchiveRefusalText(); }));
    EXPECT_FALSE(Run([&] { return admin().DocUpdateFolderTreatmentProp(Money(5), U("x"), U(""), U(""), 2, 4); }));
    EXPECT_EQ(ErrorText(), Run([] { return ArchiveRefusalText(); }));
    // The seeded remark is still there, so the refused save wrote nothing to the treatment.
    EXPECT_EQ(Rows(U("SELECT Remarks FROM Doc_TreatmentStore")), QStringList{U("case")});
}

// Runs each test above once per engine; without an instantiation the parameterised tests would
// have no engine to run on.
INSTANTIATE_TEST_SUITE_P(Engines, DocPropertiesTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
