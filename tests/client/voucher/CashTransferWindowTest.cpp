// The transfer dialog and lists offscreen against a fake server: a transfer the dialog refuses
// before sending (with its message and the input kept), one it sends (every value the server
// gets) and one the server refuses, the users picked with their balance, and the lists' New and
// Delete under their rights, with the cancellation's confirmation and refusal.

#include "client/voucher/Cash_Transfer.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "tests/client/voucher/DayWindowSteps.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The order here is the order of the values in ListRow, which are matched by position: a field
// added or moved in one must be added or moved in the other. Transfer_id is flagged as the key.
TFieldDefs ListFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Transfer_id"), ftInteger).ProviderFlags |= pfInKey;
    for (const char *name : {"Transfer_date", "Transfer_time", "User_id", "User_ID_From", "User_ID_To",
                             "Voucher_ID_From", "Voucher_ID_To"})
        fields.Add(QLatin1String(name), ftInteger);
    fields.Add(QStringLiteral("Amount"), ftCurrency);
    fields.Add(QStringLiteral("Remarks"), ftString, 100);
    fields.Add(QStringLiteral("Deleted"), ftBoolean);
    fields.Add(QStringLiteral("UserNameFrom"), ftString, 50);
    fields.Add(QStringLiteral("UserNameTo"), ftString, 50);
    return fields;
}

// The voucher numbers are derived from the id so that rows differ: row 1 has vouchers 41 and 18,
// row 7 has 47 and 24. The time is hours and minutes as one integer, 1015 for 10:15.
QVariantList ListRow(int id, bool deleted)
{
    return {id,
            20260111,
            1015,
            2,
            3,
            5,
            40 + id,
            17 + id,
            500,
            QString(),
            deleted,
            QStringLiteral("Huda"),
            QStringLiteral("Omar")};
}

// Fixture with a fake server, a scripted user picker and recorded message boxes. A test sets
// refusal, picks and answerYes before it acts, then reads messages and the recorded calls.
class CashTransferWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the ASSERT below: TearDown runs even when SetUp fails, and would otherwise
        // put an empty list in place of the real rights.
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        // Both lists start with a live transfer, 1, and a cancelled one, 2; the Delete test needs
        // one of each.
        for (const char *provider : {"Cash_Transfer", "Cash_Insurance_Transfer"})
            fake().SetTable(QLatin1String(provider), ListFields(), {ListRow(1, false), ListRow(2, true)});
        // Stands in for the server methods. The members refusal and fake() are read when a call
        // arrives, so a test can change them after SetUp. Balance methods are matched first and
        // never refuse.
        calls().Answer = [this](const QString &method, const QJsonArray &) -> QJsonArray {
            // Drops the class part: "TMethodAdmin.SaveCashTransfer" becomes "SaveCashTransfer".
            const QString name = method.section(u'.', 1);
            if (name.contains(QStringLiteral("AmountUser")))
                return QJsonArray{QStringLiteral("1500.5")};
            if (name.startsWith(QStringLiteral("Save")) || name.startsWith(QStringLiteral("DeleteCash"))) {
                // A refusal is thrown for saves and deletions alone, so the dialog and the lists
                // can still open and show balances while one is set.
                if (refusal)
                    throw Exception(*refusal);
                // The reply to a save is the transfer's number, then the draw voucher's, then the
                // deposit voucher's.
                if (name.startsWith(QStringLiteral("Save")))
                    return QJsonArray{7, 41, 18};
                return QJsonArray{true};
            }
            return QJsonArray{true};
        };
        // The signed-in user, expected later as the sixth parameter of a save.
        UserInfo().User_id = 2;
        SetRights(true, true);
        // Replaces the picker window. It records what it was asked for and hands out the prepared
        // picks one at a time.
        SetQueryPicker(
            [this](const QString &sql, const QString &key, const QString &display, QString &text, int &picked) {
                pickerSql = sql + u'|' + key + u'|' + display;
                // With no pick left it answers false, as when the user closes the picker without
                // choosing.
                if (picks.isEmpty())
                    return false;
                std::tie(picked, text) = picks.takeFirst();
                return true;
            });
    }
    // The picker captures this fixture, which is destroyed after the test, so it must not stay
    // installed. The rights are global and go back to what SetUp found.
    void TearDown() override
    {
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // Replaces all rights. canAdd applies to the dialog's key and canDelete to the list's key; the
    // other rights are granted, so a refusal can come only from the one a test takes away.
    void SetRights(bool canAdd, bool canDelete)
    {
        ScreenRights() = {};
        for (const TCashTransferMember *m : {&RentCashTransfer(), &InsuranceCashTransfer()}) {
            ScreenRights() << vhtest::ScreenRight(m->dialogKey, true, canAdd, true, true)
                           << vhtest::ScreenRight(m->listKey, true, true, true, canDelete);
        }
    }

    // The parameters of each call of the method, in order.
    QList<QJsonArray> CallsOf(const QString &method) const
    {
        // Takes the bare method name and adds the class prefix the recorder stores. The result is
        // a copy, so it stays valid after the recorder is cleared.
        QList<QJsonArray> found;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.") + method)
                found << call.Params;
        }
        return found;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    // Mutable because CallsOf is const but reaches the recorder through the non-const Link().
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    // Empty means the server accepts; otherwise this is the text it refuses with.
    std::optional<QString> refusal;
    // Picks still to be given, first in first out: the user's id and the name to show.
    QList<QPair<int, QString>> picks;
    QString pickerSql;
    TMessageAnswers boxes;
    // Short names for members of boxes, which must stay declared above them because the references
    // bind to it during construction.
    bool &answerYes = boxes.AnswerYes;
    QStringList &messages = boxes.Texts;
};

