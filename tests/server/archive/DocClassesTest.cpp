// Classes, class fields, custom fields and value lists of the archive on both engines: value texts
// read whole before they replace anything, the deletion tests counting what they should, the
// deletions refused while something refers to what goes, value lists from their own rows or a
// table, and the document list's pivot checked row by row against values worked out by hand.

#include "core/Pellix11.h"
#include "data/DataPacket.h"
#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Classes.h"
#include "server/base/Pellix11_AdoDB.h"
#include "support/ArchiveTestSupport.h"

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Seeds small sets of rows, calls the session's class, field and value list methods, and compares
// their results with expected texts written in the case tables. Most output parameters start with
// a stale or opposite value, so a method that forgets to set one is noticed. Where a call may
// delete or replace, the tests also read the neighbouring rows that must stay. The document list
// tests work in two steps: a call stores the chosen fields and the condition in the session, and
// the provider statement registered in `SetUp` then uses them when its records are fetched.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Needs neither session nor database, so it is a plain test that runs once and not once for each
// engine.
TEST(ClassFieldValues, ATextIsReadWholeOrRefused)
{
    const struct
    {
        // Bars part the items and the first ";" in an item parts number from data:
        // "12;North|15;2021" gives 12 with North and 15 with 2021. A wholly empty text means no
        // values, but a bar at the end leaves an empty item whose number cannot be read. Blanks
        // are accepted before a number and refused after it.
        const char *text;
        QList<TClassFieldValue> values;
        // Empty when the text is readable; otherwise the exact message, which quotes the piece
        // that could not be read as a number.
        const char *refusal;
    } cases[] = {
        {"", {}, ""},
        {"12;North", {{12, U("North")}}, ""},
        {"12;North|15;2021", {{12, U("North")}, {15, U("2021")}}, ""},
        {"12", {{12, U("")}}, ""},
        {"12;", {{12, U("")}}, ""},
        {"12;a;b", {{12, U("a")}}, ""}, // the value ends at the next ";"
        {" 7;x", {{7, U("x")}}, ""}, // blanks before a number are read
        {"12;North|", {}, "'' is not a valid integer value"}, // the empty last item
        {"12;North|x;1", {}, "'x' is not a valid integer value"},
        {"7 ;x", {}, "'7 ' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.refusal) {
            try {
                ParseClassFieldValues(U(c.text));
                ADD_FAILURE() << "read";
            } catch (const std::exception &error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), U(c.refusal));
            }
        } else {
            EXPECT_EQ(ParseClassFieldValues(U(c.text)), c.values);
        }
    }
}

class DocClassesTest : public ArchiveSessionTest
{
protected:
    // The values of one document (as "field;data" in the order written), by the session's reader.
    QString Values(int docId, int folderId, int treatmentId, int deptId = 0, int empId = 0)
    {
        QString text;
        EXPECT_TRUE(Run([&] {
            return admin().DocGetClassFieldsData(Money(docId), Money(folderId), Money(treatmentId), Money(deptId),
                                                 Money(empId), text);
        })) << ErrorText().toStdString();
        return text;
    }
};

