// The cash books offscreen against a fake server: the day they open on and the days Prior and
// Next move to, the balance panel's texts, the users menu and a chosen user's figures, what
// enables Delete and Print, the rights of the new-voucher buttons and of Delete, every way a
// deletion ends (a transfer voucher, a type without a key, no right, the server's refusal, the
// server's plain "no", a cancelled voucher), and one window per book.

#include "client/voucher/Cash_Books.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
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
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The text expected wherever a right is missing: on Delete, on the new-voucher buttons and on
// opening a book.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The columns of the fake book. Their order is a contract with BookRow, which fills its 22 values
// by position; a field added or moved here needs the same change there.
TFieldDefs BookFields()
{
    TFieldDefs fields;
    // A voucher is identified by its number and its type together, so both fields are marked as
    // key.
    fields.Add(QStringLiteral("Voucher_id"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Voucher_type"), ftSmallint).ProviderFlags |= pfInKey;
    for (const char *name :
         {"Voucher_date", "Voucher_time", "Lease_ID", "Tenant_id", "Unit_id", "Pay_method", "User_id"})
        fields.Add(QLatin1String(name), ftInteger);
    fields.Add(QStringLiteral("Debits"), ftCurrency);
    fields.Add(QStringLiteral("Credits"), ftCurrency);
    fields.Add(QStringLiteral("Remarks"), ftString, 100);
    for (const char *name : {"Deleted", "Is_Transfer", "Is_insTransfer"})
        fields.Add(QLatin1String(name), ftBoolean);
    for (const char *name :
         {"VoucherTypeNameA", "VoucherTypeNameE", "tenantNamea", "tenantNameE", "User_name", "PayNameA", "PayNameE"})
        fields.Add(QLatin1String(name), ftString, 50);
    return fields;
}

// Holds just what differs between the test rows; BookRow fills in the rest with fixed values.
struct TRow
{
    int id, type;
    bool deleted, transfer;
};

// Builds one row in the field order of BookFields. The type and number go into the texts, so
// voucher 1 of type 0 carries "remark 1" and "Type 0", which the tests look for. The date stays
// 20260110 although the books open on today: the fake does not filter by day, and the tests check
// the SQL that was sent instead.
QVariantList BookRow(const TRow &r)
{
    return {r.id,
            r.type,
            20260110,
            930,
            4,
            8,
            12,
            0,
            2,
            0,
            250,
            QStringLiteral("remark %1").arg(r.id),
            r.deleted,
            r.transfer,
            false,
            QStringLiteral("نوع %1").arg(r.type),
            QStringLiteral("Type %1").arg(r.type),
            QStringLiteral("مستأجر"),
            QStringLiteral("Tenant"),
            QStringLiteral("Admin"),
            QStringLiteral("نقدى"),
            QStringLiteral("Cash")};
}

// Gives a marker text for a label that is not there, so a renamed or removed label fails as a
// readable comparison and not as a null access.
QString LabelText(QWidget &form, const char *name)
{
    auto *label = Child<Tx11Label>(form, name);
    return label ? label->Caption() : QStringLiteral("<missing>");
}

class CashBooksWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rights are one list for the whole program. SetUp keeps them here because the tests
        // overwrite them, and TearDown puts them back.
        m_savedRights = ScreenRights();
        // Sends errors to ShowError, so their text is caught in messages like that of other boxes;
        // the server's refusal of a deletion is checked that way.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A local of SetUp, so its scope does not reach into the test body; tests that depend on a
        // language create their own.
        vhtest::AppLanguage english(false);
        ASSERT_TRUE(DM().ConnectToServer());
        // One row for each situation: 1 is an ordinary voucher, 2 a transfer, 3 of a type without
        // a cancel key, 4 of a type whose deletion the fake answers with false, and 5 is already
        // cancelled.
        SetRows({{1, 0, false, false},
                 {2, 4, false, true},
                 {3, 2, false, false},
                 {4, 9, false, false},
                 {5, 3, true, false}});
        TFieldDefs users;
        users.Add(QStringLiteral("User_id"), ftInteger).ProviderFlags |= pfInKey;
        users.Add(QStringLiteral("User_name"), ftString, 50);
        // The users behind the users menu. Their order matters: after "All Users" and the
        // separator, Salma with id 6 becomes the action at index 3.
        fake().SetTable(QStringLiteral("Cash_Book2"), users,
                        {{2, QStringLiteral("Admin")}, {6, QStringLiteral("Salma")}});
        calls().Answer = [this](const QString &method, const QJsonArray &params) { return Answer(method, params); };
        SetRights(true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // Only replaces what the fake will hand out next. A window that is already open keeps its rows
    // until it reads the day again.
    void SetRows(const QList<TRow> &rows)
    {
        QList<QVariantList> list;
        for (const TRow &r : rows)
            list << BookRow(r);
        fake().SetTable(QStringLiteral("Cash_Book"), BookFields(), list);
    }

    // Plays the server's methods by name: balances by their prefix, then the deletions, and a
    // plain true for everything else. The answers have the shape the balance reader expects, one
    // value for a previous balance and null, credits, debits for the day's sums.
    QJsonArray Answer(const QString &method, const QJsonArray &params)
    {
        const QString name = method.section(u'.', 1);
        if (name.startsWith(QStringLiteral("Previous")))
            return QJsonArray{name.contains(QStringLiteral("Cash")) ? QStringLiteral("1500") : QStringLiteral("0")};
        if (name.startsWith(QStringLiteral("Current"))) {
            // Cheques and cards have no money at all, so the totals of the panel must equal its
            // cash column.
            if (!name.contains(QStringLiteral("Cash")))
                return QJsonArray{QJsonValue(), QStringLiteral("0"), QStringLiteral("0")};
            // One user's day: 50 in, 1550 out, which leaves exactly 0.
            return name.endsWith(QStringLiteral("User"))
                ? QJsonArray{QJsonValue(), QStringLiteral("50"), QStringLiteral("1550")}
                : QJsonArray{QJsonValue(), QStringLiteral("200"), QStringLiteral("700")};
        }
        if (name == QStringLiteral("DeleteVoucher") || name == QStringLiteral("DeleteInsuranceVoucher")) {
            // A set refusal is thrown as an exception, which is a different ending from the plain
            // false below.
            if (deleteRefusal)
                throw Exception(*deleteRefusal);
            // The first parameter is the voucher's type, not its number. Type 0 gives true, while
            // voucher 4 is of type 9 and gives false, the server's "no" without an error.
            return QJsonArray{params[0].toInt() <= 4};
        }
        return QJsonArray{true};
    }

    // The book's own rights stay complete, so what a test withholds is withheld at the vouchers'
    // keys alone. That shows Delete and the new-voucher buttons ask for the right of the voucher
    // and not for that of the book.
    void SetRights(bool canAdd, bool canDelete, bool canOpenVouchers = true)
    {
        QList<TzSecUsersFormPreviliges> rights = {
            vhtest::ScreenRight(QStringLiteral("Cash_Book"), true, true, true, true)};
        for (const char *key : {"Voucher_Collect", "Voucher_Outlay", "Cash_Deposit", "Cash_Draw", "Cheque_Draw",
                                "CreditCard_Draw", "Cash_Expence_Draw"})
            rights << vhtest::ScreenRight(QLatin1String(key), canOpenVouchers, canAdd, true, canDelete);
        ScreenRights() = rights;
    }

    // Returns the SQL sent for one provider, oldest first. Provider name and SQL travel encoded,
    // each in its own way, and are decoded here so that the tests can compare plain text.
    QStringList SentSql(const QString &provider) const
    {
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr")
                && LetterPairDecode(call.Params[0].toString()) == provider)
                sent << DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }

    // The parameters of each DeleteVoucher call, type first and number second. An empty list
    // proves that a deletion ended before it reached the server.
    QList<QJsonArray> DeleteCalls() const
    {
        QList<QJsonArray> found;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.DeleteVoucher"))
                found << call.Params;
        }
        return found;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    // Declared ahead of the server, so it is created first and still exists while the server is
    // taken down.
    vhtest::TraceLogScope folder;
    // Mutable so that the const helpers SentSql and DeleteCalls can reach the recorder through it.
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    // Empty means that the fake decides by type; a text makes every deletion fail with that text.
    std::optional<QString> deleteRefusal;
    TMessageAnswers boxes;
    // This and messages refer into boxes, which therefore has to be declared first. Setting
    // answerYes changes the answer given to the next question.
    bool &answerYes = boxes.AnswerYes;
    QStringList &messages = boxes.Texts;
};

TEST_F(CashBooksWindow, OpensOnTodayAndMovesByDays)
{
    vhtest::AppLanguage english(false);
    TCashBook book(RentCashBook());
    book.show();
    // The rows and labels are meaningful only once the data set is open, so each test waits for
    // that before it looks at the book.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
    const int today = DateToDateInt(QDateTime::currentDateTime());
    EXPECT_EQ(book.Day(), today);
    EXPECT_EQ(LabelText(book, "DateName"), QStringLiteral("  ") + DateIntToShownText(today));
    EXPECT_EQ(LabelText(book, "SelectedUser"), QStringLiteral("All Users"));
    // From today these three clicks lead to tomorrow, back to today and on to yesterday. Together
    // with the opening that makes four days read.
    Click(book, "btnNext");
    Click(book, "btnPrior");
    Click(book, "btnPrior");
    const QStringList sent = SentSql(QStringLiteral("Cash_Book"));
    // Only the last four queries are compared, so an additional read while the book opens does no
    // harm. The check must stop the test, since the loop below indexes back from the end.
    ASSERT_GE(sent.size(), 4);
    const QList<int> days = {today, BookDayStep(today, 1), today, BookDayStep(today, -1)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sent[sent.size() - 4 + i], CashBookDaySql(RentCashBook(), days[i], 0)) << i;

    // Date: the calendar's day is loaded; cancelling it changes nothing.
    for (const bool confirm : {true, false}) {
        // The answer has to be in place before the click, because the modal calendar holds up
        // btnDate's handler until it is closed.
        vhtest::ModalAnswer<TTFormCalendar> calendar([confirm](TTFormCalendar *dialog) {
            // The first round accepts 20260214. The second picks 20260301 and rejects it, so the
            // day and the last query must still be those of 20260214.
            dialog->SetCurrentDate(confirm ? 20260214 : 20260301);
            confirm ? dialog->Ok() : dialog->reject();
        });
        Click(book, "btnDate");
        EXPECT_EQ(book.Day(), 20260214);
        EXPECT_EQ(SentSql(QStringLiteral("Cash_Book")).last(), CashBookDaySql(RentCashBook(), 20260214, 0));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Every user: 1,500 before the day, 200 in and 700 out leave 1,000; one user's 50 in and 1,550
// out leave exactly 0, which shows 0.00, as do the pay methods without money (the one amount form).
TEST_F(CashBooksWindow, BalancePanelShowsTheServersFiguresForEveryUserOrOne)
{
    vhtest::AppLanguage english(false);
    TCashBook book(RentCashBook());
    book.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
    struct Expect
    {
        const char *label;
        QString all;
        QString user;
    };
    // The first text is for all users, the second after Salma is chosen. Her current cash is 1500
    // + 50 - 1550 = 0.00; the totals repeat the cash figures since the other pay methods are
    // empty.
    const Expect expected[] = {
        {"CashPrevBalance", "1,500.00", "1,500.00"}, {"CashSumCredits", "200.00", "50.00"},
        {"CashSumDebits", "700.00", "1,550.00"},     {"CurrCash", "1,000.00", "0.00"},
        {"CardsPrevBalance", "0.00", "0.00"},        {"CurrCredits", "0.00", "0.00"},
        {"ChecksSumDebits", "0.00", "0.00"},         {"PrevBalance", "1,500.00", "1,500.00"},
        {"SumCredits", "200.00", "50.00"},           {"SumDebits", "700.00", "1,550.00"},
        {"CurrTotal", "1,000.00", "0.00"},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(LabelText(book, e.label), e.all) << e.label;

    // Fills the menu directly, so its actions can be read and triggered without a popup on the
    // screen.
    book.BuildUsersMenu();
    QStringList items;
    for (QAction *action : book.UsersMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"All Users", "-", "Admin", "Salma"}));
    // Compared as a list of one, so building the menu must read the users exactly once and with
    // this very text, line breaks included.
    EXPECT_EQ(SentSql(QStringLiteral("Cash_Book2")),
              QStringList{QStringLiteral("Select * From secUsers\r\n\r\n where [Parent_id]>0")});
    // Index 3 is Salma, because the separator counts as an action: All Users, separator, Admin,
    // Salma.
    book.UsersMenu()->actions().at(3)->trigger();
    EXPECT_EQ(book.SelectedUserId(), 6);
    EXPECT_EQ(LabelText(book, "SelectedUser"), QStringLiteral("Salma"));
    EXPECT_EQ(SentSql(QStringLiteral("Cash_Book")).last(), CashBookDaySql(RentCashBook(), book.Day(), 6));
    for (const Expect &e : expected)
        EXPECT_EQ(LabelText(book, e.label), e.user) << e.label;
    // Back to user 0, which the day SQL and the balance methods both take as every user.
    book.UsersMenu()->actions().at(0)->trigger();
    EXPECT_EQ(book.SelectedUserId(), 0);
    EXPECT_EQ(LabelText(book, "SelectedUser"), QStringLiteral("All Users"));
}

TEST_F(CashBooksWindow, DeleteIsForRowsNotCancelledAndPrintForAnyRow)
{
    TCashBook book(RentCashBook());
    book.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
    auto *del = Child<QAbstractButton>(book, "btnDelete");
    auto *print = Child<QAbstractButton>(book, "btnPrint");
    // Locate moves the current row, and the buttons and the remark must follow it without a new
    // read. Voucher 1 can be deleted; voucher 5 is cancelled and can only be printed.
    ASSERT_TRUE(book.Vouchers()->Locate(QStringLiteral("Voucher_id"), 1));
    EXPECT_TRUE(del->isEnabled());
    EXPECT_EQ(LabelText(book, "DBRemarks"), QStringLiteral("remark 1"));
    ASSERT_TRUE(book.Vouchers()->Locate(QStringLiteral("Voucher_id"), 5));
    EXPECT_FALSE(del->isEnabled());
    EXPECT_TRUE(print->isEnabled());
    // With no row at all there is nothing to delete or print. LoadDay is needed because the open
    // book does not see the changed table by itself.
    SetRows({});
    book.LoadDay();
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(print->isEnabled());
}

// Under the grid the book names the user of the current row, who issued its voucher, whoever
// is logged in: Admin's voucher reads "User : Admin" while Clerk works.
TEST_F(CashBooksWindow, TheNameUnderTheGridIsTheRowsUser)
{
    // The logged-in user is shared state, so it is kept and put back at the end. Clerk with id 5
    // is on purpose not the user of the rows, who is Admin with id 2.
    const TzSecUserInfo savedUser = UserInfo();
    UserInfo().User_id = 5;
    UserInfo().User_name = QStringLiteral("Clerk");
    const struct
    {
        bool arabic;
        const char *caption;
    } cases[] = {{false, "User :"}, {true, "الموظف :"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        // Set before the book is created, so that its captions are made in this language.
        vhtest::AppLanguage language(c.arabic);
        TCashBook book(RentCashBook());
        book.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
        ASSERT_TRUE(book.Vouchers()->Locate(QStringLiteral("Voucher_id"), 1));
        EXPECT_EQ(LabelText(book, "LUserName"), QString::fromUtf8(c.caption));
        EXPECT_EQ(LabelText(book, "DBUserName"), QStringLiteral("Admin"));
    }
    UserInfo() = savedUser;
}

TEST_F(CashBooksWindow, EveryWayADeletionEnds)
{
    vhtest::AppLanguage english(false);
    const QString transfer = QStringLiteral("Cann't edit or delete Transfer Vouchers from this form.");
    const QString noKey = QStringLiteral("This type of voucher cannot be cancelled from this form.");
    const QString notCancelled = QStringLiteral("The voucher was not cancelled.");
    const QString refusal = QStringLiteral(
        "This procedure can not be completed. cash ledger will be less than zero on one "
        "of the future days");
    // Expected messages are in the order shown, and sent holds the parameters of the deletion,
    // type before number. The inner refusal is what the fake server throws in that case.
    struct Case
    {
        const char *name;
        int voucher;
        bool canDelete;
        bool yes;
        std::optional<QString> refusal;
        QStringList messages;
        QList<QJsonArray> sent;
        bool reloaded;
    };
    const QString question0 = QStringLiteral("Attempt to delete voucher (Type 0 1).");
    const QString question9 = QStringLiteral("Attempt to delete voucher (Type 9 4).");
    // The first three cases end before the question, the fourth at the question, and only the last
    // three reach the server. Of those only the true answer leads to a new read of the day.
    const Case cases[] = {
        {"a transfer voucher asks nothing", 2, true, true, {}, {transfer}, {}, false},
        {"a type without a key is refused", 3, true, true, {}, {noKey}, {}, false},
        {"without the right", 1, false, true, {}, {kNoPermission}, {}, false},
        {"the user says No", 1, true, false, {}, {question0}, {}, false},
        {"the server refuses", 1, true, true, refusal, {question0, refusal}, {QJsonArray{0, 1}}, false},
        {"the server says no", 4, true, true, {}, {question9, notCancelled}, {QJsonArray{9, 4}}, false},
        {"cancelled", 1, true, true, {}, {question0}, {QJsonArray{0, 1}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetRights(true, c.canDelete);
        deleteRefusal = c.refusal;
        answerYes = c.yes;
        TCashBook book(RentCashBook());
        book.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
        ASSERT_TRUE(book.Vouchers()->Locate(QStringLiteral("Voucher_id"), c.voucher));
        // Messages and calls are cleared after the book has opened and found its row. Otherwise
        // the SQL of the opening would pass for the reload after a cancellation.
        messages.clear();
        calls().Calls.clear();
        Click(book, "btnDelete");
        ASSERT_EQ(messages.size(), c.messages.size()) << messages.join(u'\n').toStdString();
        // Only the beginning is compared, so a box may add text behind the expected message.
        for (int i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.messages[i])) << messages[i].toStdString();
        EXPECT_EQ(DeleteCalls(), c.sent);
        if (c.reloaded) {
            EXPECT_FALSE(SentSql(QStringLiteral("Cash_Book")).isEmpty()) << "the day was not read again";
        }
        // However the deletion ends, the book must stand on the same voucher afterwards, also
        // after the reload, since the fake's table still has the row.
        EXPECT_EQ(book.Vouchers()->FieldByName(QStringLiteral("Voucher_id"))->AsInteger(), c.voucher);
    }
}

TEST_F(CashBooksWindow, NewVoucherButtonsNeedTheAddRightOfTheirVoucher)
{
    vhtest::AppLanguage english(false);
    for (const bool canAdd : {false, true}) {
        SCOPED_TRACE(canAdd ? "with the right" : "without it");
        // The dialogs' own "Open" right withheld: past the book's check they open nothing here.
        SetRights(canAdd, true, false);
        TCashBook book(RentCashBook());
        book.show();
        messages.clear();
        for (const char *button : {"btnDraw", "btnDeposit", "btnCardDraw", "btnChequeDraw", "btnExpenses"})
            Click(book, button);
        // Without the right each of the five buttons shows one refusal; with it the book itself
        // has nothing to say.
        EXPECT_EQ(messages.size(), canAdd ? 0 : 5);
        if (!canAdd) {
            EXPECT_EQ(messages.first(), kNoPermission);
        }
    }
}

TEST_F(CashBooksWindow, EachBookOpensOnceAndOnlyWithTheOpenRight)
{
    // The insurance book lacks only the first flag, the one for opening. The other three are
    // granted, so they must not be enough to open it.
    ScreenRights() = {vhtest::ScreenRight(QStringLiteral("Cash_Book"), true, true, true, true),
                      vhtest::ScreenRight(QStringLiteral("Cash_Insurance_Book"), false, true, true, true)};
    ShowCashBook();
    // The second call has to bring back the window of the first and not create another; the count
    // below would otherwise be 2.
    ShowCashBook();
    ShowCashInsuranceBook();
    int books = 0;
    // The windows are searched among all top-level widgets, because ShowCashBook hands none back
    // here. Hidden ones are left out of the count.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *book = qobject_cast<TCashBook *>(widget); book && book->isVisible()) {
            ++books;
            EXPECT_EQ(book->objectName(), QStringLiteral("CashBook"));
        }
    }
    EXPECT_EQ(books, 1);
    // The refused insurance book says why (it opened nothing without a word).
    EXPECT_EQ(messages, QStringList{kNoPermission}) << messages.join(u'\n').toStdString();
    // The test holds no owner for these windows, so it closes them itself and then lets the queued
    // events run before the fixture and its fake server go.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<TCashBook *>(widget))
            widget->close();
    }
    QApplication::processEvents();
}

} // namespace