TEST_F(CashTransferWindow, RefusedTransfersAreNotSentAndKeepTheInput)
{
    vhtest::AppLanguage english(false);
    struct Case
    {
        const char *name;
        int from, to;
        QString amount;
        QString message;
    };
    // The last rows are text that gives no valid amount: empty, more than the four decimals Money
    // holds, or not a number. They must be refused like 0, not rounded or read in part.
    const Case cases[] = {
        {"no giver", 0, 5, "500", "InValid From user  or To user."},
        {"no receiver", 3, 0, "500", "InValid From user  or To user."},
        {"the same user", 3, 3, "500", "Cann't Transfer cash to the same user."},
        {"zero", 3, 5, "0", "Incorrect amount of money."},
        {"empty", 3, 5, "", "Incorrect amount of money."},
        {"negative", 3, 5, "-5", "Incorrect amount of money."},
        {"five decimals", 3, 5, "12.34567", "Incorrect amount of money."},
        {"no number", 3, 5, "12..5", "Incorrect amount of money."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TNewCashTransfer dialog(RentCashTransfer());
        dialog.show();
        // A 0 leaves the user unset, as in a dialog just opened, instead of passing 0 to the
        // setter.
        if (c.from)
            dialog.SetUserFrom(c.from, QStringLiteral("Huda"));
        if (c.to)
            dialog.SetUserTo(c.to, QStringLiteral("Omar"));
        // Set in one go, not typed, so text such as 12..5 reaches the check at saving whatever the
        // field accepts from the keyboard.
        Child<QLineEdit>(dialog, "xAmount")->setText(c.amount);
        // Cleared just before the click, so exactly one message has to come from Save itself.
        messages.clear();
        Click(dialog, "btnSave");
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(CallsOf(QStringLiteral("SaveCashTransfer")).isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Child<QLineEdit>(dialog, "xAmount")->text(), c.amount);
    }
}

// The server writes the row and both vouchers in one transaction and numbers them; the dialog
// sends what was typed, the remark encoded as free text, and shows the number it got.
TEST_F(CashTransferWindow, SendsTheTransferOrShowsTheServersRefusal)
{
    vhtest::AppLanguage english(false);
    for (const TCashTransferMember *member : {&RentCashTransfer(), &InsuranceCashTransfer()}) {
        SCOPED_TRACE(member->table.toStdString());
        const QString method = member->insurance ? QStringLiteral("SaveCashInsuranceTransfer")
                                                 : QStringLiteral("SaveCashTransfer");
        // The refusal runs first, then the same input in a new dialog is accepted, which also
        // leaves refusal empty for the next member.
        for (const bool refused : {true, false}) {
            // Emptied before the dialog is made, because the count of saves below must be exactly
            // 1 for this pass.
            calls().Calls.clear();
            messages.clear();
            refusal = refused ? std::optional<QString>(QStringLiteral("Refused by the server")) : std::nullopt;
            TNewCashTransfer dialog(*member);
            dialog.show();
            // Date() is 0 until the dialog has a date of its own; setting ours earlier could let
            // that one overwrite it.
            ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.Date() != 0; }));
            dialog.SetDate(20260111);
            Child<QTimeEdit>(dialog, "TransferTime")->setTime(QTime(10, 15));
            // The order matters: the giver's button is pressed first and takes Huda, 3, then the
            // receiver's takes Omar, 5.
            picks = {{3, QStringLiteral("Huda")}, {5, QStringLiteral("Omar")}};
            Child<Tx11EditButton>(dialog, "xUser_ID_From")->ButtonClick();
            Child<Tx11EditButton>(dialog, "xUser_ID_To")->ButtonClick();
            // pickerSql keeps the latest request only, so this checks the query, key field and
            // display field of the receiver's pick.
            EXPECT_EQ(pickerSql, TransferUsersSql() + QStringLiteral("|User_id|User_name"));
            EXPECT_EQ(Child<Tx11Label>(dialog, "x11Label1")->Caption(), QStringLiteral("Huda"));
            EXPECT_EQ(Child<Tx11Label>(dialog, "x11Label2")->Caption(), QStringLiteral("Omar"));
            // The balance with its halalas (it showed "1,500" for 1,500.50).
            EXPECT_EQ(Child<Tx11Label>(dialog, "xCurCashAmountFrom")->Caption(), QStringLiteral("1,500.50"));
            // Typed as a person types them.
            QTest::keyClicks(Child<QLineEdit>(dialog, "xAmount"), QStringLiteral("250.5"));
            QTest::keyClicks(Child<QLineEdit>(dialog, "xRemarks"), QStringLiteral("O'Brien's float"));
            EXPECT_EQ(Child<QLineEdit>(dialog, "xAmount")->text(), QStringLiteral("250.5"));
            Click(dialog, "btnSave");
            const auto sent = CallsOf(method);
            ASSERT_EQ(sent.size(), 1);
            // By position: giver, receiver, amount, date, time, signed-in user, remark. The time
            // 10:15 travels as 10 * 100 + 15 = 1015.
            const QJsonArray p = sent[0];
            EXPECT_EQ(p[0].toInt(), 3);
            EXPECT_EQ(p[1].toInt(), 5);
            // Compared as Money, not as text, so 250.5 and 250.5000 would count as the same
            // amount.
            EXPECT_EQ(Money::fromString(p[2].toString()), Money::fromString(QStringLiteral("250.5")));
            EXPECT_EQ(p[3].toInt(), 20260111);
            EXPECT_EQ(p[4].toInt(), 1015);
            EXPECT_EQ(p[5].toInt(), 2);
            // The remark is decoded before comparing, and its apostrophe shows that a quote
            // survives the trip.
            EXPECT_EQ(DecodeFreeText(p[6].toString()), QStringLiteral("O'Brien's float"));
            // After a refusal the dialog must stay open with the amount as typed, so the user can
            // correct it and save again.
            if (refused) {
                EXPECT_EQ(messages, QStringList{*refusal});
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(Child<QLineEdit>(dialog, "xAmount")->text(), QStringLiteral("250.5"));
            } else {
                EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
                // These are the three numbers of the fixture's reply to a save, {7, 41, 18}, in
                // that order.
                EXPECT_EQ(dialog.TransferId(), 7);
                EXPECT_EQ(dialog.DrawVoucherId(), 41);
                EXPECT_EQ(dialog.DepositVoucherId(), 18);
            }
        }
    }
}

