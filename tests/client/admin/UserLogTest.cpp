// The user log viewer: its rules as tables (the search condition by the bounds set, the dates by
// reading order, the report file by language, the order of a range), and its two windows
// offscreen against a recording fake server: the list of today at opening, bounds set through
// the calendar or left out by Backspace, Clear Log with its rights, the server's answers and the
// search after it, the range dialog's refusal of a reversed range, and printing through the
// report loader. With VH_SCREENSHOT_DIR set, both windows are saved there in each language.

#include "client/DM.h"
#include "client/Common_Types_Client.h"
#include "client/Form_Calendar.h"
#include "client/admin/Ask_For_Range.h"
#include "client/admin/User_Log.h"
#include "client/admin/User_Log_Rules.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DialogScript.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------

TEST(UserLogRules, ConditionTakesOnlyTheBoundsThatAreSet)
{
    const struct
    {
        const char *name;
        int user, start, end;
        QString condition;
    } cases[] = {
        {"both bounds", 7, 20261201, 20261215,
         "([secLog].[User_id] =7)and ([secLog].[Log_Date] >=20261201)and ([secLog].[Log_Date] <=20261215)"},
        {"From emptied by Backspace", 7, 0, 20261215, "([secLog].[User_id] =7)and ([secLog].[Log_Date] <=20261215)"},
        {"To emptied by Backspace", 7, 20261201, 0, "([secLog].[User_id] =7)and ([secLog].[Log_Date] >=20261201)"},
        {"no bound: the whole log", 12, 0, 0, "([secLog].[User_id] =12)"},
        {"one day", 3, 20260101, 20260101,
         "([secLog].[User_id] =3)and ([secLog].[Log_Date] >=20260101)and ([secLog].[Log_Date] <=20260101)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserLogCondition(c.user, c.start, c.end), c.condition);
        EXPECT_EQ(UserLogSql(c.user, c.start, c.end),
                  "Select [secLog].[Log_date] , [secLog].[Log_time] , [secLog].[User_id] ,  [secLog].[OP_Remarks] , "
                  "[secLog].[Sec_ID]  ,[secUsers].[User_name]  From [secLog] inner join secUsers on  ( "
                  "SecLog.User_Id=secUsers.User_ID) Where "
                      + c.condition + " Order by [secLog].[Log_date] , [secLog].[Log_time]");
    }
}

TEST(UserLogRules, ReportByLanguage)
{
    EXPECT_EQ(UserLogReportFile(true), QStringLiteral("UserLog.fr3"));
    EXPECT_EQ(UserLogReportFile(false), QStringLiteral("eUserLog.fr3"));
}

TEST(UserLogRules, RangeStartMayNotFollowItsEnd)
{
    const struct
    {
        const char *name;
        int start, end;
        bool ordered;
    } cases[] = {
        {"one day", 20261205, 20261205, true},
        {"start before end", 20261130, 20261205, true},
        {"start the day after the end", 20261206, 20261205, false},
        {"start in the next year", 20270101, 20261231, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDateRangeOrdered(c.start, c.end), c.ordered);
    }
}

// ---------------------------------------------------------------------------------------------
// Windows against a fake server
// ---------------------------------------------------------------------------------------------

int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

TFieldDefs LogFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Log_date"), ftInteger);
    fields.Add(QStringLiteral("Log_time"), ftInteger);
    fields.Add(QStringLiteral("User_id"), ftInteger);
    fields.Add(QStringLiteral("OP_Remarks"), ftString, 100);
    fields.Add(QStringLiteral("Sec_ID"), ftSmallint);
    fields.Add(QStringLiteral("User_name"), ftString, 50);
    return fields;
}