TEST_P(DocClassesTest, ReplacingValuesIsAllOrNothing)
{
    // Document 10 of folder 1 and treatment 5 holds two values; document 11 holds one, and so do
    // the folder itself and an employee.
    const struct
    {
        const char *name;
        const char *text;
        // Both the expected return value and the sign of which values should be found afterwards:
        // the new ones, or the old ones untouched.
        bool replaced;
        const char *message;
        const char *after; // the document's values then
    } cases[] = {
        {"two values", "12;North|15;2021", true, "", "12;North|15;2021"},
        {"one value without data", "12", true, "", "12;"},
        {"no values", "", true, "", ""},
        {"trailing bar", "12;North|", false, "'' is not a valid integer value", "1;old|2;older"},
        {"number that is no integer", "12;North|x;1", false, "'x' is not a valid integer value", "1;old|2;older"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same rows, since a successful one has replaced them. The
        // neighbours share part of the document's key (folder 1 and treatment 5, or only folder
        // 1), so a delete with too wide a condition would take them along.
        Seed({U("DELETE FROM VellidorInfo"),
              U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Field_id, Field_data) VALUES "
                "(10, 1, 5, 1, 'old'), (10, 1, 5, 2, 'older'), (11, 1, 5, 1, 'other'), (0, 1, 0, 1, 'folder')"),
              U("INSERT INTO VellidorInfo (Dept_ID, EMp_Id, Field_id, Field_data) VALUES (3, 4, 1, 'employee')")});
        // The writer takes the folder before the document, while `Values` takes the document
        // first. In "12;North|x;1" the first item is readable, yet "1;old|2;older" must remain:
        // the whole text is parsed before any row is touched.
        EXPECT_EQ(Run([&] { return admin().DocUpdateClassFieldsData(1, 10, Money(5), U(c.text), kUser); }), c.replaced);
        EXPECT_EQ(ErrorText(), U(c.message));
        EXPECT_EQ(Values(10, 1, 5), U(c.after));
        EXPECT_EQ(Values(11, 1, 5), U("1;other"));
        EXPECT_EQ(Values(0, 1, 0), U("1;folder"));
        EXPECT_EQ(Values(0, 0, 0, 3, 4), U("1;employee"));
    }
}

TEST_P(DocClassesTest, EmployeeValuesAreKeptUnderDepartmentAndEmployee)
{
    // Field 1 is held by a document and by two employees of department 3, so neither the field nor
    // the department alone is enough to pick the rows to replace.
    Seed(
        {U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Field_id, Field_data) VALUES (10, 1, 5, 1, 'doc')"),
         U("INSERT INTO VellidorInfo (Dept_ID, EMp_Id, Field_id, Field_data) VALUES (3, 4, 1, 'old'), (3, 9, 1, 'mate')")});
    EXPECT_TRUE(Run([&] { return admin().DocUpdateEmpDeptClassFieldsData(Money(3), Money(4), U("7;a|8;b"), kUser); }));
    EXPECT_EQ(Values(0, 0, 0, 3, 4), U("7;a|8;b"));
    EXPECT_EQ(Values(0, 0, 0, 3, 9), U("1;mate"));
    EXPECT_EQ(Values(10, 1, 5), U("1;doc"));
    // The bar at the end makes the text unreadable, so the values written by the call before stay.
    EXPECT_FALSE(Run([&] { return admin().DocUpdateEmpDeptClassFieldsData(Money(3), Money(4), U("7;a|"), kUser); }));
    EXPECT_EQ(Values(0, 0, 0, 3, 4), U("7;a|8;b"));
    // An employee without values is no error: the read succeeds and gives an empty text.
    EXPECT_EQ(Values(0, 0, 0, 3, 5), U(""));
}

// The next value is one more than the largest number that documents of the class hold in the
// field, or 1 when they hold none. The field may change only in that second case.
TEST_P(DocClassesTest, NextValueAndWhetherTheFieldMayChange)
{
    // Class 1 has documents 1 and 2, class 2 document 3; folder 1 holds a value too.
    Seed({U("INSERT INTO Doc_Store (Doc_id, Folder_id, Class_ID) VALUES (1, 1, 1), (2, 1, 1), (3, 1, 2)"),
          U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Field_id, Field_data) VALUES "
            "(1, 1, 3, '9'), (2, 1, 3, '4'), (3, 1, 3, '99'), (0, 1, 3, '50'), (3, 1, 4, '7')")});
    const struct
    {
        int classId;
        int fieldId;
        const char *next;
        bool canModify;
    } cases[] = {
        {1, 3, "10", false}, // "9" is the largest value of the class's documents
        {2, 3, "100", false},
        {1, 4, "1", true}, // only a document of another class holds field 4
        {3, 3, "1", true}, // a class without documents
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.classId << "/" << c.fieldId);
        // Starts as the opposite of what is expected, so the check fails if the method leaves the
        // flag unset.
        bool canModify = !c.canModify;
        EXPECT_EQ(Run([&] { return admin().DocGetNextClassField_ID(c.classId, c.fieldId, canModify); }), U(c.next));
        EXPECT_EQ(canModify, c.canModify);
    }
}

