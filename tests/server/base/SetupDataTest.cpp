/*
 * Checks how numbered rows of the Settings table become fields of a TAppSetupDataRec. A row
 * definition ties a number to a name, a type, a default and the functions that get and set the
 * field; stored text is converted by that type, and the default steps in where a value is missing
 * or unreadable. The first tests cover the definitions and conversions without a database. The
 * later ones run on both SQLite and PostgreSQL, each with a new database, and place raw rows with
 * put and inspect them with stored, so that the loading code is not used to check itself.
 */
#include "core/Common_Types_Setup.h"
#include "db/DbConnection.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Amounts are built from decimal text, so expected values such as 1.25 do not pass through
// floating point.
Money M(const char *text)
{
    return Money::fromString(U(text));
}

// ---------------------------------------------------------------------------------------------
// The row table and the stored texts
// ---------------------------------------------------------------------------------------------

TEST(SettingRowsTest, EveryRowHasItsOwnFieldAndNumber)
{
    // A distinct value per row: a row wired to another row's field would read back the other's.
    TAppSetupDataRec setup;
    QSet<int> ids;
    int n = 0;
    // The counter advances on each call whatever the type, so the third writable row gets v3, 1003
    // or an amount of 3. Two rows of the same type therefore never share a value, except Booleans.
    auto distinct = [&n](TSettingValueType type) -> QVariant {
        ++n;
        switch (type) {
        case svText:
            return QString(U("v") + QString::number(n));
        case svBoolean:
            return true;
        case svInteger:
            return 1000 + n;
        case svCurrency:
            return QVariant::fromValue(Money(n));
        }
        return {};
    };
    QList<QVariant> written;
    for (const TSettingRowDef &row : SettingRowDefs()) {
        EXPECT_FALSE(ids.contains(row.Id)) << row.Id;
        ids.insert(row.Id);
        // A row without a setter still adds an invalid entry, which keeps written in step with
        // SettingRowDefs() for the lookup by index below.
        written.append(row.Set ? distinct(row.Type) : QVariant());
        if (row.Set)
            row.Set(setup, written.last());
    }
    // Reading back waits until all rows are written. Checked right after its own write, a field
    // shared by two rows would look correct; here the later write has replaced the earlier value
    // and the comparison fails.
    for (qsizetype i = 0; i < SettingRowDefs().size(); ++i) {
        const TSettingRowDef &row = SettingRowDefs().at(i);
        if (!row.Get || row.Type == svBoolean)
            continue; // Booleans all read true; the others tell the rows apart
        SCOPED_TRACE(row.Id);
        EXPECT_EQ(SettingValueText(row.Get(setup)), SettingValueText(written.at(i)));
    }
}

