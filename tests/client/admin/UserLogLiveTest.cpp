// The user log against the real server on both engines: the server's own log lines of logins
// are listed for the day, a period lists only its days, Clear Log for a range removes exactly
// that user's rows of the range, a user without CanViewUserLog is refused (by the client, and
// by the server when the client would let them), and the log report is rendered to PDF in both
// languages. With VH_SCREENSHOT_DIR set, the PDFs and their first pages as PNG are saved there.

#include "client/admin/Ask_For_Range.h"
#include "client/Common_Types_Client.h"
#include "client/admin/User_Log.h"
#include "client/admin/User_Log_Rules.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/DialogScript.h"
#include "support/LiveServerFixture.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_dbControls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

const QString kLoginOf = QStringLiteral("Log in  success of User Name :");

// Three past days, apart from today's logins.
constexpr int kDay1 = 20200301, kDay2 = 20200310, kDay3 = 20200320;

int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

// The listed rows as "date|remark".
QStringList Listed(TUserLog &window)
{
    QStringList rows;
    TClientDataSet &data = *window.DataSet();
    if (!data.Active())
        return {QStringLiteral("<closed>")};
    for (data.First(); !data.Eof(); data.Next())
        rows << data.FieldByName(QStringLiteral("Log_date"))->AsString() + QLatin1Char('|')
                + data.FieldByName(QStringLiteral("OP_Remarks"))->AsString();
    return rows;
}

class UserLogLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
        mona = server.AddUser(QStringLiteral("Mona"), QStringLiteral("mona pass"), group, 32);
        clerk = server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0);
        // Mona logs in twice: the server writes a line for each.
        for (int i = 0; i < 2; ++i) {
            server.Logout();
            ASSERT_TRUE(server.Login(QStringLiteral("Mona"), QStringLiteral("mona pass")));
        }
        server.Logout();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Older events of both users, as the server stores them.
        for (const int user : {mona, clerk}) {
            for (const int day : {kDay1, kDay2, kDay3})
                server.QueryRows(QStringLiteral("INSERT INTO secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                                                "VALUES (?, ?, ?, 1, ?)"),
                                 {day, 10000000, user, QStringLiteral("event of %1").arg(day)});
        }
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"UserLog.fr3", "eUserLog.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }

    QStringList logOf(int user)
    {
        return server.QueryRows(
            QStringLiteral("SELECT Log_date FROM secLog WHERE User_id = ? ORDER BY Log_date, Log_time"), {user});
    }

    TLiveServer server{GetParam()};
    int mona = 0;
    int clerk = 0;
};

TEST_P(UserLogLive, ListsTheDaysOfThePeriodAndClearsExactlyTheRange)
{
    TUserLog window(mona);
    ASSERT_TRUE(vhtest::ShowActive(window));
    const QString today = QString::number(Today());
    EXPECT_EQ(Listed(window),
              QStringList({today + QLatin1Char('|') + kLoginOf + QStringLiteral("Mona"),
                           today + QLatin1Char('|') + kLoginOf + QStringLiteral("Mona")}));
    EXPECT_EQ(window.UserNameText()->Caption(), QStringLiteral("Mona"));

    window.SetStartDate(kDay1 + 1);
    window.SetEndDate(kDay3 - 1);
    window.SearchButton()->click();
    EXPECT_EQ(Listed(window), QStringList{QStringLiteral("20200310|event of 20200310")});
    window.SetStartDate(kDay1);
    window.SetEndDate(kDay2);
    window.SearchButton()->click();
    EXPECT_EQ(Listed(window),
              QStringList({QStringLiteral("20200301|event of 20200301"), QStringLiteral("20200310|event of 20200310")}))
        << "both bounds belong to the period";

    vhtest::DialogScript<TAskForRangeF> range([](TAskForRangeF *dialog) {
        dialog->SetStartDate(kDay1);
        dialog->SetEndDate(kDay2);
        dialog->OkButton()->click();
    });
    window.ClearButton()->click();
    EXPECT_EQ(range.dialogs, 1);
    EXPECT_EQ(range.messages, QStringList());
    EXPECT_EQ(Listed(window), QStringList()) << "the cleared rows leave the list at once";
    EXPECT_EQ(logOf(mona), QStringList({QStringLiteral("20200320"), today, today}));
    EXPECT_EQ(logOf(clerk),
              QStringList({QStringLiteral("20200301"), QStringLiteral("20200310"), QStringLiteral("20200320")}));
}

// The clerk has no CanViewUserLog: the client opens no log for them, and when a client would
// still try to clear one, the server refuses with its own text, which is shown, and nothing goes.
TEST_P(UserLogLive, AUserWithoutTheFlagIsRefused)
{
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    EXPECT_FALSE(UserInfo().secUser.CanViewUserLog);
    {
        vhtest::DialogScript<QDialog> refusal([](QDialog *) {});
        EXPECT_FALSE(CanOpenUserLog());
        EXPECT_EQ(refusal.messages, QStringList{QStringLiteral("You do not have permission to do this task")});
    }

    UserInfo().secUser.CanViewUserLog = true;
    TUserLog window(mona);
    ASSERT_TRUE(vhtest::ShowActive(window));
    vhtest::DialogScript<TAskForRangeF> range([](TAskForRangeF *dialog) {
        dialog->SetStartDate(kDay1);
        dialog->SetEndDate(kDay3);
        dialog->OkButton()->click();
    });
    window.ClearButton()->click();
    ASSERT_EQ(range.messages.size(), 1);
    EXPECT_TRUE(
        range.messages[0].startsWith(QStringLiteral("You do not have the right to call TUserSecurity.CLearUserLog")))
        << range.messages[0].toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(logOf(mona).size(), 5);
}

// The report of the whole log in each language, from the real rows.
TEST_P(UserLogLive, ReportIsRenderedInBothLanguages)
{
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        TUserLog window(mona);
        window.SetStartDate(0);
        window.SetEndDate(0);
        window.SearchButton()->click();
        ASSERT_EQ(window.DataSet()->RecordCount(), 5);
        const QString pdf = QDir(folder).filePath(
            QStringLiteral("user-log-live-%1-%2.pdf")
                .arg(arabic ? "ar" : "en", GetParam() == DbEngine::Sqlite ? "sqlite" : "postgres"));
        QFile::remove(pdf);
        int pages = 0;
        window.SetReportOutput([&](TReport &report) {
            pages = report.PageCount();
            EXPECT_EQ(QFileInfo(report.FileName()).fileName(), UserLogReportFile(arabic));
            EXPECT_EQ(report.Variable(QStringLiteral("UserName")).toString(), QStringLiteral("Mona"));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        window.PrintButton()->click();
        EXPECT_EQ(pages, 1);
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UserLogLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