// These methods only answer whether a deletion would be allowed and remove nothing, so one seeding
// serves all the cases.
TEST_P(DocClassesTest, DeletionTestsCountWhatRefersToTheItem)
{
    // Class 1 has a document holding field 5; class 2 has no document; only folder 1 (of class 3)
    // and a treatment hold field 6. Custom field 5 belongs to class 1, field 8 to none. List 1 is
    // used by field 5, list 2 by none.
    Seed({U("INSERT INTO Classes (Class_Id, Class_Name) VALUES (1, 'Letters'), (2, 'Plans'), (3, 'Maps')"),
          U("INSERT INTO ClassFields (Class_id, Field_id) VALUES (1, 5), (3, 6)"),
          U("INSERT INTO CustomFields (Field_id, Field_name, List_id) VALUES (5, 'Region', 1), (6, 'Year', 0), "
            "(8, 'Spare', 0)"),
          U("INSERT INTO Doc_Store (Doc_id, Folder_id, Class_ID) VALUES (1, 1, 1)"),
          U("INSERT INTO Folders (Folder_id, Caption, Class_ID) VALUES (1, 'F', 3)"),
          U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Field_id, Field_data) VALUES "
            "(1, 1, 0, 5, 'North'), (0, 1, 0, 6, '2020'), (0, 0, 7, 6, '2021')")});
    const struct
    {
        const char *name;
        // A function for each case lets methods with different parameters share one table and one
        // loop.
        std::function<bool(TMethodAdmin &)> test;
        bool free;
    } cases[] = {
        {"class with a document", [](TMethodAdmin &a) { return a.DocCanDeleteClass(1); }, false},
        {"class without documents", [](TMethodAdmin &a) { return a.DocCanDeleteClass(2); }, true},
        {"field a document holds", [](TMethodAdmin &a) { return a.DocCanDeleteClassField(1, 5); }, false},
        {"field of another class", [](TMethodAdmin &a) { return a.DocCanDeleteClassField(2, 5); }, true},
        {"field only a folder and a treatment hold", [](TMethodAdmin &a) { return a.DocCanDeleteClassField(3, 6); },
         true},
        {"custom field of a class", [](TMethodAdmin &a) { return a.DocCanDeleteCustomField(5); }, false},
        {"custom field of no class", [](TMethodAdmin &a) { return a.DocCanDeleteCustomField(8); }, true},
        {"list a field uses", [](TMethodAdmin &a) { return a.DocCanDeleteVlaueLists(1); }, false},
        {"list no field uses", [](TMethodAdmin &a) { return a.DocCanDeleteVlaueLists(2); }, true},
    };
    // Class 3 with field 6 is the telling case: values exist in the folder and the treatment, but
    // both rows have document 0, so they do not hold the field back. Field 5 counts as used for
    // class 1 only, because the one document holding it belongs to that class.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run([&] { return c.test(admin()); }), c.free);
    }
}