// The time reads left to right in both languages: hours, minutes, AM or PM, and the keyboard
// types into the hours when the time is tabbed into.
TEST_F(CashTransferWindow, TheTimeReadsLeftToRightAndTakesTypedHoursInBothLanguages)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        TNewCashTransfer dialog(RentCashTransfer());
        // Shown and activated, not merely shown: a widget gets keyboard focus only in the active
        // window.
        ASSERT_TRUE(vhtest::ShowActive(dialog));
        auto *time = Child<QTimeEdit>(dialog, "TransferTime");
        time->setTime(QTime(20, 12));
        // The half of the day in the user's language, the digits Latin in both.
        EXPECT_EQ(time->text(), arabic ? QStringLiteral("08:12 م") : QStringLiteral("08:12 PM"));
        // The reason matters: Qt chooses the section to edit from it, and Tab goes to a section at
        // the end of the field, where a click would go by the mouse position.
        time->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(vhtest::WaitUntil([time] { return time->hasFocus(); }));
        // Typing 7 over 08 in the evening half must give 19:12. The minutes and the half of the
        // day stay; a key landing in another section would leave the hour at 20.
        QTest::keyClicks(time, QStringLiteral("7"));
        EXPECT_EQ(time->time(), QTime(19, 12));
    }
}

// The rent list's New asks "Add" on its dialog's key, the insurance list's "Delete" on its own key.
TEST_F(CashTransferWindow, ListsNewNeedsItsRight)
{
    vhtest::AppLanguage english(false);
    for (const TCashTransferMember *member : {&RentCashTransfer(), &InsuranceCashTransfer()}) {
        for (const bool canAdd : {false, true}) {
            SCOPED_TRACE(member->table.toStdString() + (canAdd ? " with the right" : " without it"));
            // Tells which right New asks for, so that the right varied below is that one and the
            // other stays granted. Without the right, the rent list gets Add off and Delete on,
            // the insurance list Add on and Delete off; a list asking for the wrong right would
            // open the dialog and fail.
            const bool byDelete = member->newOperation == QStringLiteral("Delete");
            SetRights(true, true);
            // SetRights may already have put in an entry for this key. The new one goes in front
            // so that it is found first.
            ScreenRights().prepend(
                vhtest::ScreenRight(member->newKey, true, byDelete || canAdd, true, !byDelete || canAdd));
            TCashTransferList list(*member);
            list.show();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
            messages.clear();
            // The counter runs over the whole fixture, so the number of windows is taken as a
            // difference.
            const int seen = boxes.Answer.seen();
            Click(list, "btnNew");
            EXPECT_EQ(messages, canAdd ? QStringList() : QStringList{kNoPermission});
            // One modal window in both cases: with the right it is the dialog and no message is
            // recorded, without it the refusal's box.
            EXPECT_EQ(boxes.Answer.seen() - seen, 1) << "the dialog or the refusal";
        }
    }
}

