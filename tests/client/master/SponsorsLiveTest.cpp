// The sponsors list against the real server on both engines: sponsors are added, renamed and
// deleted through the window's buttons, a sponsor whose key another workstation took meanwhile
// shows the key it got, a sponsor a lease names stays, and the list prints in both languages.
// With VH_SCREENSHOT_DIR set, the PDFs and their first pages as PNG are saved there.

#include "client/master/Sponsers_List.h"

#include "client/Client_Settings.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PdfPageSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class MasterSponsorsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

    TLiveServer server{GetParam()};
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->isEnabled()) << button;
    found->click();
}

// The text of a PDF as poppler reads it.
QString PdfText(const QString &pdf)
{
    return vhtest::PdfText(QStringLiteral(PDFTOTEXT), pdf);
}

void SetNames(TClientDataSet &db, const QString &arabic, const QString &english)
{
    db.FieldByName(QStringLiteral("Name_a"))->SetAsString(arabic);
    db.FieldByName(QStringLiteral("Name_e"))->SetAsString(english);
}

TEST_P(MasterSponsorsLive, AdministratorMaintainsSponsorsAndALeasedSponsorStays)
{
    TSponserslist form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    TClientDataSet &db = *form.Db();

    Click(form, "btnAdd");
    SetNames(db, QStringLiteral("شركة النور"), QString());
    Click(form, "btnSave");
    // Another workstation takes the next key while this one types.
    Click(form, "btnAdd");
    EXPECT_EQ(db.FieldByName(QStringLiteral("Sponser_id"))->AsInteger(), 2);
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Sponsers (Sponser_id, Name_a, Name_e) values (2, 'x', 'x')")));
    SetNames(db, QString(), QStringLiteral("Gulf Trading"));
    Click(form, "btnSave");
    EXPECT_EQ(db.FieldByName(QStringLiteral("Sponser_id"))->AsInteger(), 3) << "the key the server gave";

    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1));
    db.Edit();
    db.FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Al Noor Co."));
    Click(form, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Sponser_id, Name_a, Name_e FROM Sponsers ORDER BY Sponser_id")),
              (QStringList{QStringLiteral("1|شركة النور|Al Noor Co."), QStringLiteral("2|x|x"),
                           QStringLiteral("3|Gulf Trading|Gulf Trading")}));

    // A lease names the first sponsor: it stays; the third goes.
    server.QueryRows(QStringLiteral("Insert into Lease (Lease_ID, Sponser_ID) values (1, 1)"));
    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1));
    Click(form, "btnDelete");
    EXPECT_EQ(TakeMessages(),
              QStringList{
                  QStringLiteral("Error: you can not delete this record beacause it has been used by another data.")});
    EXPECT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 1)) << "the sponsor left the grid";
    ASSERT_TRUE(db.Locate(QStringLiteral("Sponser_id"), 3));
    Click(form, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Sponser_id FROM Sponsers ORDER BY Sponser_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// A 300-character English name typed into the grid is refused when Enter leaves the cell: the
// message names the column as the grid titles it, in the user's language, and the cell keeps the
// typed name in its editor; nothing reaches the server. A name that fits is then saved.
TEST_P(MasterSponsorsLive, ANameTooLongStaysInItsCellAndIsNamedByTheColumn)
{
    struct Case
    {
        bool arabic;
        const char *message;
    };
    const Case cases[] = {
        {false, "Text of 300 characters is too long for field 'English name' (at most 50)"},
        {true, "النص من 300 حرفاً أطول مما يتسع له الحقل 'الإسم الأجنبي' (50 حرفاً على الأكثر)"},
    };
    const QString typed = QString(300, QLatin1Char('w'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(c.arabic);
        TSponserslist form;
        ASSERT_TRUE(vhtest::ShowActive(form));
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
        Click(form, "btnAdd");
        Tx11dbGrid *grid = form.Grid();
        grid->setFocus();
        grid->SetSelectedIndex(2);
        QTest::keyClick(grid, Qt::Key_W); // the first key opens the cell's editor
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, typed.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return QApplication::focusWidget() == editor; }));
        EXPECT_EQ(TakeMessages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(editor->text(), typed);
        EXPECT_EQ(grid->SelectedIndex(), 2);

        // Shortened to what the field takes, the name saves.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("Gulf Trading"));
        QTest::keyClick(editor, Qt::Key_Return);
        Click(form, "btnSave");
        EXPECT_TRUE(TakeMessages().isEmpty());
        EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Name_e FROM Sponsers")),
                  QStringList{QStringLiteral("Gulf Trading")});
        server.QueryRows(QStringLiteral("DELETE FROM Sponsers"));
    }
}

// A clerk without the Add right sees the permission message and no new row.
TEST_P(MasterSponsorsLive, AClerkWithoutTheAddRightIsRefused)
{
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0,
                   {vhtest::ScreenRight(QStringLiteral("Sponsers_List"), true, false, true, true)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    TSponserslist form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
    Click(form, "btnAdd");
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You do not have permission to do this task")});
    EXPECT_EQ(form.Db()->RecordCount(), 0);
    EXPECT_EQ(form.Db()->State(), dsBrowse);
}

// The list prints in the user's language with the firm's name, every sponsor and the page count,
// through the window's Print button.
TEST_P(MasterSponsorsLive, TheListPrintsInBothLanguages)
{
    vhtest::ClientSetupScope setup;
    SetupData.FirmInfo.FirmName = QStringLiteral("Varnhold Estates");
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Sponsers (Sponser_id, Name_a, Name_e) values "
                                          "(1, 'شركة النور', 'Al Noor Co.'), (2, 'سعيد', 'Saeed O''Neil')")));
    QDir().mkpath(AppPaths().ReportsPath);
    for (const char *name : {"SponsorList.fr3", "eSponsorList.fr3"})
        QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                    AppPaths().ReportsPath + QLatin1String(name));
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;

    struct Case
    {
        bool arabic;
        const char *file;
        QStringList shown;
    };
    const Case cases[] = {
        {false,
         "eSponsorList.fr3",
         {QStringLiteral("Varnhold Estates"), QStringLiteral("Sponsors List"), QStringLiteral("Al Noor Co."),
          QStringLiteral("Saeed O'Neil"), QStringLiteral("Page 1 of 1")}},
        // Right to left, the full stop of "Co." is drawn before the name.
        {true,
         "SponsorList.fr3",
         {QStringLiteral("Varnhold Estates"), QStringLiteral("Al Noor Co"), QStringLiteral("Saeed O'Neil")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        vhtest::AppLanguage language(c.arabic);
        TSponserslist form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Db()->Active(); }));
        const QString pdf = QDir(folder).filePath(
            QStringLiteral("sponsor-list-%1-%2.pdf")
                .arg(c.arabic ? "ar" : "en", GetParam() == DbEngine::Sqlite ? "sqlite" : "postgres"));
        QFile::remove(pdf);
        int pages = 0;
        SetMasterReportOutput([&](TReport &report) {
            pages = report.PageCount();
            EXPECT_EQ(QFileInfo(report.FileName()).fileName(), QLatin1String(c.file));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(form, "btnPrint");
        SetMasterReportOutput(nullptr);
        EXPECT_EQ(pages, 1);
        const QString text = PdfText(pdf);
        for (const QString &shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in\n" << text.toStdString();
        EXPECT_TRUE(TakeMessages().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MasterSponsorsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