TEST_P(DocClassesTest, DeletionsGoWholeOrAreRefusedWhileInUse)
{
    // Field 5 sits in both classes and field 8 uses list 2. Deleting class 2 must therefore leave
    // the row "CF|1|5", and list 2 is refused although it has no rows of its own.
    const QStringList seed{
        U("INSERT INTO Classes (Class_Id, Class_Name) VALUES (1, 'Letters'), (2, 'Plans')"),
        U("INSERT INTO ClassFields (Class_id, Field_id) VALUES (1, 5), (2, 5), (2, 6)"),
        U("INSERT INTO CustomFields (Field_id, Field_name, List_id) VALUES (5, 'Region', 1), (6, 'Year', 0), (8, 'Spare', 2)"),
        U("INSERT INTO ValueLists (List_id, Table_Name) VALUES (1, '0'), (2, '0'), (3, '0')"),
        U("INSERT INTO ValueListsD (List_id, Row_id, Row_data) VALUES (1, 1, 'North'), (3, 1, 'a'), (3, 2, 'b')"),
        U("INSERT INTO Doc_Store (Doc_id, Folder_id, Class_ID) VALUES (1, 1, 1)"),
    };
    // Puts five tables into one list, with a letter code in front to tell them apart and 0 filling
    // the third column where a table has a single key. Sorting by all three columns gives the same
    // order on both engines, so the lists can be compared as they are.
    const char *const snapshot =
        "SELECT 'C', Class_Id, 0 FROM Classes UNION ALL SELECT 'CF', Class_id, Field_id FROM ClassFields "
        "UNION ALL SELECT 'F', Field_id, 0 FROM CustomFields UNION ALL SELECT 'L', List_id, 0 FROM ValueLists "
        "UNION ALL SELECT 'D', List_id, Row_id FROM ValueListsD ORDER BY 1, 2, 3";
    const struct
    {
        const char *name;
        std::function<bool(TMethodAdmin &)> deletion;
        bool deleted;
        // Empty for a refused deletion, which must leave every listed row in place.
        QStringList gone; // the snapshot rows the deletion removes
    } cases[] = {
        {"class with a document", [](TMethodAdmin &a) { return a.DocDeleteClass(1, kUser); }, false, {}},
        {"class with its fields",
         [](TMethodAdmin &a) { return a.DocDeleteClass(2, kUser); },
         true,
         {U("C|2|0"), U("CF|2|5"), U("CF|2|6")}},
        {"custom field of a class", [](TMethodAdmin &a) { return a.DocDeleteCustomField(5, kUser); }, false, {}},
        {"custom field of no class",
         [](TMethodAdmin &a) { return a.DocDeleteCustomField(8, kUser); },
         true,
         {U("F|8|0")}},
        {"list a field uses", [](TMethodAdmin &a) { return a.DocDeleteVlaueLists(2, kUser); }, false, {}},
        {"list with its rows",
         [](TMethodAdmin &a) { return a.DocDeleteVlaueLists(3, kUser); },
         true,
         {U("D|3|1"), U("D|3|2"), U("L|3|0")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh start the cases would affect one another: once field 8 is deleted,
        // nothing uses list 2 any more and its refusal could not be seen.
        Seed({U("DELETE FROM Classes"), U("DELETE FROM ClassFields"), U("DELETE FROM CustomFields"),
              U("DELETE FROM ValueLists"), U("DELETE FROM ValueListsD"), U("DELETE FROM Doc_Store")});
        Seed(seed);
        // The expected state is read before the deletion, and the rows in `gone` are then taken
        // out of it. `removeOne` returns false for a row that was never there, so a mistyped case
        // fails instead of passing unnoticed.
        QStringList expected = Rows(U(snapshot));
        for (const QString &row : c.gone)
            EXPECT_TRUE(expected.removeOne(row)) << row.toStdString();
        EXPECT_EQ(Run([&] { return c.deletion(admin()); }), c.deleted);
        // A refusal has to explain itself: the error text must be filled when the deletion is
        // refused and empty when it succeeds.
        EXPECT_EQ(ErrorText().isEmpty(), c.deleted) << ErrorText().toStdString();
        // Comparing the whole snapshot catches rows left over, such as a class's fields, as well
        // as rows deleted beyond the expected ones.
        EXPECT_EQ(Rows(U(snapshot)), expected);
    }
}

TEST_P(DocClassesTest, ValueListsFromTheirOwnRowsOrFromATable)
{
    // A table name of '0' or NULL sends the list to its own rows in `ValueListsD`; another name is
    // read as a table with a key and a text column. Names may stand in brackets, but one that
    // carries more than a single name, as in lists 5 and 6, is refused.
    Seed(
        {U("INSERT INTO ValueLists (List_id, Table_Name, Tb_Key, Tb_FieldName) VALUES "
           "(1, '0', NULL, NULL), (2, NULL, NULL, NULL), (3, 'Classes', 'Class_Id', 'Class_Name'), "
           "(4, '[Classes]', '[Class_Id]', '[Class_Name]'), (5, 'Classes; DELETE FROM Folders', 'Class_Id', 'Class_Name'), "
           "(6, 'Classes', 'Class_Id', 'Class_Name, Class_Id'), (7, 'secPasswords', 'User_id', 'Pass_hash')"),
         U("INSERT INTO ValueListsD (List_id, Row_id, Row_data) VALUES (1, 1, 'North'), (1, 2, 'South'), (2, 4, 'x')"),
         U("INSERT INTO Classes (Class_Id, Class_Name) VALUES (1, 'Letters')"),
         U("INSERT INTO Folders (Folder_id, Caption) VALUES (1, 'F')")});
    const struct
    {
        int listId;
        // Items are written as key, dot, text with bars between them, so rows 1 North and 2 South
        // become "1.North|2.South".
        const char *items;
        bool read;
    } cases[] = {
        {1, "1.North|2.South", true},
        {2, "4.x", true},
        {3, "1.Letters", true},
        {4, "1.Letters", true},
        {5, "", false},
        {6, "", false},
        {7, "", false}, // the server's own table
        {9, "", true}, // no such list: no items
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listId);
        // The old text must go even when the list is refused, so that a caller who ignores the
        // result does not show another list's items.
        QString list = U("stale");
        EXPECT_EQ(Run([&] { return admin().DocGetList(c.listId, list); }), c.read);
        EXPECT_EQ(list, U(c.items));
        EXPECT_EQ(ErrorText().isEmpty(), c.read) << ErrorText().toStdString();
    }
    // The second statement in list 5's table name must not have run, so the one folder is still
    // there.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Folders")).toInt(), 1);
}

// The document list: documents 1-4 in the client's own provider statement, with the pivot of the
// chosen fields joined on.
class DocListViewTest : public ArchiveSessionTest
{
protected:
    // The base class goes first because it provides the session and database used below. A failed
    // ASSERT here keeps the test body from running against a list that was never set up.
    void SetUp() override
    {
        ArchiveSessionTest::SetUp();
        Seed({U("INSERT INTO Doc_Store (Doc_id, Folder_id, Doc_name) VALUES (1, 1, 'a.pdf'), (2, 1, 'b.pdf'), "
                "(3, 1, 'c.txt'), (4, 1, 'd.pdf')"),
              U("INSERT INTO CustomFields (Field_id, Field_name) VALUES (5, 'Region'), (7, 'Year'), (9, 'Odd]Name')"),
              // Document 1 holds 5 and 7 (and 9), 2 only 5, 3 only 7 twice, 4 nothing; the folder's
              // own value of 5 has document 0.
              U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Field_id, Field_data) VALUES "
                "(1, 1, 5, 'North'), (1, 1, 7, '2021'), (1, 1, 9, 'x'), (2, 1, 5, 'South'), "
                "(3, 1, 7, '2023'), (3, 1, 7, '2019'), (0, 1, 5, 'Folder')")});
        // The name and the statement are handed over encoded, as this method expects. `:P1` takes
        // the extra columns, `:P2` the pivot and `:P3` the condition. The LEFT JOIN keeps
        // documents without values, such as number 4, in the list.
        ASSERT_TRUE(Run([&] {
            return admin().SetProviderSQLEncr(
                LetterPairEncode(U("DocList1")),
                EncodeFreeText(U("SELECT D.Doc_id, :P1 FROM Doc_Store D LEFT JOIN (:P2) Ty "
                                 "ON Ty.Doc_ID = D.Doc_id WHERE :P3 ORDER BY D.Doc_id")),
                QString());
        })) << ErrorText().toStdString();
    }

    // The provider's columns and rows ("|" between values).
    QStringList DocList()
    {
        // Relies on an earlier call in the same session having filled the three parameters of the
        // statement.
        return Run([&] {
            const TDataPacket packet = admin().dataProvider()->GetRecords(U("DocList1"));
            QStringList names;
            // Engines differ in the case of the names they return; PostgreSQL folds unquoted ones
            // to lower case.
            for (const TFieldDef &field : packet.Fields)
                names.append(field.Name.toLower());
            QStringList lines{names.join(u'|')};
            for (const QVariantList &row : packet.Rows) {
                QStringList values;
                // A missing value gets its own mark, so it cannot pass for an empty text.
                for (const QVariant &value : row)
                    values.append(value.isNull() ? U("<null>") : value.toString());
                lines.append(values.join(u'|'));
            }
            return lines;
        });
    }
};