// A transfer made from a list's New shows in the list, read once after the save: the save is one
// call (the server numbers the transfer and its vouchers; no number is asked first and no
// provider refreshed), and the list coming back to the front after the dialog reads no second
// time what its New has just read.
TEST_F(CashTransferWindow, ANewTransferShowsInItsListReadOnceAfterTheSave)
{
    vhtest::AppLanguage english(false);
    for (const TCashTransferMember *member : {&RentCashTransfer(), &InsuranceCashTransfer()}) {
        SCOPED_TRACE(member->table.toStdString());
        SetRights(true, true);
        TCashTransferList list(*member);
        // The list must really be active, since the test later brings it to the front again and
        // checks that this causes no second read.
        ASSERT_TRUE(vhtest::ShowActive(list));
        ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
        // The fixture's answer is kept, so the new one can pass calls on to it and the loop can
        // put it back before the next member.
        const auto answer = calls().Answer;
        // The table changes when the save arrives, before its reply, so a list read after the save
        // finds row 7 and one read before it does not. The list's key is also its provider's name.
        calls().Answer = [&](const QString &method, const QJsonArray &params) {
            // The server's save: the transfer is in the day's rows from now on.
            if (method.section(u'.', 1).startsWith(QStringLiteral("Save")))
                fake().SetTable(member->listKey, ListFields(),
                                {ListRow(1, false), ListRow(2, true), ListRow(7, false)});
            return answer(method, params);
        };
        picks = {{3, QStringLiteral("Huda")}, {5, QStringLiteral("Omar")}};
        bool saved = false;
        // Set up before the click on New, because that click does not return until the modal
        // dialog has closed. The result is copied to saved while the dialog still exists.
        vhtest::ModalAnswer<TNewCashTransfer> typist([&](TNewCashTransfer *dialog) {
            Child<Tx11EditButton>(*dialog, "xUser_ID_From")->ButtonClick();
            Child<Tx11EditButton>(*dialog, "xUser_ID_To")->ButtonClick();
            QTest::keyClicks(Child<QLineEdit>(*dialog, "xAmount"), QStringLiteral("250"));
            Click(*dialog, "btnSave");
            saved = dialog->result() == QDialog::Accepted;
        });
        // Counters start here, after the list's opening read, so they hold only what New causes.
        calls().Calls.clear();
        fake().GetRecordsCalls = 0;
        messages.clear();
        Click(list, "btnNew");
        ASSERT_TRUE(saved);
        // The list comes back to the front after the dialog, as a window manager brings it.
        ASSERT_TRUE(vhtest::ShowActive(list));
        // Lets events queued by the activation run, so that a second read would be counted by the
        // checks below.
        QApplication::processEvents();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(list.Transfers()->Locate(QStringLiteral("Transfer_id"), 7)) << "the saved transfer";
        const QString method = member->insurance ? QStringLiteral("SaveCashInsuranceTransfer")
                                                 : QStringLiteral("SaveCashTransfer");
        EXPECT_EQ(CallsOf(method).size(), 1);
        EXPECT_TRUE(CallsOf(QStringLiteral("Get_Next_ID")).isEmpty());
        EXPECT_TRUE(CallsOf(QStringLiteral("RefreshProvider")).isEmpty());
        // One reload is one call that sets the provider's SQL and one fetch of records; a second
        // reload would raise these counts.
        EXPECT_EQ(CallsOf(QStringLiteral("SetProviderSQLEncr")).size(), 1);
        EXPECT_EQ(fake().GetRecordsCalls, 1);
        calls().Answer = answer;
    }
}

