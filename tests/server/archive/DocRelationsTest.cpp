// Relations between the archive's documents and between its treatments, the archive's general
// settings and the completion of a document's assignment, on both engines.

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Relations.h"
#include "server/archive/Doc_Settings.h"
#include "support/ArchiveTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Calls the archive's relation, settings and assignment methods and checks the returned value, the
// error text and the rows left behind. Both fixture names are aliases of one session fixture, so
// the relation and settings tests share its set-up and differ only in suite name. Several tests
// are tables of cases, and in the document relations each row builds on the rows before it, so
// their order matters. The day count is tested by itself, without a database.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

using DocRelationsTest = ArchiveSessionTest;

// Each step, in order, against the relations the steps before it left.
TEST_P(DocRelationsTest, DocumentRelationsHaveADirection)
{
    const struct
    {
        const char *step;
        const char *method; // add, delete or test
        int main, related;
        bool result;
        const char *stored; // the relations after the step, "main>related" in key order
    } cases[] = {
        {"a relation is added", "add", 1, 2, true, "1|2"},
        {"it is found in its direction", "test", 1, 2, true, "1|2"},
        {"not the other way round", "test", 2, 1, false, "1|2"},
        {"the other direction is another relation", "add", 2, 1, true, "1|2 2|1"},
        {"the same relation twice is refused", "add", 1, 2, false, "1|2 2|1"},
        {"deleting one direction keeps the other", "delete", 2, 1, true, "1|2"},
        {"deleting a relation that is not there", "delete", 3, 1, true, "1|2"},
        {"gone once deleted", "delete", 1, 2, true, ""},
        {"and no longer found", "test", 1, 2, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        const QString method = U(c.method);
        // Any method name other than add or delete falls through to the relation test, so a
        // misspelt name in the table would run as a test.
        const bool result = Run([&] {
            if (method == u"add")
                return admin().DocAddDocRelationShip(c.main, c.related, 0, kUser);
            if (method == u"delete")
                return admin().DocDeleteRelatedDoc(c.main, c.related, 0, kUser);
            return admin().DocISDocRelated(c.main, c.related, kUser);
        });
        EXPECT_EQ(result, c.result);
        // Not being related is an answer, not a failure, so a false test leaves no error text. An
        // add that is refused must leave one, and deleting an absent relation counts as success.
        EXPECT_EQ(ErrorText().isEmpty(), c.result || method == u"test") << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT Doc_id, Rel_Doc_ID FROM Doc_RelationShips ORDER BY Doc_id, Rel_Doc_ID")).join(u' '),
                  U(c.stored));
    }
}

// Treatment relations carry a number and the decoded name and remark; they may repeat, and a
// delete removes every relation of the pair in that direction.
TEST_P(DocRelationsTest, TreatmentRelationsKeepTheirNumberNameAndRemark)
{
    // Arabic letters, quotes, an ampersand, a percent sign and, in the remark, a line break would
    // each show damage from wrong quoting or decoding.
    const QString name = U("علاقة 'أولى' & 50%");
    const QString remark = U("line 1\r\nline 2");
    // Relations 3 and 4 join the same pair in the same direction, and 5 joins it in reverse. The
    // numbers 10.5 and 20.25 are exact in binary as well as decimal, so the SQL comparison with
    // them below does not hang on rounding.
    Run([&] {
        EXPECT_TRUE(admin().DocAddTreatmentRelationShip(Money::fromString(U("10.5")), Money::fromString(U("20.25")), 0,
                                                        kUser, 3, EncodeFreeText(name), EncodeFreeText(remark)));
        EXPECT_TRUE(admin().DocAddTreatmentRelationShip(Money::fromString(U("10.5")), Money::fromString(U("20.25")), 0,
                                                        kUser, 4, EncodeFreeText(U("again")), QString()));
        EXPECT_TRUE(admin().DocAddTreatmentRelationShip(Money::fromString(U("20.25")), Money::fromString(U("10.5")), 0,
                                                        kUser, 5, QString(), QString()));
    });
    // The name was sent encoded and is compared with the plain text, so it must have been decoded
    // before it was stored.
    EXPECT_EQ(Scalar(U("SELECT Rel_Name FROM Treatment_RelationShips WHERE Rel_id = 3")).toString(), name);
    EXPECT_EQ(Scalar(U("SELECT Rel_Remark FROM Treatment_RelationShips WHERE Rel_id = 3")).toString(), remark);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Treatment_RelationShips WHERE Treatment_id = 10.5 AND Rel_Treatment_id = "
                       "20.25"))
                  .toInt(),
              2);

    EXPECT_TRUE(Run([&] {
        return admin().DocDeleteRelatedTreatment(Money::fromString(U("10.5")), Money::fromString(U("20.25")), 0, kUser);
    }));
    // One delete takes both 3 and 4, although they differ in number and name; the reverse relation
    // 5 survives.
    EXPECT_EQ(Rows(U("SELECT Rel_id FROM Treatment_RelationShips")), QStringList{U("5")});
}