TEST_P(DocListViewTest, PivotGivesEachDocumentItsValues)
{
    const struct
    {
        const char *name;
        // Field numbers in the order in which their columns should appear: "9|5" puts field 9
        // before field 5.
        const char *fields;
        const char *where;
        bool encoded;
        // The names handed back to the caller, in brackets. A closing bracket inside a name is
        // doubled here, while the fetched column has it once. A field that is not in
        // `CustomFields` is called 0.
        const char *fieldsNames;
        QStringList list;
    } cases[] = {
        {"two fields",
         "5|7",
         "D.Doc_id < 5",
         false,
         "[Region]|[Year]",
         {U("doc_id|region|year"), U("1|North|2021"), U("2|South|<null>"), U("3|<null>|2019"), U("4|<null>|<null>")}},
        {"one field",
         "7",
         "D.Doc_id <> 2",
         false,
         "[Year]",
         {U("doc_id|year"), U("1|2021"), U("3|2019"), U("4|<null>")}},
        {"a name with a bracket",
         "9|5",
         "D.Doc_id = 1",
         false,
         "[Odd]]Name]|[Region]",
         {U("doc_id|odd]name|region"), U("1|x|North")}},
        {"a field without a name", "6", "D.Doc_id = 1", false, "[0]", {U("doc_id|0"), U("1|<null>")}},
        {"encoded where with stars",
         "5",
         "D.Doc_name like '*.pdf'",
         true,
         "[Region]",
         {U("doc_id|region"), U("1|North"), U("2|South"), U("4|<null>")}},
    };
    // Document 3 has 2023 and 2019 in field 7, and the pivot keeps the smaller, 2019, so the
    // document stays on one line. The folder's own value has document 0, which matches no
    // document, and so never appears. In the encoded case the stars work as wildcards, leaving out
    // only c.txt.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString names;
        EXPECT_TRUE(Run([&] {
            return c.encoded
                ? admin().DocAddCalssFieldsEncrToDocListView(U(c.fields), EncodeFreeText(U(c.where)), names)
                : admin().DocAddCalssFieldsToDocListView(U(c.fields), U(c.where), names);
        })) << ErrorText().toStdString();
        EXPECT_EQ(names, U(c.fieldsNames));
        EXPECT_EQ(DocList(), c.list);
    }
}