// A connected fake server whose "User_Log" provider holds two rows of user 5, a logged-in user
// with CanViewUserLog and no screen rights listed (every screen allowed), the reports folder of
// a fresh program folder holding the repository's layouts, and every message box answered with
// its text kept.
class UserLogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DM().ConnectToServer());
        calls().Answer = [](const QString &method, const QJsonArray &) { return answer(method); };
        server.Link().Fake.SetTable(
            QStringLiteral("User_Log"), LogFields(),
            {{20261201, 9351204, 5, QStringLiteral("Log in  success of User Name :sara"), 1, QStringLiteral("sara")},
             {20261203, 17050000, 5, QStringLiteral("Log in  success of User Name :sara"), 1, QStringLiteral("sara")}});
        calls().Calls.clear();
        UserInfo() = TzSecUserInfo();
        UserInfo().secUser.CanViewUserLog = true;
        ScreenRights().clear();
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"UserLog.fr3", "eUserLog.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }
    void TearDown() override
    {
        UserInfo() = TzSecUserInfo();
        ScreenRights().clear();
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    // The fake's answer: the provider takes every SQL text, other calls return nothing.
    static QJsonArray answer(const QString &method)
    {
        if (method == QLatin1String("TMethodAdmin.SetProviderSQLEncr"))
            return {true};
        return {QJsonValue()};
    }

    // The SQL texts the provider was pointed at, in order.
    QStringList searches()
    {
        QStringList sql;
        for (const auto &call : calls().Calls) {
            if (call.Method == QLatin1String("TMethodAdmin.SetProviderSQLEncr"))
                sql << DecodeFreeText(call.Params.at(1).toString());
        }
        return sql;
    }

    // Answers every message box from now on, keeping its text (tests that script a dialog
    // let the script answer them instead).
    void answerMessages()
    {
        m_answer = std::make_unique<vhtest::ModalAnswer<TPellix11FormMsg>>([this](TPellix11FormMsg *box) {
            m_messages << box->InfoLabel()->text();
            box->OkButton()->click();
        });
    }
    QStringList messages()
    {
        QCoreApplication::processEvents();
        return m_messages;
    }

    const vhtest::TraceLogScope m_programFolder;
    vhtest::FakeServerScope server;
    QStringList m_messages;
    std::unique_ptr<vhtest::ModalAnswer<TPellix11FormMsg>> m_answer;
};

TEST_F(UserLogWindow, OpensOnTodayAndShowsTheRowsInTheReadingOrder)
{
    answerMessages();
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        calls().Calls.clear();
        TUserLog window(5);
        ASSERT_TRUE(vhtest::ShowActive(window));
        EXPECT_EQ(searches(), QStringList{UserLogSql(5, Today(), Today())});
        EXPECT_EQ(window.FromEdit()->text(), DateIntToShownText(Today()));
        EXPECT_EQ(window.ToEdit()->text(), DateIntToShownText(Today()));
        EXPECT_EQ(window.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(window.ClearButton()->text(),
                  arabic ? QStringLiteral("حذف سجل مستخدم") : QStringLiteral("Clear Log"));
        ASSERT_EQ(window.DataSet()->RecordCount(), 2);
        EXPECT_EQ(window.DataSet()->FieldByName(QStringLiteral("Log_date"))->DisplayText(),
                  QStringLiteral("01/12/2026"));
        EXPECT_EQ(window.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("01/12/2026"));
        EXPECT_EQ(window.UserNameText()->Caption(), QStringLiteral("sara"));
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(window.grab().save(QDir(shots).filePath(arabic ? "user-log-ar.png" : "user-log-en.png")));
        }
    }
    EXPECT_EQ(messages(), QStringList());
}

// A bound picked through the calendar is searched with; Backspace in an edit empties it and
// leaves that bound out of the next search.
TEST_F(UserLogWindow, PickedAndEmptiedBoundsReachTheSearch)
{
    TUserLog window(5);
    ASSERT_TRUE(vhtest::ShowActive(window));
    vhtest::DialogScript<TTFormCalendar> calendar([](TTFormCalendar *dialog) {
        dialog->SetCurrentDate(20261120);
        dialog->Ok();
    });
    window.FromEdit()->Button()->click();
    EXPECT_EQ(calendar.dialogs, 1);
    EXPECT_EQ(window.StartDate(), 20261120);
    EXPECT_EQ(window.FromEdit()->text(), QStringLiteral("20/11/2026"));

    calls().Calls.clear();
    window.SearchButton()->click();
    QTest::keyClick(window.ToEdit(), Qt::Key_Backspace);
    EXPECT_EQ(window.ToEdit()->text(), QString());
    window.SearchButton()->click();
    QTest::keyClick(window.FromEdit(), Qt::Key_Backspace);
    window.SearchButton()->click();
    EXPECT_EQ(searches(),
              (QStringList{UserLogSql(5, 20261120, Today()), UserLogSql(5, 20261120, 0), UserLogSql(5, 0, 0)}));
}

