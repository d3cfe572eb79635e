// The backup options dialog and the restore screen, offscreen. With VH_SCREENSHOT_DIR set, each
// is saved there in both languages for a person to look at.

#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "server/app/Options_Backup.h"
#include "server/app/Restore_DataBase.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/Form_Backup.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ModalAnswer.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

// Decodes the literal as UTF-8, which the Arabic button text compared at the end of this file
// depends on: read as Latin-1, each of its bytes would become a character of its own.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Answers the message windows: questions get the answer given, messages are closed; what each
// said is kept.
struct Conversation
{
    // No is the default answer, so a test that does not set this cannot confirm a restore.
    bool yes = false;
    QStringList said;
    // The handler captures this, so a Conversation has to stay where it was built. It is declared
    // last because it uses the two members above: they exist before it and outlive it.
    ModalAnswer<QWidget> answer{[this](QWidget *shown) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
            // isHidden looks at the button's own state. isVisible would also be false while the
            // window around the button is not shown yet, and a question would then pass for a
            // plain message.
            const bool question = !box->YesButton()->isHidden();
            // The text is read before the click, because the click closes the window.
            said << box->InfoLabel()->text();
            if (!question)
                box->OkButton()->click();
            else
                (yes ? box->YesButton() : box->NoButton())->click();
        }
    }};
};

// Does nothing when the variable is unset or empty, so the tests can call it unconditionally. The
// folder has to exist already, as saving a picture does not create it.
void SaveShot(QWidget &window, const QString &name)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(window.grab().save(QDir(shots).filePath(name)));
    }
}

// A system database on the engine whose backup rows (3 to 5) are missing.
class BackupDialogTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on an open
    // connection and on the three rows being gone.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(DatabaseSettings(GetParam(), m_data.path() + U("/data/"), UniqueDatabaseName(), m_settings, &error))
            << error.toStdString();
        // Made before the database is created, so the cleanup is already in place if a later step
        // fails.
        m_cleanup = std::make_unique<DatabaseCleanup>(m_settings);
        m_settings.InitUSerData = true;
        ASSERT_TRUE(GetParam() == DbEngine::Sqlite ? CreateJetDatabase(m_settings, &error)
                                                   : CreateSqlDatabase(m_settings, &error))
            << error.toStdString();
        m_connection.SetParams(ParamsOf(m_settings));
        m_connection.OpenConnection();
        // Without these rows the options dialog has to fall back on its defaults, which the first
        // test checks.
        m_connection.ExecuteSQL(U("DELETE FROM Settings WHERE Setting_id IN (3, 4, 5)"));
    }

    // The marker text tells a row that does not exist from one that holds an empty value.
    QVariant row(int id)
    {
        const std::optional<QVariant> value = m_connection.FindSetting(id);
        return value ? *value : QVariant(U("<missing>"));
    }

    ProgramFolderScope m_folder;
    QTemporaryDir m_data;
    TMMConnectionSettings m_settings;
    // Members are destroyed in reverse order: the connection goes first, then this cleanup, and
    // only then the settings and the temporary folder.
    std::unique_ptr<DatabaseCleanup> m_cleanup;
    Tx11AdoConnection m_connection;
};