TEST_P(DocRelationsTest, ASessionThatHasNotLoggedInChangesNothing)
{
    LogOut();
    EXPECT_FALSE(Run([&] { return admin().DocAddDocRelationShip(1, 2, 0, kUser); }));
    EXPECT_EQ(ErrorText(), Run([] { return ArchiveRefusalText(); }));
    EXPECT_FALSE(Run(
        [&] { return admin().DocAddTreatmentRelationShip(Money(1), Money(2), 0, kUser, 1, QString(), QString()); }));
    // No result of this call is checked, so its refusal shows only in the count of setting 900
    // below.
    Run([&] { admin().DocSaveGeneralSetting(900, U("x"), U("y")); });
    EXPECT_FALSE(Run([&] { return admin().DocMarkAssignedTaskComplted(1, kUser); }));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Doc_RelationShips")).toInt(), 0);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Treatment_RelationShips")).toInt(), 0);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Settings WHERE Setting_id = 900")).toInt(), 0);
}

using DocSettingsTest = ArchiveSessionTest;

TEST_P(DocSettingsTest, AGeneralSettingIsReadWithItsDefaultAndSaved)
{
    // Reading stores a missing row with the default only for a user who may change the settings.
    EXPECT_EQ(Run([&] { return admin().DocReadGeneralSetting(900, U("abc")); }), U("abc"));
    // The default was returned, but this user's read must not have created the row.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Settings WHERE Setting_id = 900")).toInt(), 0);
    ActAs(kUser, 1 << 4); // CanEditPerm
    EXPECT_EQ(Run([&] { return admin().DocReadGeneralSetting(900, U("abc")); }), U("abc"));
    // The same read by a user with the permission bit set does store the default.
    EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 900")).toString(), U("abc"));

    Run([&] { admin().DocSaveGeneralSetting(900, U("colour"), U("أزرق")); });
    EXPECT_EQ(Run([&] { return admin().DocReadGeneralSetting(900, U("abc")); }), U("أزرق"));
    // The row made by the earlier read is updated rather than doubled, and its name is stored in
    // capitals: "colour" becomes COLOUR.
    EXPECT_EQ(Rows(U("SELECT Setting_name, Setting_value FROM Settings WHERE Setting_id = 900")),
              QStringList{U("COLOUR|أزرق")});

    // Setting 901 has no row yet, so saving must insert one. Its empty value is then treated on
    // reading like a missing one, and the caller's default comes back.
    Run([&] { admin().DocSaveGeneralSetting(901, U("new one"), QString()); });
    EXPECT_EQ(Rows(U("SELECT Setting_name FROM Settings WHERE Setting_id = 901")), QStringList{U("NEW ONE")});
    EXPECT_EQ(Run([&] { return admin().DocReadGeneralSetting(901, U("empty gives the default")); }),
              U("empty gives the default"));
}