// The inner query groups by document and field, so document 1 gives one row with North and another
// with 2021, each empty in the other column. The outer `min` skips the nulls and folds them into
// one row, North and 2021.
TEST_P(DocListViewTest, PivotTextForOneAndTwoFields)
{
    const TDocListColumns one = Run([&] { return DocListColumns(admin().Connection().connection(), U("5")); });
    // The text is compared character by character, tabs and uneven blanks included, so a mere
    // change of layout in the builder fails here as well. The first field and the later ones are
    // spaced differently, which is why both one and two fields are tried.
    EXPECT_EQ(one.pivot,
              U(" select  Doc_ID ,min(A5 )as A5\tfrom ( select Doc_Id,  min(Case when Field_id=5 then "
                "Field_data end) as  A5 From\t\tVellidorInfo \tgroup by Doc_Id,Field_Id  \t) as F \tgroup by Doc_Id "));
    // Only the start is checked; the column name that follows is left out of the comparison.
    EXPECT_TRUE(one.columns.startsWith(U(" Ty.A5 as ")));
    const TDocListColumns two = Run([&] { return DocListColumns(admin().Connection().connection(), U("5|7")); });
    EXPECT_EQ(two.pivot,
              U(" select  Doc_ID ,min(A5 )as A5,min(A7) as A7 \tfrom ( select Doc_Id,  min(Case when "
                "Field_id=5 then Field_data end) as  A5,min(Case when Field_id=7 then Field_data end) as  A7 "
                "From\t\tVellidorInfo \tgroup by Doc_Id,Field_Id  \t) as F \tgroup by Doc_Id "));
    EXPECT_TRUE(two.columns.contains(U(",Ty.A7 as ")));
}

