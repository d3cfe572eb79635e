// The window side of a migration: the copy runs on its own thread, its progress window is gone
// when it ends, and the final message follows, in the application's language. With VH_SCREENSHOT_DIR
// set, the final messages are saved there for a person to look at.

#include "core/Pellix11.h"
#include "server/app/Migration_Window.h"
#include "server/app/Server_Startup.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "support/ModalAnswer.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

using vhtest::AppLanguage;

// The folder gets its slash here and the name stays without an extension, so the caller adds ".db"
// itself: folder /tmp/a and name source lead to /tmp/a/source.db.
TMMConnectionSettings FileDatabase(const QString &folder, const QString &name)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.EngineType = etAccess;
    settings.DataPath = folder + u'/';
    settings.DatabaseNAme = name;
    return settings;
}

TEST(MigrationWindow, TheFinalMessageInEachLanguage)
{
    struct Case
    {
        bool arabic;
        bool sourceExists;
        const char *message; // the message's first line
        const char *shot;
    };
    // The failing runs come from leaving out the source database, not from a damaged file. The
    // blanks in the Arabic success text, the double one inside and the one at the end, are part of
    // the comparison.
    const Case cases[] = {
        {false, true, "Migration process completed", "migration-done-en.png"},
        {true, true, "تمت عملية نقل البيانات  بنجاح ", "migration-done-ar.png"},
        {false, false, "Error While Converting Database, Migrated Data will be deleted.", "migration-failed-en.png"},
        {true, false, "خطأ عند تحويل قاعدة البيانات، سيتم حذف البيانات المرحلة.", "migration-failed-ar.png"},
    };
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        vhtest::ProgramFolderScope folder;
        AppLanguage order(c.arabic);
        TServerWindowHooks hooks([] {});
        // A new directory for each case: a source.db left over from the first two cases would let
        // the failing ones succeed.
        QTemporaryDir data;
        TMMConnectionSettings source = FileDatabase(data.path(), U("source"));
        if (c.sourceExists) {
            QString error;
            ASSERT_TRUE(CreateJetDatabase(source, &error)) << error.toStdString();
        }
        const TMMConnectionSettings target = FileDatabase(data.path(), U("target"));

        QString shown;
        // Set up before the migration starts, because the final message waits for a button. The
        // box is read here, while it is still open.
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
            shown = box->InfoLabel()->text();
            EXPECT_EQ(box->layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
            if (!shots.isEmpty()) {
                EXPECT_TRUE(box->grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
            }
            box->OkButton()->click();
        });
        // The copy works on references to source and target. Both outlive it, since the result is
        // returned only once the copy is over.
        const TMigrationResult result = RunMigrationShowing(
            [&] { return CopyJetToNewJet(source.DataPath + source.DatabaseNAme + U(".db"), target); });

        EXPECT_EQ(result.ok, c.sourceExists);
        // The whole text must equal the result's message; the table is held against its beginning
        // only, so further lines may follow.
        EXPECT_EQ(shown, result.message);
        EXPECT_TRUE(shown.startsWith(U(c.message))) << shown.toStdString();
        EXPECT_EQ(hooks.ProgressWindowCount(), 0);
    }
}

} // namespace