// The storage root, from which every stored file's path is made, takes only an existing folder
// by its full path.
TEST_P(DocSettingsTest, TheStorageRootMustBeAnExistingFolder)
{
    // The temporary folder removes itself and the file in it when the test ends, so it must
    // outlive the loop that saves its path.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QFile file(other.filePath(U("a file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Existing is not enough: the folder must also lie under the storage parent, and must neither
    // be the program folder nor hold it. On Unix /usr does exist, so it is refused for its place.
    const struct
    {
        const char *name;
        QString value;
        bool stored;
    } cases[] = {
        {"relative", U("Files"), false},
        {"empty", QString(), false},
        {"missing", other.filePath(U("missing")), false},
        {"a file", other.filePath(U("a file")), false},
        {"outside the storage parent", U("/usr"), false},
        {"the program folder", m_folder.path(), false},
        {"a folder that holds the program folder", QDir::tempPath(), false},
        {"an existing folder", other.path(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The root is put back before each case, so an accepted or refused value cannot influence
        // the next one.
        Seed({U("UPDATE Settings SET Setting_value = '%1' WHERE Setting_id = 2").arg(m_storage.path())});
        Run([&] { admin().DocSaveGeneralSetting(2, U("Storage path"), c.value); });
        // The stored value is the only evidence used: a refused save has to leave the previous
        // root in place.
        EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 2")).toString(),
                  c.stored ? c.value : m_storage.path());
    }
}

// The database's identity names the folder of its stored files: the settings call never changes
// it, nor makes it.
TEST_P(DocSettingsTest, TheDatabaseIdentityIsNotAClientSetting)
{
    const QString identity = Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 30")).toString();
    Run([&] { admin().DocSaveGeneralSetting(30, U("Database_identity"), U("0123456789abcdef")); });
    EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 30")).toString(), identity);
    // With the row gone, an ordinary setting would be inserted by the save, as 901 was; the
    // identity must stay absent.
    Seed({U("DELETE FROM Settings WHERE Setting_id = 30")});
    Run([&] { admin().DocSaveGeneralSetting(30, U("Database_identity"), U("0123456789abcdef")); });
    EXPECT_TRUE(Rows(U("SELECT Setting_value FROM Settings WHERE Setting_id = 30")).isEmpty());
}

TEST(AssignmentDays, YearsCount365DaysAndMonths30)
{
    // Whole years count 365, whole months 30, and the days left over are real ones. From 20230110
    // to 20240305 that is one year (365), one month to 10 February (30) and 24 days to 5 March,
    // February 2024 having 29: 419 in all. The order of the dates does not matter, and a zero or
    // impossible date such as 20240230 gives 0.
    const struct
    {
        int from, to, days;
    } cases[] = {
        {20240101, 20240101, 0},   {20240101, 20240315, 74}, {20240315, 20240101, 74}, {20230101, 20240101, 365},
        {20230110, 20240305, 419}, {0, 20240101, 0},         {20240101, 0, 0},         {20240230, 20240301, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssignmentDays(c.from, c.to), c.days) << c.from << " " << c.to;
}

// The document's current assignment is completed once, by the first user, at the server's date
// and time; a document without one is refused.
TEST_P(DocSettingsTest, AnAssignmentIsCompletedOnce)
{
    // Documents 2 and 3 lack an assignment in two ways, zero and null; document 99, tried below,
    // has no row at all.
    Seed({U("INSERT INTO Doc_Store (Doc_id, Folder_id, Current_Assignment_Id) VALUES (1, 1, 7)"),
          U("INSERT INTO Doc_Store (Doc_id, Folder_id, Current_Assignment_Id) VALUES (2, 1, 0)"),
          U("INSERT INTO Doc_Store (Doc_id, Folder_id) VALUES (3, 1)"),
          U("INSERT INTO Doc_Assignent (Assignment_Id, Doc_id, Assign_Date, Complete_Date) VALUES (7, 1, 20240101, "
            "20240315)")});
    EXPECT_FALSE(Run([&] { return admin().DocMarkAssignedTaskComplted(2, kUser); }));
    EXPECT_FALSE(Run([&] { return admin().DocMarkAssignedTaskComplted(3, kUser); }));
    EXPECT_FALSE(Run([&] { return admin().DocMarkAssignedTaskComplted(99, kUser); }));

    // Taken before the call, so a run that crosses midnight still passes the "not earlier than"
    // check on the completion date.
    const int today = DateToDateInt(QDateTime::currentDateTime());
    ActAs(5); // the completing user is the session's, not the number sent (99)
    EXPECT_TRUE(Run([&] { return admin().DocMarkAssignedTaskComplted(1, 99); }));
    // The number standing for true is asked of the server rather than assumed to be 1.
    const int trueValue = Run([&] { return admin().TrueValue(); });
    const QStringList first = Rows(
        U("SELECT Completed, Actual_Days, Complete_Date, Complete_Time, Completed_User_ID FROM Doc_Assignent"));
    ASSERT_EQ(first.size(), 1);
    const QStringList values = first[0].split(u'|');
    EXPECT_EQ(values[0].toInt(), trueValue);
    // The days run from the assignment date to the completion date stored beforehand, 20240101 to
    // 20240315: two months (60) and 14 days make 74. They must therefore be counted before that
    // date is replaced by the server's.
    EXPECT_EQ(values[1], U("74"));
    EXPECT_GE(values[2].toInt(), today);
    EXPECT_EQ(values[4], U("5"));

    // A marker time makes a second write visible even if both calls fall within the same moment.
    Seed({U("UPDATE Doc_Assignent SET Complete_Time = 1")});
    ActAs(6);
    // Completing again reports success but changes nothing: user 5 and the marker time remain.
    EXPECT_TRUE(Run([&] { return admin().DocMarkAssignedTaskComplted(1, 6); }));
    EXPECT_EQ(Rows(U("SELECT Completed_User_ID, Complete_Time FROM Doc_Assignent")), QStringList{U("5|1")});
}

// Each suite name needs its own instantiation, even though both are aliases of the same fixture.
INSTANTIATE_TEST_SUITE_P(Engines, DocRelationsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, DocSettingsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
