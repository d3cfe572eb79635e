// The server-call wrappers: the SQL templates, the encodings each scalar call sends, the
// quoting helper, and provider data sets opened and applied through a fake server link.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

// Each case runs ProviderSql on a text that already holds something, since the function changes
// its last argument in place. That start text separates two results that would otherwise look
// alike: a known key with an empty template turns "before" into an empty text, while an unknown
// key leaves "before" as it was.
TEST(ProviderSqlTemplates, KeyClauseAndUnknownKey)
{
    struct Case
    {
        const char *name;
        QString key, clause, start, sql;
    };
    // The expected Owners text is built from the template itself, so the case checks the key match
    // and the replacement without repeating the SQL. It relies on Owners standing at index 8,
    // which is checked below.
    const QString owners = ProviderTemplates().at(8).second;
    const Case cases[] = {
        {"key in another letter case", QStringLiteral("owners"), QStringLiteral("Where 1=1"), QString(),
         QString(owners).replace(QStringLiteral(":P1"), QStringLiteral("Where 1=1"))},
        {"clause put in untrimmed", QStringLiteral("SecUser"), QStringLiteral(" where [Parent_id]>0"), QString(),
         QStringLiteral("Select * From secUsers\r\n\r\n where [Parent_id]>0")},
        {"template without a mark", QStringLiteral("Sponsers"), QStringLiteral("where 1=0"), QString(),
         QStringLiteral("Select * from Sponsers")},
        {"blank clause keeps the mark", QStringLiteral("Vouchers"), QStringLiteral("  "), QString(),
         QStringLiteral("select \r\n* \r\nfrom \r\nVouchers\r\n\r\n:P1")},
        {"every mark replaced", QStringLiteral("ParamDS"), QStringLiteral("5"), QString(),
         QStringLiteral("Select * From ValueListsD where List_id  = 5")},
        {"empty template", QStringLiteral("GeneralSearch"), QStringLiteral("x"), QStringLiteral("before"), QString()},
        {"unknown key leaves the text", QStringLiteral("Nothing"), QStringLiteral("x"), QStringLiteral("before"),
         QStringLiteral("before")},
    };
    // Pins the size of the list and the place of Owners. An entry added, removed or moved ahead of
    // index 8 shows up here, and the index used above has to follow it.
    EXPECT_EQ(ProviderTemplates().size(), 21);
    EXPECT_EQ(ProviderTemplates().at(8).first, QStringLiteral("Owners"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString sql = c.start;
        ProviderSql(c.key, c.clause, sql);
        EXPECT_EQ(sql, c.sql);
    }
}

// The result carries its own outer quotes, so callers add none around it.
TEST(SqlQuotedText, QuotesDoubled)
{
    // A null text becomes an empty SQL literal of two quotes, not an empty string that would leave
    // a gap in the statement.
    EXPECT_EQ(SqlQuoted(QString()), QStringLiteral("''"));
    EXPECT_EQ(SqlQuoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // The four quotes inside become eight and the outer pair makes ten, so the text stays one
    // literal and its "or" is never read as SQL.
    EXPECT_EQ(SqlQuoted(QStringLiteral("x' or '1'='1")), QStringLiteral("'x'' or ''1''=''1'"));
}

// Each test gets a fake link in place of the server. What the client sends is read from the link's
// recorder, what the server says is set through the recorder's Answer, and what the user would see
// is collected in shown.
class ServerCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed. Otherwise a later error would write into a dead object.
        SetErrorDisplayHook([this](const QString &text) { shown << text; });
        ASSERT_TRUE(DM().ConnectToServer());
        // Forgets whatever was recorded while connecting, so that the tests count only the calls
        // they make themselves.
        server.Link().Recorder.Calls.clear();
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    // Reads today's log as a whole. A file that can't be opened gives an empty text, so a search
    // for a logged line then fails instead of passing unnoticed.
    QString dailyLog() const
    {
        QFile file(DailyLogFileName(QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    vhtest::TraceLogScope folder;
    FakeServerScope server;
    QStringList shown;
};

// Names go as letter pairs, free texts URL-encoded first; the next-key criteria as letter pairs
// only.
TEST_F(ServerCalls, ScalarCallsEncodeTheirArguments)
{
    // The criteria hold quotes, spaces and an equals sign, and go out by both encodings below: as
    // free text for the lookup, the count, the statement and the deletion, as letter pairs for the
    // next key.
    const QString criteria = QStringLiteral("Name='O''Brien' and x=1");
    struct Case
    {
        const char *name;
        // The wrappers differ in their arguments and results, so each case wraps its call in a
        // lambda. The lambdas refer to criteria and result, which must outlive the table.
        std::function<void()> call;
        // None of these answers is a failure value. A count answering 0 or a lookup answering "0"
        // would ask for the error text as well, and the check for a single call would fail.
        QJsonValue answer;
        const char *method;
        QJsonArray params;
    };
    QVariant result;
    const Case cases[] = {
        {"lookup",
         [&] { ServerDLookup(QStringLiteral("Owners"), QStringLiteral("Name_a"), criteria, result); },
         "x",
         "TMethodAdmin.DLookup",
         {LetterPairEncode(QStringLiteral("Owners")), LetterPairEncode(QStringLiteral("Name_a")),
          EncodeFreeText(criteria)}},
        {"next key",
         [&] { ServerNextId(QStringLiteral("Owners"), QStringLiteral("Owner_Id"), criteria, result); },
         7,
         "TMethodAdmin.Get_Next_ID",
         {LetterPairEncode(QStringLiteral("Owners")), LetterPairEncode(QStringLiteral("Owner_Id")),
          LetterPairEncode(criteria)}},
        {"count",
         [&] { ServerDCount(QStringLiteral("Owners"), criteria); },
         2,
         "TMethodAdmin.DCount",
         {LetterPairEncode(QStringLiteral("Owners")), EncodeFreeText(criteria)}},
        {"statement", [&] { ServerExecSilent(criteria); }, true, "TMethodAdmin.Exec", {EncodeFreeText(criteria)}},
        {"record deletion",
         [&] { ServerDeleteRecord(QStringLiteral("Owners"), criteria); },
         true,
         "TMethodAdmin.DeleteRecord",
         {LetterPairEncode(QStringLiteral("Owners")), EncodeFreeText(criteria)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so it is emptied before each one. Without this the
        // second case would already see two calls.
        calls().Calls.clear();
        // The answer is a one-element array whatever the method. It refers to the current case, so
        // it has to be set anew on each turn.
        calls().Answer = [&c](const QString &, const QJsonArray &) { return QJsonArray{c.answer}; };
        c.call();
        // Stops the test when the count is wrong, because the next lines read element 0.
        ASSERT_EQ(calls().Calls.size(), 1);
        EXPECT_EQ(calls().Calls[0].Method, QString::fromLatin1(c.method));
        EXPECT_EQ(calls().Calls[0].Params, c.params);
    }
    // The lookup and the next key write to the same variable in table order: first "x", then 7.
    // The later cases don't touch it, so 7 must remain.
    EXPECT_EQ(result, QVariant(7));
}

// ServerExec shows the server's last error only when there is one; the silent form never asks.
TEST_F(ServerCalls, StatementFailureShowsTheServerError)
{
    struct Case
    {
        const char *name;
        bool silent, answer;
        // What the fake answers when asked for the last error, not what the user is expected to
        // see; that is in shown. The two differ for the blank reason and for the silent form.
        QString error;
        QStringList methods, shown;
    };
    const QString exec = QStringLiteral("TMethodAdmin.Exec");
    const QString error = QStringLiteral("TMethodAdmin.ErrorMessage");
    const Case cases[] = {
        {"done", false, true, QString(), {exec}, {}},
        {"refused with a reason",
         false,
         false,
         QStringLiteral("no table"),
         {exec, error},
         {QStringLiteral("no table")}},
        {"refused without a reason", false, false, QStringLiteral("  "), {exec, error}, {}},
        {"silent", true, false, QStringLiteral("no table"), {exec}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls().Calls.clear();
        shown.clear();
        // Answers by method name: the statement gets the case's True or False, and any other call
        // gets the error text. For "refused with a reason" that means False first, then "no
        // table".
        calls().Answer = [&c](const QString &method, const QJsonArray &) {
            return method.endsWith(QLatin1String("Exec")) ? QJsonArray{c.answer} : QJsonArray{c.error};
        };
        const QString sql = QStringLiteral("delete from X");
        // Both forms hand back the server's own True or False, whether or not a reason was shown.
        EXPECT_EQ(c.silent ? ServerExecSilent(sql) : ServerExec(sql), c.answer);
        // Compares the whole list in order: the error is asked for after the statement and only
        // once. A reason of two spaces is still asked for, but then counts as none and nothing is
        // shown.
        EXPECT_EQ(calls().Methods(), c.methods);
        EXPECT_EQ(shown, c.shown);
    }
}

// A lookup or a count that answers its failure value ("0", 0) asks for the session's error text:
// with one, the text is shown in the user's language (a fixed text in Arabic for an Arabic user)
// and the call aborts, so the caller never takes the value; without one the value is the answer.
// Any other value is the answer without a second call.
TEST_F(ServerCalls, LookupsAndCountsShowTheServersErrorAndGiveNoValue)
{
    // This text must reach the user as it came, while the next one comes out as a fixed Arabic
    // text in the last case.
    const QString place = QStringLiteral("All of the server's database connections for sessions (2) are in use; the "
                                         "call waited 1 second and none came free. Try again later.");
    const QString inUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
    struct Case
    {
        const char *name;
        bool count; // DCount, else DLookup
        // The type matters: a lookup fails with the text "0", a count with the number 0.
        QJsonValue answer;
        QString error;
        bool arabic;
        QString result; // the value given; empty when the call aborted
        QStringList shown;
    };
    const Case cases[] = {
        {"a lookup refused a place", false, "0", place, false, {}, {place}},
        {"a lookup with no row", false, "0", QStringLiteral(" "), false, QStringLiteral("0"), {}},
        {"a lookup's value", false, "North", QString(), false, QStringLiteral("North"), {}},
        {"a count refused a place", true, 0, place, false, {}, {place}},
        {"a count of no rows", true, 0, QString(), false, QStringLiteral("0"), {}},
        {"a count", true, 3, QString(), false, QStringLiteral("3"), {}},
        {"a fixed text for an Arabic user",
         true,
         0,
         inUse,
         true,
         {},
         {QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.arabic);
        calls().Calls.clear();
        shown.clear();
        // The error text is given only to the call that asks for it; the lookup or count itself
        // gets the case's value.
        calls().Answer = [&c](const QString &method, const QJsonArray &) {
            return method.endsWith(QLatin1String("ErrorMessage")) ? QJsonArray{c.error} : QJsonArray{c.answer};
        };
        // Stays empty when the call aborts, because the assignment in the try block is then never
        // reached. This is how the test sees that no value got out.
        QString result;
        bool aborted = false;
        try {
            if (c.count) {
                // The count is turned into text so that both kinds of call compare with one
                // expected field: 0 becomes "0", which is not empty and so differs from an abort.
                result = QString::number(ServerDCount(QStringLiteral("Lists"), QStringLiteral("1 = 1")));
            } else {
                QVariant found;
                ServerDLookup(QStringLiteral("Lists"), QStringLiteral("Name_e"), QStringLiteral("1 = 1"), found);
                result = found.toString();
            }
        } catch (const EAbort &) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.result.isEmpty());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(shown, c.shown);
        // QJsonValue compares type as well as value, so both forms are listed. "North" and 3 match
        // neither, and for them no error text may be asked for.
        const bool failureValue = c.answer == QJsonValue(0) || c.answer == QJsonValue("0");
        EXPECT_EQ(calls().Methods().contains(QStringLiteral("TMethodAdmin.ErrorMessage")), failureValue);
    }
}

// A data set is made when there is none, pointed at the provider's new SQL and opened; an open
// one is closed and reopened on the new SQL; a failure leaves it closed and says why.
TEST_F(ServerCalls, OpenClientDataSetMakesPointsAndOpens)
{
    rpctest::FillOwners(server.Link().Fake);
    // True tells the client that the provider now points at the SQL it sent, so the data set may
    // be opened.
    calls().Answer = [](const QString &, const QJsonArray &) { return QJsonArray{true}; };
    // Starts empty, so the first call has to make the data set; the later ones get it back and
    // must reuse it.
    std::unique_ptr<TClientDataSet> dataSet;
    OpenClientDataSet(dataSet, QStringLiteral("Owners"), QStringLiteral("Select * From Owners"));
    ASSERT_TRUE(dataSet);
    EXPECT_TRUE(dataSet->Active());
    EXPECT_TRUE(dataSet->CanModify());
    EXPECT_EQ(dataSet->RecordCount(), 2);
    ASSERT_EQ(calls().Calls.size(), 1);
    EXPECT_EQ(calls().Calls[0].Method, QStringLiteral("TMethodAdmin.SetProviderSQLEncr"));
    // The provider name goes as letter pairs and the SQL as encoded free text. The third argument
    // is an empty string and has to be sent too, since the whole array is compared.
    EXPECT_EQ(calls().Calls[0].Params,
              (QJsonArray{LetterPairEncode(QStringLiteral("Owners")),
                          EncodeFreeText(QStringLiteral("Select * From Owners")), QString()}));

    // Keeps the address to prove that the second call reopens the same object. Making a new one
    // would break every pointer held to the old.
    TClientDataSet *same = dataSet.get();
    OpenClientDataSet(dataSet, QStringLiteral("Owners"), QStringLiteral("Select * From Owners where 1=0"));
    EXPECT_EQ(dataSet.get(), same);
    EXPECT_TRUE(dataSet->Active());
    // One read for each open: the data set was read again on the new SQL rather than left with its
    // old rows.
    EXPECT_EQ(server.Link().Fake.GetRecordsCalls, 2);
    EXPECT_TRUE(shown.isEmpty());

    // The return type is written out because a body that only throws would otherwise be taken as
    // returning void, which doesn't fit Answer.
    calls().Answer = [](const QString &, const QJsonArray &) -> QJsonArray {
        throw Exception(QStringLiteral("bad SQL"));
    };
    // The data set is still open from the step before, so this shows that a failure closes it. The
    // exception ends inside the call and reaches the user as an "Error: " text.
    OpenClientDataSet(dataSet, QStringLiteral("Owners"), QStringLiteral("Select"));
    EXPECT_FALSE(dataSet->Active());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error: bad SQL")});

    // A provider the server refused to point at the SQL (False, the reason kept) is not read.
    shown.clear();
    calls().Answer = [](const QString &method, const QJsonArray &) {
        return method.endsWith(QLatin1String("ErrorMessage")) ? QJsonArray{QStringLiteral("no such provider")}
                                                              : QJsonArray{false};
    };
    // Remembers the number of reads so far, so that the check below proves that no further read
    // was made after the refusal.
    const int reads = server.Link().Fake.GetRecordsCalls;
    OpenClientDataSet(dataSet, QStringLiteral("Owners"), QStringLiteral("Select * From Owners"));
    EXPECT_FALSE(dataSet->Active());
    EXPECT_EQ(server.Link().Fake.GetRecordsCalls, reads);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error: no such provider")});
}

// A refused apply is a failure: False, the reason logged (and shown when asked), nothing written
// and the change log kept for the user; a taken apply refreshes the provider.
TEST_F(ServerCalls, ApplyProviderUpdatesReportsRefusalsAndKeepsTheChanges)
{
    rpctest::FillOwners(server.Link().Fake);
    // The fake turns down a row of Owners whose Name is "Refused", with this text as its reason.
    // Other names pass, which the last part of the test uses.
    server.Link().Fake.RefuseRow(QStringLiteral("Owners"), QStringLiteral("Name"), QStringLiteral("Refused"),
                                 QStringLiteral("name not allowed"));
    calls().Answer = [](const QString &, const QJsonArray &) { return QJsonArray{true}; };
    std::unique_ptr<TClientDataSet> dataSet;
    OpenClientDataSet(dataSet, QStringLiteral("Owners"), QStringLiteral("Select * From Owners"));
    ASSERT_TRUE(dataSet && dataSet->Active());

    struct Case
    {
        const char *name;
        bool showError;
    };
    // The second turn starts with the first turn's refused change still in the log. It edits the
    // same row again, so the count of changes stays 1.
    for (const Case &c : {Case{"shown", true}, Case{"logged only", false}}) {
        SCOPED_TRACE(c.name);
        shown.clear();
        // Goes back to the first row, the one whose stored name is checked below at index 0.
        dataSet->First();
        dataSet->Edit();
        dataSet->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Refused"));
        // Post only puts the edit in the data set's own change log; nothing goes to the server
        // before the apply.
        dataSet->Post();
        EXPECT_FALSE(ApplyProviderUpdates(*dataSet, QStringLiteral("Owners"), c.showError));
        EXPECT_EQ(dataSet->ChangeCount(), 1);
        // Column 1 of the fake's first row is the name as the server holds it. It must still be
        // the old one while the data set holds "Refused".
        EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("Owners")).at(0).at(1).toString(), QStringLiteral("علي"));
        EXPECT_EQ(shown, c.showError ? QStringList{QStringLiteral("Error: name not allowed")} : QStringList{});
        EXPECT_TRUE(dailyLog().contains(QStringLiteral("Error: name not allowed")));
    }

    // Drops the earlier calls, so that the list below holds only what the successful apply sends.
    calls().Calls.clear();
    // The cursor is still on the refused row, so the new name replaces the pending one and a
    // single change is sent. This is how a user gets past a refusal.
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Accepted"));
    dataSet->Post();
    EXPECT_TRUE(ApplyProviderUpdates(*dataSet, QStringLiteral("Owners"), true));
    EXPECT_EQ(dataSet->ChangeCount(), 0);
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("Owners")).at(0).at(1).toString(), QStringLiteral("Accepted"));
    // The rows themselves don't pass through the recorder, so the refresh is the one call seen.
    EXPECT_EQ(calls().Methods(), QStringList{QStringLiteral("TMethodAdmin.RefreshProvider")});
    EXPECT_EQ(calls().Calls[0].Params, QJsonArray{LetterPairEncode(QStringLiteral("Owners"))});
}

// The engine answer sets the values conditions are built with and is written back.
TEST_F(ServerCalls, InitDatabaseTypeTakesTheServersEngine)
{
    // The values are globals and stay set between turns. Going from one engine to the other shows
    // that the second answer replaces the first.
    for (const bool access : {true, false}) {
        SCOPED_TRACE(access ? "file engine" : "server engine");
        // The first element says whether the call worked, the second whether the engine is the
        // file one.
        calls().Answer = [access](const QString &, const QJsonArray &) { return QJsonArray{true, access}; };
        ASSERT_TRUE(InitDatabaseType());
        EXPECT_EQ(IsAccess, access);
        EXPECT_EQ(DBType, access ? 1 : 2);
        EXPECT_EQ(SqlTrue, 1);
        EXPECT_EQ(SqlFalse, 0);
        // The settings file holds the same number as the global, as text: "1" for the file engine,
        // "2" for the server engine.
        EXPECT_EQ(ReadIni(QStringLiteral("AppDBType"), QStringLiteral("DBType")).toString(), QString::number(DBType));
    }
    // With False as its first element the answer is a failure, whatever the engine flag says.
    calls().Answer = [](const QString &, const QJsonArray &) { return QJsonArray{false, false}; };
    EXPECT_FALSE(InitDatabaseType());
}

} // namespace