TEST_F(CashTransferWindow, DeleteCancelsTheTransferThroughTheServer)
{
    vhtest::AppLanguage english(false);
    // One way a deletion can go: the right, the answer to the question, the server's refusal if
    // any, then the expected messages in order and the number of calls sent. The language defaults
    // to English.
    struct Case
    {
        const char *name;
        bool canDelete;
        bool yes;
        std::optional<QString> refusal;
        QStringList messages;
        int sent;
        bool arabic = false;
    };
    const QString question = QStringLiteral("Attempt to delete voucher (1).");
    const QString refused = QStringLiteral("This procedure can not be completed. cash ledger will be less than zero");
    // The later-day refusal begins with the whole of the plain one, so code that matches by the
    // beginning must look for the longer text first. The last row checks this by expecting the
    // added Arabic words.
    const QString refusedLater = refused + QStringLiteral(" on one of the future days");
    // The server words its refusals in English; the cash-box ones used to reach the Arabic user so.
    const Case cases[] = {
        {"without the right", false, true, {}, {kNoPermission}, 0},
        {"the user says No", true, false, {}, {question}, 0},
        {"the server refuses", true, true, refused, {question, refused}, 1},
        {"cancelled", true, true, {}, {question}, 1},
        {"the server refuses, in Arabic",
         true,
         true,
         refused,
         {QStringLiteral("سيتم إلغاء السند (1)."),
          QStringLiteral("لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر")},
         1,
         true},
        {"the server refuses for a later day, in Arabic",
         true,
         true,
         refusedLater,
         {QStringLiteral("سيتم إلغاء السند (1)."),
          QStringLiteral("لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر فى أحد الأيام التالية")},
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides the English set above for this case and is undone at the end of each pass.
        vhtest::AppLanguage language(c.arabic);
        SetRights(true, c.canDelete);
        answerYes = c.yes;
        refusal = c.refusal;
        TCashTransferList list(RentCashTransfer());
        list.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
        auto *del = Child<QAbstractButton>(list, "btnDelete");
        // The cancelled row is visited first and the live one second. This shows that the button
        // follows the current row, and leaves transfer 1 current for the click.
        ASSERT_TRUE(list.Transfers()->Locate(QStringLiteral("Transfer_id"), 2));
        EXPECT_FALSE(del->isEnabled()) << "a cancelled transfer";
        ASSERT_TRUE(list.Transfers()->Locate(QStringLiteral("Transfer_id"), 1));
        // Holds in the case without the right too: the button stays enabled there and the refusal
        // comes as a message on the click.
        EXPECT_TRUE(del->isEnabled());
        calls().Calls.clear();
        messages.clear();
        Click(list, "btnDelete");
        // Fatal on a mismatch, since the loop indexes both lists together.
        ASSERT_EQ(messages.size(), c.messages.size()) << messages.join(u'\n').toStdString();
        // Only the beginning is compared, so the expected texts may leave out what follows them in
        // the box.
        for (int i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.messages[i])) << messages[i].toStdString();
        const auto sent = CallsOf(QStringLiteral("DeleteCashTransfer"));
        ASSERT_EQ(sent.size(), c.sent);
        if (c.sent) {
            // The transfer's id is the sole parameter sent.
            EXPECT_EQ(sent[0], QJsonArray{1});
        }
    }
}