TEST_P(DocListViewTest, WhatWouldCutTheParametersApartIsRefused)
{
    // This semicolon comes from a stored field name, not from the caller's text, and has to be
    // refused all the same.
    Seed({U("INSERT INTO CustomFields (Field_id, Field_name) VALUES (11, 'a;b')")});
    const struct
    {
        const char *name;
        // In "5|x" the first number is good, but one unreadable item refuses the whole call.
        const char *fields;
        const char *where;
    } cases[] = {
        {"a semicolon in the where text", "5", "D.Doc_id = 1; DELETE FROM Doc_Store"},
        {"a field number that is no integer", "5|x", "1=1"},
        {"a semicolon in a field's name", "11", "1=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString names = U("stale");
        EXPECT_FALSE(Run([&] { return admin().DocAddCalssFieldsToDocListView(U(c.fields), U(c.where), names); }));
        EXPECT_FALSE(ErrorText().isEmpty());
        // The names are emptied on refusal, so the caller is not left with columns that the list
        // does not have.
        EXPECT_EQ(names, U(""));
    }
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Doc_Store")).toInt(), 4);
}

TEST_P(DocClassesTest, ASessionThatHasNotLoggedInIsRefused)
{
    // Rows that the calls would remove if they got through: an empty value text clears a
    // document's values, and class 2 has no document to hold it back.
    Seed({U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Field_id, Field_data) VALUES (10, 1, 1, 'old')"),
          U("INSERT INTO Classes (Class_Id, Class_Name) VALUES (2, 'Plans')")});
    LogOut();
    QString text;
    // Starts as true so that the refused call has to set it to false. The call in the list
    // combines it with the returned text and gives false only when the text is empty and the flag
    // was cleared.
    bool canModify = true;
    const std::function<bool(TMethodAdmin &)> calls[] = {
        [](TMethodAdmin &a) { return a.DocUpdateClassFieldsData(1, 10, Money(), U(""), kUser); },
        [&](TMethodAdmin &a) { return a.DocGetClassFieldsData(Money(10), Money(1), Money(), Money(), Money(), text); },
        [](TMethodAdmin &a) { return a.DocDeleteClass(2, kUser); },
        [](TMethodAdmin &a) { return a.DocCanDeleteClass(2); },
        [&](TMethodAdmin &a) { return !a.DocGetNextClassField_ID(1, 1, canModify).isEmpty() || canModify; },
        [&](TMethodAdmin &a) { return a.DocGetList(1, text); },
    };
    for (const auto &call : calls) {
        EXPECT_FALSE(Run([&] { return call(admin()); }));
        // Each method must give the archive's common refusal, not a message of its own.
        EXPECT_EQ(ErrorText(), Run([] { return ArchiveRefusalText(); }));
    }
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM VellidorInfo")).toInt(), 1);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Classes")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DocClassesTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
// The list tests have their own fixture and need their own line: the one above does not cover
// them, and without this they would run on neither engine.
INSTANTIATE_TEST_SUITE_P(Engines, DocListViewTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
