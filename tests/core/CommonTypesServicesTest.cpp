/*
 * Checks texts chosen by language, errors shown in the user's language, the daily log, the
 * clearing of the temp folder and the ending of the program. The application paths and the error
 * display hook are shared by the whole process. Tests that touch files therefore use a fixture
 * that points the paths into a temporary folder and puts the old ones back, and the error test
 * removes its hook at the end.
 */
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A program folder of its own for each test.
class ProgramFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old paths have to be read before the next line replaces them, as TearDown puts this
        // copy back.
        m_saved = AppPaths();
        // The last part of the path becomes the start of the log file names, as in
        // VarnholdSvr20240305.log.
        SetAppPaths(AppPathsFor(m_dir.filePath("VarnholdSvr")));
    }
    void TearDown() override { SetAppPaths(m_saved); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file that cannot be opened reads as empty, so a log that was never written shows up as a
    // failed comparison in the test.
    static QByteArray readAll(const QString &fileName)
    {
        QFile f(fileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    TAppPaths m_saved;
};

TEST(LangText, ByReadingOrder)
{
    {
        vhtest::ReadingOrderScope arabic(true);
        EXPECT_EQ(LangText("نعم", "Yes"), QStringLiteral("نعم"));
    }
    vhtest::ReadingOrderScope english(false);
    EXPECT_EQ(LangText("نعم", "Yes"), QStringLiteral("Yes"));
}

// The whole text is looked up, letter case included. This matters for the two cash ledger
// messages, as the longer one starts with the full text of the shorter one. A text without a
// translation is shown as it is, and the call ends in EAbort either way.
TEST(RaiseLangError, TranslatesKnownTextsOnly)
{
    struct Case
    {
        const char *name;
        bool arabic;
        QString english;
        QString shown;
    };
    const Case cases[] = {
        {"known text in Arabic mode", true, "Select directory", "اختيار مجلد"},
        {"other letter case stays English", true, "select directory", "select directory"},
        {"unknown text", true, "Disk full", "Disk full"},
        {"English mode", false, "Select directory", "Select directory"},
        {"cash ledger", true, "This procedure can not be completed. cash ledger will be less than zero",
         "لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر"},
        {"cash ledger on a later day", true,
         "This procedure can not be completed. cash ledger will be less than zero on one of the future days",
         "لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر فى أحد الأيام التالية"},
    };
    QString shown;
    // The hook receives the text that would be shown, so the test can compare it. It refers to the
    // local variable above and must not outlive it.
    SetErrorDisplayHook([&shown](const QString &text) { shown = text; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.arabic);
        EXPECT_THROW(RaiseLangError(c.english), EAbort);
        EXPECT_EQ(shown, c.shown);
    }
    // Without this reset, a later error in the same process would write into a variable that no
    // longer exists.
    SetErrorDisplayHook(nullptr);
}

TEST_F(ProgramFolderTest, LogLineFormat)
{
    struct Case
    {
        const char *name;
        QDateTime when;
        QString line;
    };
    // The time is hour * 100 + minute without leading zeros, so 00:07 is 7 and 09:05 is 905.
    // Seconds are dropped.
    const Case cases[] = {
        {"seven past midnight", QDateTime(QDate(2024, 3, 5), QTime(0, 7)), "20240305:7:started"},
        {"five past nine", QDateTime(QDate(2024, 3, 5), QTime(9, 5)), "20240305:905:started"},
        {"late evening", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "20241231:2359:started"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DailyLogLine(c.when, "started"), c.line);
    }
    EXPECT_EQ(DailyLogFileName(QDate(2024, 3, 5)), path("VarnholdSvr20240305.log"));
}

// The file is chosen by the date of the line, not by today's date. Lines are appended in UTF-8 and
// end in a carriage return and a line feed.
TEST_F(ProgramFolderTest, LogFileOfEachDay)
{
    WriteLogLineAt(QDateTime(QDate(2024, 3, 5), QTime(9, 5)), "first");
    WriteLogLineAt(QDateTime(QDate(2024, 3, 5), QTime(9, 6)), "ثاني");
    WriteLogLineAt(QDateTime(QDate(2024, 3, 6), QTime(0, 1)), "next day");

    EXPECT_EQ(readAll(path("VarnholdSvr20240305.log")),
              QStringLiteral("20240305:905:first\r\n20240305:906:ثاني\r\n").toUtf8());
    EXPECT_EQ(readAll(path("VarnholdSvr20240306.log")), QByteArray("20240306:1:next day\r\n"));
}

// Eight threads write 200 lines each into one file, which makes 1600 lines. A lost line changes
// the count, and two lines written into each other break the check on the start and end of each
// line.
TEST_F(ProgramFolderTest, LogFromManyThreadsKeepsEveryLine)
{
    const QDateTime when(QDate(2024, 1, 1), QTime(10, 0));
    const int threads = 8;
    const int lines = 200;
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([t, when] {
            for (int i = 0; i < lines; ++i)
                WriteLogLineAt(when, QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        workers.back()->start();
    }
    for (QThread *w : workers) {
        // The thread has to be finished before it is deleted, and before the file is read; Qt
        // aborts the program when a running QThread is destroyed.
        w->wait();
        delete w;
    }
    const QList<QByteArray> written = readAll(path("VarnholdSvr20240101.log")).split('\n');
    EXPECT_EQ(written.size(), threads * lines + 1); // the last split is the empty tail
    for (const QByteArray &line : written.mid(0, written.size() - 1))
        EXPECT_TRUE(line.startsWith("20240101:1000:thread ") && line.endsWith('\r')) << line.constData();
}

// The folder does not exist, so the log file cannot be created. Logging must not stop the work
// that called it, so the failure stays inside.
TEST_F(ProgramFolderTest, LogFailureDoesNotThrow)
{
    SetAppPaths(AppPathsFor(path("missing/folder/VarnholdSvr")));
    EXPECT_NO_THROW(WriteLogLine("nowhere to go"));
}

TEST_F(ProgramFolderTest, ClearTempFolderKeepsSubfolders)
{
    // On the first call there is no Temp folder yet, and the call has to create it.
    ClearTempFolder();
    ASSERT_TRUE(QDir(path("Temp")).exists());

    QDir temp(path("Temp"));
    ASSERT_TRUE(temp.mkpath("sub"));
    // One plain file, one hidden file and one file inside a subfolder: the first two must go, the
    // third must stay together with its folder.
    for (const char *name : {"a.pdf", ".hidden", "sub/keep.txt"}) {
        QFile f(temp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ClearTempFolder();
    EXPECT_EQ(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"sub"});
    EXPECT_TRUE(QFile::exists(temp.filePath("sub/keep.txt")));
}

TEST(TerminateProgram, EndsTheProcessWithCodeZero)
{
    // Runs the call in a child process, so ending the program does not end the test run.
    EXPECT_EXIT(TerminateProgram(), ::testing::ExitedWithCode(0), "");
}

} // namespace