TEST(SettingRowsTest, RowsNamesAndDefaults)
{
    ProgramFolderScope folder;
    struct Case
    {
        int id;
        const char *name;
        QVariant defaultValue;
    };
    const Case cases[] = {
        {1, "Version", U("1.0.13")},
        {4, "BackupPath", U("BackUp/")}, // relative to the program folder
        {5, "BackupCount", 10},
        {7, "Firm", QString()},
        {100, "SetupData.FirmInfo.FirmName", U("إسم المنشأة")},
        {248, "Taxpercentage", QVariant::fromValue(Money())},
        {262, "idno", QString()},
        {517, "Maincolor", 12184480},
        {522, "Transparent", true},
        {525, "StrToFont", U("Tahoma, 8")},
        {529, "BorderSkinName", U("Air (internal)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const TSettingRowDef *row = FindSettingRowDef(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Name, U(c.name));
        // Both sides are compared in their stored text form, so the check does not depend on which
        // variant type holds the default.
        EXPECT_EQ(SettingValueText(SettingRowDefault(*row)), SettingValueText(c.defaultValue));
    }
    // The numbers have gaps: 249 lies between the tax rows 248 and 250, and looking it up gives
    // null and not a neighbouring row.
    EXPECT_EQ(FindSettingRowDef(249), nullptr);
}

TEST(SettingRowsTest, StoredTextToValue)
{
    struct Case
    {
        const char *name;
        const char *text;
        TSettingValueType type;
        bool ok;
        QVariant expected;
    };
    // Numbers and Booleans may have blanks around them, while text keeps its own. An amount takes
    // either a point or a comma as its decimal separator, so 15,25 is 15.25, but 1,234.5 has both
    // and is refused: there is no thousands separator. For a Boolean, -1 counts as true, but yes
    // is not understood.
    const Case cases[] = {
        {"Boolean word", "True", svBoolean, true, true},
        {"Boolean word in other case", " false ", svBoolean, true, false},
        {"Boolean as a number", "-1", svBoolean, true, true},
        {"Boolean zero", "0", svBoolean, true, false},
        {"Boolean nonsense", "yes", svBoolean, false, {}},
        {"integer", " 12184480 ", svInteger, true, 12184480},
        {"integer with decimals", "10.5", svInteger, false, {}},
        {"integer text", "abc", svInteger, false, {}},
        {"amount with a point", "15.25", svCurrency, true, QVariant::fromValue(M("15.25"))},
        {"amount with a comma", "15,25", svCurrency, true, QVariant::fromValue(M("15.25"))},
        {"whole amount", "15", svCurrency, true, QVariant::fromValue(M("15"))},
        {"amount with two separators", "1,234.5", svCurrency, false, {}},
        {"amount text", "n/a", svCurrency, false, {}},
        {"text keeps its blanks", " x ", svText, true, U(" x ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker shows that a failed conversion leaves the caller's value alone, so a default
        // placed there beforehand survives.
        QVariant value = U("untouched");
        EXPECT_EQ(SettingTextToValue(U(c.text), c.type, &value), c.ok);
        if (c.ok)
            EXPECT_EQ(SettingValueText(value), SettingValueText(c.expected));
        else
            EXPECT_EQ(value.toString(), U("untouched"));
    }
}

// This is the text form that rows are stored in: Booleans as True and False, numbers without
// grouping, and an invalid variant as an empty string.
TEST(SettingRowsTest, ValueText)
{
    EXPECT_EQ(SettingValueText(true), U("True"));
    EXPECT_EQ(SettingValueText(false), U("False"));
    EXPECT_EQ(SettingValueText(QVariant::fromValue(M("-0.5"))), U("-0.5"));
    EXPECT_EQ(SettingValueText(12.5), U("12.5"));
    EXPECT_EQ(SettingValueText(20240131), U("20240131"));
    EXPECT_EQ(SettingValueText(QVariant()), U(""));
    EXPECT_EQ(SettingValueText(U("مرحبا")), U("مرحبا"));
}

// ---------------------------------------------------------------------------------------------
// Loading a database's rows
// ---------------------------------------------------------------------------------------------

class SetupDataTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body but still
        // runs TearDown. The connection is then still null, which reset accepts.
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_ado = std::make_unique<Tx11AdoConnection>(m_database->params());
        m_ado->OpenConnection();
        CreateSettingsTable(m_ado->connection());
    }

    void TearDown() override
    {
        // The connection goes first, because it is open on the database that the next line gives
        // up.
        m_ado.reset();
        m_database.reset();
    }

    // Inserts the row directly, without the setting functions, so a test can store text that does
    // not fit the row's type.
    void put(int id, const char *name, const QVariant &value)
    {
        m_ado->connection().exec(U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (?, ?, ?)"),
                                 {id, U(name), value});
    }

    // The column name is joined into the SQL because a placeholder can only stand for a value; the
    // row number is bound as usual.
    QVariant stored(int id, const char *column = "Setting_value")
    {
        return m_ado->connection().scalar(U("SELECT ") + U(column) + U(" FROM Settings WHERE Setting_id = ?"), {id});
    }

    ProgramFolderScope m_folder;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<Tx11AdoConnection> m_ado;
};

// Each TEST_P below runs once per engine, with EngineName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, SetupDataTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

TEST_P(SetupDataTest, MissingRowsAreWrittenWithTheirDefaults)
{
    put(1, "Version", U("1.0.13"));
    put(3, "DoBackup", U("True"));
    put(4, "BackupPath", U("/srv/backup/"));
    TAppSetupDataRec setup;
    LoadAppSetupData(*m_ado, setup);
    EXPECT_EQ(setup.BackupCount, 10);
    EXPECT_EQ(setup.BackupLastDate, 0);
    EXPECT_TRUE(setup.DoBackup);
    EXPECT_EQ(setup.BackupPath, U("/srv/backup/"));
    EXPECT_EQ(setup.FirmInfo.FirmName, U("إسم المنشأة"));
    EXPECT_EQ(stored(5).toString(), U("10"));
    EXPECT_EQ(stored(5, "Setting_name").toString(), U("BackupCount"));
    EXPECT_EQ(stored(6).toString(), U("0"));
    EXPECT_EQ(stored(6, "Setting_name").toString(), U("BackupLastDate"));
    EXPECT_EQ(stored(100).toString(), U("إسم المنشأة"));
    EXPECT_EQ(stored(248).toString(), U("0"));
    // Three rows were put in, so the load added ten. It does not add the whole definition table:
    // row 517, for example, is not part of the load.
    EXPECT_EQ(m_ado->connection().scalar(U("SELECT COUNT(*) FROM Settings")).toInt(), 13);
}

TEST_P(SetupDataTest, NewDatabaseRows)
{
    // The rows a database gets when it is made.
    put(1, "Version", U("1.0.13"));
    put(3, "DoBackup", U("False"));
    put(4, "BackupPath", QString(m_folder.path() + U("BackUp/")));
    // The stored 1 differs from the default of 10, so the result shows that an existing row is
    // read and not replaced.
    put(5, "BackupCount", U("1"));
    put(6, "BackupLastDate", U("0"));
    TAppSetupDataRec setup;
    LoadAppSetupData(*m_ado, setup);
    EXPECT_EQ(setup.BackupCount, 1);
    EXPECT_EQ(setup.BackupLastDate, 0);
    EXPECT_FALSE(setup.DoBackup);
}

TEST_P(SetupDataTest, EmptyAndUnreadableValuesTakeTheirDefaultAndTheLoadGoesOn)
{
    put(3, "DoBackup", U(""));
    put(5, "BackupCount", U("ten"));
    put(6, "BackupLastDate", U("20240131"));
    put(248, "Taxpercentage", U("15"));
    put(250, "Taxpercentage2", U("2,5"));
    put(251, "TaxbaladyPercent", U("1.25"));
    put(101, "SetupData.FirmInfo.Address", U("شارع الملك فهد"));
    TAppSetupDataRec setup;
    // These values are neither stored nor defaults. Seeing false and 10 afterwards proves that the
    // empty and unreadable rows set their fields to the default and did not merely leave them
    // alone.
    setup.DoBackup = true;
    setup.BackupCount = 3;
    LoadAppSetupData(*m_ado, setup);
    EXPECT_FALSE(setup.DoBackup);
    EXPECT_EQ(setup.BackupCount, 10);
    EXPECT_EQ(setup.BackupLastDate, 20240131);
    // A bad row in front of them once left the tax percentages as they were.
    EXPECT_EQ(setup.FirmInfo.Taxpercentage, M("15.0000"));
    EXPECT_EQ(setup.FirmInfo.Taxpercentage2, M("2.5"));
    EXPECT_EQ(setup.FirmInfo.TaxbaladyPercent, M("1.25"));
    EXPECT_EQ(setup.FirmInfo.Address, U("شارع الملك فهد"));
    // Neither the empty nor the unreadable row is rewritten.
    EXPECT_EQ(stored(3).toString(), U(""));
    EXPECT_EQ(stored(5).toString(), U("ten"));
}

// A lease's figures read the tax rates alone: the three rows read as the whole load reads them
// (a value that is no number takes the default, a missing row is written with it), and no other
// row is read or written.
TEST_P(SetupDataTest, TheTaxRatesAloneAreReadAsTheWholeLoadReadsThem)
{
    put(248, "Taxpercentage", U("15"));
    put(250, "Taxpercentage2", U("two"));
    put(100, "SetupData.FirmInfo.Name", U("Firm"));
    TAppSetupDataRec setup;
    setup.FirmInfo.FirmName = U("as it was");
    // The stored text "two" is no amount. Getting 0 and not 7 shows that the field takes the
    // default and does not keep its earlier value.
    setup.FirmInfo.Taxpercentage2 = M("7");
    setup.BackupCount = 3;
    LoadTaxSetupData(*m_ado, setup);
    EXPECT_EQ(setup.FirmInfo.Taxpercentage, M("15"));
    EXPECT_EQ(setup.FirmInfo.Taxpercentage2, M("0"));
    EXPECT_EQ(setup.FirmInfo.TaxbaladyPercent, M("0"));
    EXPECT_EQ(stored(251).toString(), U("0"));
    EXPECT_EQ(stored(251, "Setting_name").toString(), U("TaxbaladyPercent"));
    EXPECT_EQ(setup.FirmInfo.FirmName, U("as it was"));
    EXPECT_EQ(setup.BackupCount, 3);
    // The three rows put in and the missing 251 make four. A whole load would also have added
    // others, such as 5 and 6.
    EXPECT_EQ(m_ado->connection().scalar(U("SELECT COUNT(*) FROM Settings")).toInt(), 4);
}

TEST_P(SetupDataTest, OnlyTheLoadedFieldsChange)
{
    TAppSetupDataRec setup;
    setup.LogoPath = U("/logo.png");
    setup.Maincolor = 42;
    setup.FirmInfo.CRFooter.Footer1 = U("footer");
    // Row 517 has a definition and a stored value, yet the load passes it over. Maincolor would
    // become 1 if the row were read, or 12184480 if its default were applied, but it stays 42.
    put(517, "Maincolor", U("1"));
    LoadAppSetupData(*m_ado, setup);
    EXPECT_EQ(setup.LogoPath, U("/logo.png"));
    EXPECT_EQ(setup.Maincolor, 42);
    EXPECT_EQ(setup.FirmInfo.CRFooter.Footer1, U("footer"));
}

TEST_P(SetupDataTest, ClosedConnectionOrNoSettingsTableGivesTheDefaults)
{
    // The closed case comes first and reopens the connection at the end of its pass, because the
    // second pass and the final count need it open.
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "no settings table");
        if (closed)
            m_ado->Close();
        else
            m_ado->SetSettingsTableName(U("NoSettings"));
        TAppSetupDataRec setup;
        // The presets must be replaced: a load that cannot read anything resets the fields to
        // their defaults and does not keep what the record held.
        setup.Version = U("9.9");
        setup.FirmInfo.Taxpercentage = M("15");
        LoadAppSetupData(*m_ado, setup);
        EXPECT_EQ(setup.Version, U("1.0.13"));
        EXPECT_EQ(setup.BackupPath, U("BackUp/"));
        EXPECT_EQ(setup.BackupCount, 10);
        EXPECT_EQ(setup.FirmInfo.FirmName, U("إسم المنشأة"));
        EXPECT_EQ(setup.FirmInfo.Fax, U("الفاكس"));
        EXPECT_EQ(setup.FirmInfo.Taxpercentage, Money());
        if (closed)
            m_ado->OpenConnection();
    }
    // The count names the real table directly, unaffected by SetSettingsTableName. It stays at
    // zero, so defaults used after a failure are not written there.
    EXPECT_EQ(m_ado->connection().scalar(U("SELECT COUNT(*) FROM Settings")).toInt(), 0);
}