TEST_P(BackupDialogTest, OptionsShowDefaultsWriteThemOnReadingAndSaveOnlyWithOk)
{
    // Stored relative to the program folder: a moved program folder backs up where it stands.
    const QString defaultFolder = U("BackUp/");
    {
        // The first dialog lives in its own block, so it is gone before the second one reads the
        // rows again.
        TBackupOptions dialog(m_connection);
        dialog.show();
        ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
        EXPECT_FALSE(dialog.DoBackup()->Checked());
        EXPECT_FALSE(dialog.Options()->isEnabled());
        EXPECT_EQ(dialog.BackupPath()->text(), defaultFolder);
        EXPECT_EQ(dialog.BackupCount()->value(), 10);
        // Reading wrote the missing rows with their defaults.
        EXPECT_EQ(row(3).toString(), U("False"));
        EXPECT_EQ(row(4).toString(), defaultFolder);
        EXPECT_EQ(row(5).toString(), U("10"));

        // The option fields follow the check box: disabled at first, enabled after one click.
        QTest::mouseClick(dialog.DoBackup(), Qt::LeftButton);
        EXPECT_TRUE(dialog.Options()->isEnabled());
        dialog.BackupPath()->setText(U("/srv/backups/"));
        dialog.BackupCount()->setValue(4);
        dialog.CancelButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // Cancel drops the typed values: the count stays at the default 10 written on opening, not
        // the 4 just entered.
        EXPECT_EQ(row(3).toString(), U("False"));
        EXPECT_EQ(row(5).toString(), U("10"));
    }
    // DoBackup is not clicked this time, so row 3 must stay False while the path and the count (10
    // to 4) are saved.
    TBackupOptions dialog(m_connection);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    dialog.BackupPath()->setText(U("/srv/backups/"));
    dialog.BackupCount()->setValue(4);
    // Saved even while the box is unchecked.
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(row(3).toString(), U("False"));
    EXPECT_EQ(row(4).toString(), U("/srv/backups/"));
    EXPECT_EQ(row(5).toString(), U("4"));
}

TEST_P(BackupDialogTest, RestoreScreenChecksTheMonthAndYearAndListsTheMonthsSets)
{
    const QString folder = m_data.path() + U("/backups/");
    QDir().mkpath(folder);
    // SetUp deleted this row, so it is written before the dialog is built; BackupFolder below must
    // return the same folder.
    m_connection.SetSetting(SettingId::BackupPath, U("BackupPath"), folder);
    const QString name = m_settings.DatabaseNAme;
    // Two archives fall in March and one in April, which the March list must leave out. Empty
    // files are enough, since the listing is checked by name alone.
    for (const QDate &date : {QDate(2022, 3, 1), QDate(2022, 3, 28), QDate(2022, 4, 1)}) {
        QFile archive(BackupArchiveName(folder, name, date));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    }
    // 2022315 is 15 March 2022 with the month unpadded. It must be listed between the 1st and the
    // 28th, which proves ordering by date: as text it would sort after 20220328.
    QFile(folder + name + U("_2022315.Zip")).open(QIODevice::WriteOnly); // the older form
    // A March archive of another database, which must not be listed.
    QFile(folder + U("Other_20220302.zip")).open(QIODevice::WriteOnly);

    TRestoreDataBase dialog(m_settings);
    bool restored = false;
    dialog.SetOnRestored([&] { restored = true; });
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.BackupFolder(), folder);
    EXPECT_EQ(dialog.Year()->text(), QString::number(QDate::currentDate().year()));

    struct Case
    {
        const char *year;
        int month;
        const char *said; // empty: listed
        QStringList listed;
    };
    // The years test both ends of the accepted range: 1419 and 2100 are refused, 1420 and 2099 are
    // accepted but have no files. The case that lists files comes last, so its list is still there
    // for the Ok step below.
    const Case cases[] = {
        {"1419", 3, "Invalide Year Number.", {}},
        {"2100", 3, "Invalide Year Number.", {}},
        {"", 3, "No backup files at this date.", {}},
        {"1420", 3, "No backup files at this date.", {}},
        {"2099", 3, "No backup files at this date.", {}},
        {"2022", 5, "No backup files at this date.", {}},
        {"2022", 3, "", {name + U("_20220301.zip"), name + U("_2022315.Zip"), name + U("_20220328.zip")}},
    };
    for (const Case &c : cases) {
        // A new Conversation for each case, so said holds only that case's messages.
        Conversation talk;
        dialog.Year()->setText(U(c.year));
        // The combo box counts from 0, so month 3 is index 2.
        dialog.Month()->setCurrentIndex(c.month - 1);
        dialog.GetBackupButton()->click();
        EXPECT_EQ(talk.said, *c.said ? QStringList{U(c.said)} : QStringList()) << c.year << "/" << c.month;
        QStringList listed;
        Tx11AdoDataSet &sets = *dialog.BackupContent();
        // The data set may not have been opened when nothing was found; listed then stays empty,
        // as the case expects.
        if (sets.Active()) {
            for (sets.First(); !sets.Eof(); sets.Next())
                listed << sets.FieldByName(U("BackupName"))->AsString();
        }
        EXPECT_EQ(listed, c.listed) << c.year << "/" << c.month;
    }

    // Ok asks before it restores, on both engines (a database file with its stored files too);
    // No changes nothing.
    {
        // yes is left false, so the question is answered No and restored must stay false.
        Conversation talk;
        dialog.OkButton()->click();
        EXPECT_EQ(talk.said, QStringList{U("You will restore the current DB with this DB. Are you sure?")});
    }
    EXPECT_FALSE(restored);
}