// Clear Log: the rights refused before the range is asked, the range and user the server gets,
// each answer of the server shown as it sends it, and a new search after a clear that worked.
TEST_F(UserLogWindow, ClearLogChecksRightsAndShowsTheServersAnswer)
{
    const QString refused = QStringLiteral("You do not have permission to do this task");
    const struct
    {
        const char *name;
        bool deleteRight, viewFlag;
        QString answer; // "true", "false", or a refusal the server raises
        QStringList messages;
        bool cleared, searchedAgain;
    } cases[] = {
        {"no Delete right on the screen", false, true, "true", {refused}, false, false},
        {"no CanViewUserLog", true, false, "true", {refused}, false, false},
        {"cleared", true, true, "true", {}, true, true},
        {"server answers False with its reason", true, true, "false", {"disk full"}, true, false},
        {"server refuses", true, true, "Not allowed to clear the log", {"Not allowed to clear the log"}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRights() = {{QStringLiteral("User_Log"), {}, {}, true, true, true, c.deleteRight}};
        UserInfo().secUser.CanViewUserLog = c.viewFlag;
        calls().Answer = [&c](const QString &method, const QJsonArray &) -> QJsonArray {
            if (method == QLatin1String("TUserSecurity.CLearUserLog")) {
                if (c.answer != QLatin1String("true") && c.answer != QLatin1String("false"))
                    throw Exception(c.answer);
                return {c.answer == QLatin1String("true")};
            }
            if (method == QLatin1String("TUserSecurity.ErrorMessage"))
                return {QStringLiteral("disk full")};
            return answer(method);
        };
        TUserLog window(5);
        ASSERT_TRUE(vhtest::ShowActive(window));
        calls().Calls.clear();
        vhtest::DialogScript<TAskForRangeF> range([](TAskForRangeF *dialog) {
            dialog->SetStartDate(20261101);
            dialog->SetEndDate(20261130);
            dialog->OkButton()->click();
        });
        window.ClearButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(range.dialogs, c.cleared ? 1 : 0);
        QJsonArray clearParams;
        for (const auto &call : calls().Calls) {
            if (call.Method == QLatin1String("TUserSecurity.CLearUserLog"))
                clearParams = call.Params;
        }
        EXPECT_EQ(clearParams, c.cleared ? QJsonArray({5, 20261101, 20261130}) : QJsonArray());
        EXPECT_EQ(range.messages, c.messages);
        EXPECT_EQ(searches(), c.searchedAgain ? QStringList{UserLogSql(5, Today(), Today())} : QStringList());
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(UserLogWindow, CancelledRangeClearsNothing)
{
    TUserLog window(5);
    ASSERT_TRUE(vhtest::ShowActive(window));
    vhtest::DialogScript<TAskForRangeF> range([](TAskForRangeF *dialog) { dialog->CancelButton()->click(); });
    calls().Calls.clear();
    window.ClearButton()->click();
    EXPECT_EQ(range.dialogs, 1);
    EXPECT_FALSE(calls().Methods().contains(QStringLiteral("TUserSecurity.CLearUserLog")));
}

// The range dialog opens on today in both edits, refuses a start after the end in the user's
// language and stays open with both dates; a range in order closes it.
TEST_F(UserLogWindow, RangeDialogRefusesAStartAfterTheEnd)
{
    answerMessages();
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        m_messages.clear();
        TAskForRangeF dialog;
        ASSERT_TRUE(vhtest::ShowActive(dialog));
        EXPECT_EQ(dialog.StartDate(), Today());
        EXPECT_EQ(dialog.ToEdit()->text(), DateIntToShownText(Today()));
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath(arabic ? "date-range-ar.png" : "date-range-en.png")));
        }
        dialog.SetStartDate(20261210);
        dialog.SetEndDate(20261201);
        dialog.OkButton()->click();
        EXPECT_EQ(messages(),
                  QStringList{arabic ? QStringLiteral("تاريخ البداية بعد تاريخ النهاية.")
                                     : QStringLiteral("The start date is after the end date.")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.StartDate(), 20261210);
        EXPECT_EQ(dialog.EndDate(), 20261201);
        dialog.SetEndDate(20261231);
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// The log opens only for a user with the screen's "Open" right and CanViewUserLog; a refusal
// says so and asks the server nothing.
TEST_F(UserLogWindow, ShowUserLogNeedsTheOpenRightAndTheFlag)
{
    const struct
    {
        const char *name;
        bool open, viewFlag;
    } cases[] = {
        {"no Open right", false, true},
        {"no CanViewUserLog", true, false},
    };
    answerMessages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRights() = {{QStringLiteral("User_Log"), {}, {}, c.open, true, true, true}};
        UserInfo().secUser.CanViewUserLog = c.viewFlag;
        m_messages.clear();
        calls().Calls.clear();
        ShowUserLog(5);
        EXPECT_EQ(messages(), QStringList{QStringLiteral("You do not have permission to do this task")});
        EXPECT_EQ(calls().Calls.size(), 0);
    }
}

// Print loads the file of the language straight from the reports folder (the English design
// never falls back to the Arabic one) and prints the listed rows with the user and the period;
// a missing file is shown.
TEST_F(UserLogWindow, PrintLoadsTheDesignOfTheLanguage)
{
    answerMessages();
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        TUserLog window(5);
        QString file, user, from;
        int pages = 0;
        window.SetReportOutput([&](TReport &report) {
            file = QFileInfo(report.FileName()).fileName();
            user = report.Variable(QStringLiteral("UserName")).toString();
            from = report.Variable(QStringLiteral("DateFrom")).toString();
            pages = report.PageCount();
            const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
            // Rendered in the look of the installed program.
            vhtest::InstalledLookScope look;
            if (!shots.isEmpty()) {
                EXPECT_TRUE(report.ExportToPdf(QDir(shots).filePath(arabic ? "user-log-ar.pdf" : "user-log-en.pdf")));
            }
        });
        window.PrintButton()->click();
        EXPECT_EQ(file, UserLogReportFile(arabic));
        EXPECT_EQ(user, QStringLiteral("sara"));
        EXPECT_EQ(from, DateIntToShownText(Today()));
        EXPECT_EQ(pages, 1);
    }
    QFile::remove(AppPaths().ReportsPath + QStringLiteral("eUserLog.fr3"));
    TUserLog window(5);
    bool printed = false;
    window.SetReportOutput([&](TReport &) { printed = true; });
    window.PrintButton()->click();
    EXPECT_FALSE(printed);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Can't load report file.")))
        << m_messages.first().toStdString();
}

// A period without events still prints whose log it is: the name comes from the users table.
TEST_F(UserLogWindow, EmptyLogPrintsTheUsersNameFromTheServer)
{
    server.Link().Fake.SetTable(QStringLiteral("User_Log"), LogFields());
    calls().Answer = [](const QString &method, const QJsonArray &params) -> QJsonArray {
        if (method == QLatin1String("TMethodAdmin.DLookup"))
            return {DecodeFreeText(params.at(2).toString()) == QLatin1String("User_ID=5") ? "sara" : "someone else"};
        return answer(method);
    };
    TUserLog window(5);
    QString user;
    int pages = 0;
    window.SetReportOutput([&](TReport &report) {
        user = report.Variable(QStringLiteral("UserName")).toString();
        pages = report.PageCount();
    });
    window.PrintButton()->click();
    EXPECT_EQ(user, QStringLiteral("sara"));
    EXPECT_EQ(pages, 1);
}

} // namespace
