/*
 * Checks the server's shared helper routines: folding Arabic names into comparison keys, showing
 * file sizes, listing a folder under the program folder, and two helpers that work on a database.
 * The text and size tests run from tables of cases. The folder tests work on disk inside a
 * ProgramFolderScope, and the database tests run on SQLite and PostgreSQL through a fixture that
 * creates a small Tenants table.
 */
#include "db/DbConnection.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(NormalizeArabicNameTest, Keys)
{
    struct Case
    {
        const char *name;
        const char *text;
        const char *expected;
    };
    // Alef with hamza or madda becomes bare alef, and teh marbuta at the end of a word becomes
    // heh. Blanks, punctuation, diacritics and tatweel fall away, so "آمنة إيمان" ends up as the
    // single word "امنهايمان".
    const Case cases[] = {
        {"leading alef with hamza and blanks around", "  أحمد  ", "احمد"},
        {"alef with madda and hamza below", "آمنة إيمان", "امنهايمان"},
        {"final teh marbuta", "فاطمة", "فاطمه"},
        {"tatweel removed", "محـــمد", "محمد"},
        {"Latin text with a hyphen and a blank before a digit", "Unit-A 12", "UnitA12"},
        {"punctuation and diacritics dropped", "عَلِيّ، (Ali)!", "عليAli"},
        {"alef maksura and multiplication sign kept", "مصطفى ×", "مصطفى×"},
        {"Arabic-Indic digits are not ASCII digits", "١٢٣", ""},
        {"blank", "   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormalizeArabicName(U(c.text)), U(c.expected));
    }
}

TEST(FormatFileSizeTest, Sizes)
{
    struct Case
    {
        double size;
        const char *expected;
    };
    // Sizes up to and including 1048576 bytes are shown in KB, larger ones in MB. Halves round to
    // the even number, so 5.5 MB shows as 6. A size above zero never shows as 0 KB: 500 bytes are
    // about 0.49 KB, yet give 1.
    const Case cases[] = {
        {0, "0 KB"},
        {500, "1 KB"},
        {1024, "1 KB"},
        {1536, "2 KB"}, // 1.5 rounds to the even 2
        {2560, "2 KB"}, // 2.5 rounds to the even 2
        {1048576, "1,024 KB"},
        {1048577, "1 MB"},
        {3145728, "3 MB"},
        {5.5 * 1048576, "6 MB"},
        {2500.0 * 1048576, "2,500 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatFileSize(c.size), U(c.expected));
    }
}

TEST(ListFolderEntriesTest, MissingFolderIsMadeAndListedEmpty)
{
    ProgramFolderScope folder;
    // An empty result does not tell a new folder from an empty one, so the folder itself is
    // checked next.
    EXPECT_EQ(ListFolderEntries(U("Clock-Data")), U(""));
    EXPECT_TRUE(QDir(folder.path() + U("Clock-Data")).exists());
}

TEST(ListFolderEntriesTest, ListsFilesAndFoldersByName)
{
    ProgramFolderScope folder;
    const QString dir = folder.path() + U("Clock-Data/");
    ASSERT_TRUE(QDir().mkpath(dir + U("b-folder")));
    // Created out of order, so the sorted list cannot come from the order of creation. Files and
    // folders are sorted together.
    for (const char *name : {"c.txt", "a.dat"}) {
        QFile file(dir + U(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ListFolderEntries(U("Clock-Data")), U("a.dat|b-folder|c.txt"));
}

TEST(ListFolderEntriesTest, OnlyPlainNamesInsideTheProgramFolder)
{
    ProgramFolderScope folder;
    const QString root = folder.path();
    // The program in root/Programs; beside it a folder with a file, and a link that leads there.
    ASSERT_TRUE(QDir().mkpath(root + U("Programs")));
    ASSERT_TRUE(QDir().mkpath(root + U("x")));
    QFile secret(root + U("x/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(root + U("x"), root + U("Programs/link")));
    // With the program folder moved down to Programs, "../x" names a real folder holding a file. A
    // listing that got out would return "secret.txt" instead of nothing.
    SetAppPaths(AppPathsFor(root + U("Programs/VarnholdSvr"))); // the scope restores the paths

    // "link" is a plain name and passes a check of the text alone; it is refused only if the place
    // it leads to is looked at.
    for (const char *name : {"../x", "a/b", "a\\b", "..", ".", "", "  ", "/tmp", "link"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ListFolderEntries(U(name)), U(""));
    }
    // A refused name must not create anything either: making "a/b" would have left a folder "a"
    // behind.
    EXPECT_FALSE(QDir(root + U("Programs/a")).exists());
}

// ---------------------------------------------------------------------------------------------
// Routines that read a database
// ---------------------------------------------------------------------------------------------

class CommonTypesServerDbTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_ado = std::make_unique<Tx11AdoConnection>(m_database->params());
        m_ado->OpenConnection();
        m_ado->ExecuteSQL(U("CREATE TABLE Tenants (Tenant_id INT, Name VARCHAR(20))"));
    }

    void TearDown() override
    {
        // The connection is closed before its database goes away.
        m_ado.reset();
        m_database.reset();
    }

    ProgramFolderScope m_folder;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<Tx11AdoConnection> m_ado;
};

INSTANTIATE_TEST_SUITE_P(Engines, CommonTypesServerDbTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

TEST_P(CommonTypesServerDbTest, FieldExistsInTable)
{
    // Table and field names match in any case, and the table name may be in brackets.
    EXPECT_TRUE(FieldExistsInTable(*m_ado, U("Tenants"), U("tenant_id")));
    EXPECT_TRUE(FieldExistsInTable(*m_ado, U("[TENANTS]"), U("Name")));
    EXPECT_FALSE(FieldExistsInTable(*m_ado, U("Tenants"), U("Job_ID")));
    EXPECT_FALSE(FieldExistsInTable(*m_ado, U("NoSuchTable"), U("Name")));
    // A closed connection gives false, just like a missing field, and does not throw.
    m_ado->Close();
    EXPECT_FALSE(FieldExistsInTable(*m_ado, U("Tenants"), U("Name")));
}

TEST_P(CommonTypesServerDbTest, FieldTextOrZero)
{
    // One row with text, one with only blanks and one with NULL; the last two must both read as
    // "0".
    m_ado->ExecuteSQL(U("INSERT INTO Tenants VALUES (1, 'سالم'), (2, '  '), (3, NULL)"));
    auto rows = m_ado->OpenQuery(U("SELECT Name FROM Tenants ORDER BY Tenant_id"), true);
    ASSERT_TRUE(rows);
    QStringList texts;
    for (rows->First(); !rows->Eof(); rows->Next())
        texts.append(FieldTextOrZero(rows->FieldByName(U("Name"))));
    EXPECT_EQ(texts, QStringList({U("سالم"), U("0"), U("0")}));
    // A null field pointer is accepted and also reads as "0".
    EXPECT_EQ(FieldTextOrZero(nullptr), U("0"));
}

} // namespace