// GetBackupButton is never clicked, so there is no set to restore. Neither Ok nor Return may ask
// anything or close the window; Escape still closes it.
TEST_P(BackupDialogTest, RestoreOkWithAnEmptyListDoesNothing)
{
    TRestoreDataBase dialog(m_settings);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    Conversation talk;
    dialog.OkButton()->click();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(talk.said, QStringList());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupDialogTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// A folder without a final separator gains one, and a folder that has one does not get a second.
TEST(BackupDialogs, FolderChosenGetsATrailingSeparator)
{
    EXPECT_EQ(TBackupOptions::FolderText(U("/srv/Backups")), U("/srv/Backups/"));
    EXPECT_EQ(TBackupOptions::FolderText(U("/srv/Backups/")), U("/srv/Backups/"));
}

// Uses the file engine only, so it needs no database server. The checks run on every pass; only
// the saving depends on the variable.
TEST(BackupDialogs, PicturesInBothLanguages)
{
    ProgramFolderScope programFolder;
    QTemporaryDir data;
    TMMConnectionSettings settings;
    QString error;
    ASSERT_TRUE(DatabaseSettings(DbEngine::Sqlite, data.path() + U("/"), U("Estates"), settings, &error));
    ASSERT_TRUE(CreateJetDatabase(settings, &error)) << error.toStdString();
    Tx11AdoConnection connection(ParamsOf(settings));
    connection.OpenConnection();
    const QString folder = data.path() + U("/backups/");
    QDir().mkpath(folder);
    connection.SetSetting(SettingId::BackupPath, U("BackupPath"), folder);
    // With backups switched on, the option fields are enabled as soon as the dialog opens, so the
    // picture shows them active.
    connection.SetSetting(SettingId::DoBackup, U("DoBackup"), true);
    for (int day : {3, 10, 17})
        QFile(BackupArchiveName(folder, U("Estates"), QDate(2022, 3, day))).open(QIODevice::WriteOnly);

    for (bool arabic : {false, true}) {
        ReadingOrderScope order(arabic);
        const QString language = arabic ? U("ar") : U("en");
        TBackupOptions options(connection);
        options.show();
        ASSERT_TRUE(WaitUntil([&] { return options.isVisible(); }));
        EXPECT_EQ(options.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(options.OkButton()->text(), arabic ? U("موافق") : U("Ok"));
        EXPECT_TRUE(options.Options()->isEnabled());
        SaveShot(options, U("backup-options-") + language + U(".png"));

        TRestoreDataBase restore(settings);
        restore.show();
        ASSERT_TRUE(WaitUntil([&] { return restore.isVisible(); }));
        restore.Year()->setText(U("2022"));
        restore.Month()->setCurrentIndex(2);
        restore.GetBackupButton()->click();
        // The three archives made above, 3, 10 and 17 March 2022; month index 2 is March.
        EXPECT_EQ(restore.BackupContent()->RecordCount(), 3);
        EXPECT_EQ(restore.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        SaveShot(restore, U("restore-database-") + language + U(".png"));
    }
}

} // namespace