TEST_P(SetupDataTest, ReadAndWriteSettingValue)
{
    // Reading a row that does not exist returns the default and also creates the row, under the
    // name passed in.
    EXPECT_EQ(ReadSettingValue(*m_ado, 11, U("crFooter1"), QString()).toString(), U(""));
    EXPECT_EQ(stored(11, "Setting_name").toString(), U("crFooter1"));
    // The row is found by its number. Writing changes only the value, so the name "other" is
    // dropped and crFooter1 stays.
    WriteSettingValue(*m_ado, 11, U("other"), U("مع الشكر"));
    EXPECT_EQ(ReadSettingValue(*m_ado, 11, U("crFooter1"), QString()).toString(), U("مع الشكر"));
    EXPECT_EQ(stored(11, "Setting_name").toString(), U("crFooter1"));

    // Failures are logged, not raised; a read gives the default.
    m_ado->SetSettingsTableName(U("NoSettings"));
    // The real row still holds a value, but the connection now points at a table that does not
    // exist, so the caller gets its own default d.
    EXPECT_EQ(ReadSettingValue(*m_ado, 11, U("crFooter1"), U("d")).toString(), U("d"));
    WriteSettingValue(*m_ado, 11, U("crFooter1"), U("x"));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("CopyStreamToFile1:")));
}

TEST_P(SetupDataTest, ReloadGivesEachSessionItsOwnDatabase)
{
    put(248, "Taxpercentage", U("15"));
    TestDatabase other(GetParam());
    ASSERT_TRUE(other.error().isEmpty());
    // Declared after its database, so it is also destroyed before it.
    Tx11AdoConnection otherAdo(other.params());
    otherAdo.OpenConnection();
    CreateSettingsTable(otherAdo.connection());
    otherAdo.SetSetting(248, U("Taxpercentage"), U("5"));

    const TAppSetupDataRec mine = ReloadAppSetupData(*m_ado);
    const TAppSetupDataRec theirs = ReloadAppSetupData(otherAdo);
    EXPECT_EQ(mine.FirmInfo.Taxpercentage, M("15"));
    EXPECT_EQ(theirs.FirmInfo.Taxpercentage, M("5"));
    // The shared record holds the result of the latest reload, here 5. The copy in mine keeps its
    // 15, so code that serves several sessions must use the returned record and not
    // AppSetupData().
    EXPECT_EQ(AppSetupData().FirmInfo.Taxpercentage, M("5"));
    otherAdo.Close();
}

} // namespace