// Each list opens once, and only with the "Open" right of its key; so does the dialog.
TEST_F(CashTransferWindow, ListsOpenOnceAndOnlyWithTheOpenRight)
{
    // The second value is the Open right. It is given to the rent list alone; the other rights are
    // all granted, to show that they don't open a window by themselves.
    ScreenRights() = {vhtest::ScreenRight(QStringLiteral("Cash_Transfer"), true, true, true, true),
                      vhtest::ScreenRight(QStringLiteral("Cash_Insurance_Transfer"), false, true, true, true),
                      vhtest::ScreenRight(QStringLiteral("New_Cash_Transfer"), false, true, true, true)};
    // Called twice on purpose: the second call must not add a second visible list.
    ShowCashTransfer();
    ShowCashTransfer();
    ShowCashInsuranceTransfer();
    // Taken after the insurance list's refusal, so that its box is not counted as the dialog
    // opening.
    const int seen = boxes.Answer.seen();
    ShowNewCashTransfer();
    EXPECT_EQ(boxes.Answer.seen(), seen) << "the dialog opened without the right";
    QStringList lists;
    // The windows are not returned by the functions that open them, so they are looked for among
    // the application's top-level widgets and told apart by object name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *list = qobject_cast<TCashTransferList *>(widget); list && list->isVisible())
            lists << list->objectName();
    }
    EXPECT_EQ(lists, QStringList{QStringLiteral("CashTransfer")});
    // The refused insurance list says why (the refused dialog is not a window of the main form).
    EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have permission to do this task")})
        << messages.join(u'\n').toStdString();
    // These lists belong to no local variable and would stay open into the next test, so they are
    // closed here while the fake server still exists.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<TCashTransferList *>(widget))
            widget->close();
    }
    QApplication::processEvents();
}

} // namespace
