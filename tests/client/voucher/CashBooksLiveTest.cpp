// The cash books against the real server on both engines: two days of vouchers by two users in
// cash, cheque and card (an adjustment among them, which no box counts), the figures of both
// books for every user and for one, each equal to the test's own sums of those vouchers; a
// deletion the server refuses because a later day would go below zero, a cheque draw it does not
// cancel, and one it cancels, after which the figures follow; both books printed in both
// languages. With VH_SCREENSHOT_DIR set, the windows and the printouts (PDF and PNG) go there.

#include "client/voucher/Cash_Books.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Common_Types.h"
#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/DialogScript.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "tests/client/voucher/DayWindowSteps.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Runs the two cash books, rent and insurance, against a live server and checks them with sums
// made independently from one voucher table. SetUp saves kVouchers through the server under two
// logins, and Expected adds up the same rows in memory, so the window's figures and the expected
// ones share only their input. A deletion made in a book has to be mirrored in the fixture's own
// copy of the vouchers before the figures are compared again. Printing is checked through a hook
// that receives the report instead of a printer.
constexpr int kDay1 = 20260110;
// The days are plain integers with the year first, so comparing them with < gives date order,
// which Expected relies on.
constexpr int kDay2 = 20260111;

struct TVoucher
{
    int day, type, payMethod;
    // A flag rather than a user id, because the second user's id is known only once SetUp has
    // added that user.
    bool secondUser;
    const char *credits;
    const char *debits;
    // The rows of kVouchers leave this out and start undeleted; a test sets it on the fixture's
    // copy.
    bool deleted = false;
};

// In the order they are saved: a box never goes below zero on the way.
const QList<TVoucher> kVouchers = {
    {kDay1, 3, 0, false, "1000", "0"}, {kDay1, 0, 1, false, "500", "0"},   {kDay1, 0, 2, false, "300", "0"},
    {kDay1, 3, 0, true, "400", "0"},   {kDay2, 4, 0, false, "0", "250"},   {kDay2, 9, 1, false, "0", "200"},
    {kDay2, 1, 0, false, "0", "100"},  {kDay2, 0, 0, true, "150.75", "0"}, {kDay2, 10, 2, false, "0", "120"},
    {kDay2, 2, 0, false, "0", "30"},   {kDay1, 7, 0, false, "600", "0"},   {kDay2, 5, 0, true, "200", "0"},
    {kDay2, 8, 0, false, "0", "100"},  {kDay2, 5, 1, false, "75.5", "0"},
};

// The types each box of a book counts, by pay method (cash, cheques, cards).
QList<int> BoxTypes(bool insurance, int payMethod)
{
    // The insurance types are the same for all three pay methods.
    if (insurance)
        return {5, 6, 7, 8};
    // Type 2 is missing on purpose: it is the adjustment, so the 30 saved on the second day must
    // not show up in any figure. Types 9 and 10 are added below only for cheques and cards.
    QList<int> types = {0, 1, 3, 4};
    if (payMethod == 1)
        types << 9;
    if (payMethod == 2)
        types << 10;
    return types;
}

// The book's figures recomputed from the vouchers.
TBookBalances Expected(const QList<TVoucher> &vouchers, bool insurance, int day, int user, int firstUser,
                       int secondUser)
{
    TBookBalances b;
    // Indexed by payMethod: 0 is cash, 1 cheques and 2 cards. ExpectPanel lists its rows in
    // another order, so the two arrays can't be swapped.
    TBookFigures *boxes[] = {&b.cash, &b.cheques, &b.cards};
    for (const TVoucher &v : vouchers) {
        const int owner = v.secondUser ? secondUser : firstUser;
        // A user of 0 means everybody; otherwise only that user's vouchers count.
        if (v.deleted || (user > 0 && owner != user) || !BoxTypes(insurance, v.payMethod).contains(v.type))
            continue;
        TBookFigures &box = *boxes[v.payMethod];
        const Money credits = Money::fromString(QLatin1String(v.credits));
        const Money debits = Money::fromString(QLatin1String(v.debits));
        // Earlier days are netted into the opening balance and later days are ignored. For rent
        // cash on kDay2 over both users, the opening balance is 1000 + 400 = 1400.
        if (v.day < day)
            box.previous = box.previous + credits - debits;
        else if (v.day == day) {
            // The day's own movements stay split in two sums. For rent cash on kDay2 that is
            // 150.75 in credits and 250 + 100 = 350 in debits.
            box.credits = box.credits + credits;
            box.debits = box.debits + debits;
        }
    }
    return b;
}

QString LabelText(QWidget &form, const char *name)
{
    // A missing label yields a text no figure can match, so the comparison fails with the label's
    // name instead of dereferencing null.
    auto *label = form.findChild<Tx11Label *>(QLatin1String(name));
    return label ? label->Caption() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Every label of the panel against the figures.
void ExpectPanel(TCashBook &book, const TBookBalances &b)
{
    // The order must follow the rows of names below: cash, cards, cheques, total. The labels
    // starting with "Credits" hold the card figures, not a sum of credits.
    const TBookFigures rows[] = {b.cash, b.cards, b.cheques, b.total()};
    const char *names[4][4] = {{"CashPrevBalance", "CashSumCredits", "CashSumDebits", "CurrCash"},
                               {"CardsPrevBalance", "CreditsSumCredits", "CreditsSumDebits", "CurrCredits"},
                               {"ChecksPrevBalance", "ChecksSumCredits", "ChecksSumDebits", "CurrChecks"},
                               {"PrevBalance", "SumCredits", "SumDebits", "CurrTotal"}};
    for (int r = 0; r < 4; ++r) {
        const Money values[] = {rows[r].previous, rows[r].credits, rows[r].debits, rows[r].current()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(LabelText(book, names[r][i]), VoucherBalanceText(values[i])) << names[r][i];
    }
}

// A closed data set gives -1, so it can't be mistaken for an open list with no rows.
int Listed(TCashBook &book)
{
    return book.Vouchers()->Active() ? book.Vouchers()->RecordCount() : -1;
}

class CashBooksLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The order matters: the second user and the lease must exist before the vouchers that refer
    // to them are saved, and the report files must be in place before a book is printed.
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        second = server.AddUser(QStringLiteral("Salma"), QStringLiteral("pass"), TLiveServer::AdminGroupId, 0);
        // The lease vouchers name a lease of a tenant.
        server.QueryRows(QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)"));
        // The tenant is inserted first because this row names it.
        server.QueryRows(QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 1)"));
        QList<TTestVoucher> saved;
        for (const TVoucher &v : kVouchers) {
            // Types 0, 1, 2, 5 and 6 carry lease 1 and the others 0. The same number fills the
            // last two fields of the saved voucher, which works because the lease and its tenant
            // are both number 1.
            const int lease = v.type <= 2 || v.type == 5 || v.type == 6 ? 1 : 0;
            saved.append({v.day, v.type, v.payMethod, v.secondUser ? second : TLiveServer::AdminUserId,
                          Money::fromString(QLatin1String(v.credits)), Money::fromString(QLatin1String(v.debits)),
                          lease, lease});
        }
        // The callback switches the login to the given user, so vouchers are saved under their
        // owner; an id other than the second user's means the administrator.
        ASSERT_TRUE(SaveTestVouchers(saved, [this](int user) {
            if (user == second)
                server.Login(QStringLiteral("Salma"), QStringLiteral("pass"));
            else
                server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword());
        }));
        // The callback may have left the second user logged in, and the tests start as the
        // administrator.
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // QFile::copy does not create folders, so the target has to exist first.
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"CashBook.fr3", "eCashBook.fr3", "CashINSBook.fr3", "eCashINSBook.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }

    // The hook outlives the fixture object, so it is cleared here.
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // Reads the fixture's copy of the vouchers, so a row marked deleted there changes the expected
    // figures.
    TBookBalances ExpectedFor(bool insurance, int day, int user) const
    {
        return Expected(vouchers, insurance, day, user, TLiveServer::AdminUserId, second);
    }

    TLiveServer server{GetParam()};
    int second = 0;
    QList<TVoucher> vouchers = kVouchers;
    // Must stay declared ahead of the two references below, which bind to its members.
    TMessageAnswers boxes;
    bool &answerYes = boxes.AnswerYes;
    QStringList &messages = boxes.Texts;
};

TEST_P(CashBooksLive, FiguresEqualTheSumsOfTheVouchersForEveryUserAndOne)
{
    vhtest::AppLanguage english(false);
    struct Case
    {
        const char *name;
        bool insurance;
        int day;
        bool oneUser;
        int listed;
    };
    // The listed counts follow from kVouchers: the second day's rent rows are types 4, 9, 1, 0 and
    // 10, which makes 5, and only the type 0 one belongs to the second user.
    const Case cases[] = {
        {"rent book, first day", false, kDay1, false, 4},
        {"rent book, second day (the adjustment is not listed)", false, kDay2, false, 5},
        {"rent book, second day, the second user", false, kDay2, true, 1},
        {"insurance book, second day", true, kDay2, false, 3},
        {"insurance book, second day, the second user", true, kDay2, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps a chosen user or day from carrying over into the next.
        TCashBook book(c.insurance ? InsuranceCashBook() : RentCashBook());
        book.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
        book.SetDay(c.day);
        if (c.oneUser) {
            // The menu has to be built before its actions can be searched for the user's name.
            book.BuildUsersMenu();
            QAction *salma = nullptr;
            for (QAction *action : book.UsersMenu()->actions()) {
                if (action->text() == QStringLiteral("Salma"))
                    salma = action;
            }
            ASSERT_NE(salma, nullptr);
            salma->trigger();
            EXPECT_EQ(book.SelectedUserId(), second);
        }
        EXPECT_EQ(Listed(book), c.listed);
        ExpectPanel(book, ExpectedFor(c.insurance, c.day, c.oneUser ? second : 0));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_P(CashBooksLive, DeletionsTheServerRefusesAndOneItMakes)
{
    vhtest::AppLanguage english(false);
    TCashBook book(RentCashBook());
    book.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
    book.SetDay(kDay1);
    // Leaves the cursor on the match, which is the voucher DeleteVoucher then works on. The user
    // is compared too because the first day holds two vouchers of type 3.
    auto locate = [&](int type, int user) {
        for (book.Vouchers()->First(); !book.Vouchers()->Eof(); book.Vouchers()->Next()) {
            if (book.Vouchers()->FieldByName(QStringLiteral("Voucher_type"))->AsInteger() == type
                && book.Vouchers()->FieldByName(QStringLiteral("User_id"))->AsInteger() == user)
                return true;
        }
        return false;
    };
    // Without the first user's deposit, the second day's draw and outlay take the box below zero.
    ASSERT_TRUE(locate(3, TLiveServer::AdminUserId));
    // Counting the first user's own cash, 0 is left before the second day and 250 + 100 going out
    // makes -350. Both users' cash together would still hold 400 - 350 = 50, so the refusal shows
    // that the owner's money alone is weighed.
    book.DeleteVoucher();
    // An ASSERT, since the next lines index both messages: the question first, then the server's
    // reason.
    ASSERT_EQ(messages.size(), 2) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Attempt to delete voucher ("))) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains(QStringLiteral("less than zero"))) << messages[1].toStdString();
    // Looks in the database itself, so a refusal that still marked the row would be caught.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Deleted <> 0")), QStringList{"0"});

    // The server cancels no cheque draw; the book says so.
    messages.clear();
    book.SetDay(kDay2);
    ASSERT_TRUE(locate(9, TLiveServer::AdminUserId));
    book.DeleteVoucher();
    ASSERT_EQ(messages.size(), 2) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages[1], QStringLiteral("The voucher was not cancelled."));

    // The second user's deposit: the later collection keeps the box above zero.
    messages.clear();
    book.SetDay(kDay1);
    ASSERT_TRUE(locate(3, second));
    // This user's own cash on the second day is a credit of 150.75, so the box stays above zero
    // without the 400.
    book.DeleteVoucher();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // Cancelling marks the row instead of removing it. Exactly one row may come back, its columns
    // joined by a bar.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Voucher_type, User_id FROM Vouchers WHERE Deleted <> 0")),
              QStringList{QStringLiteral("3|%1").arg(second)});
    EXPECT_EQ(Listed(book), 4) << "a cancelled voucher stays listed";
    // Puts the cursor back on the cancelled voucher before its delete button is checked.
    ASSERT_TRUE(locate(3, second));
    EXPECT_FALSE(book.findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->isEnabled());
    // Index 3 is the second user's 400 in kVouchers, so reordering that list breaks this line. Day
    // one's cash credits fall from 1400 to 1000, and so does the second day's opening balance.
    vouchers[3].deleted = true;
    ExpectPanel(book, ExpectedFor(false, kDay1, 0));
    book.SetDay(kDay2);
    ExpectPanel(book, ExpectedFor(false, kDay2, 0));
}

TEST_P(CashBooksLive, PrintsBothBooksInBothLanguages)
{
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    // Part of the file names, so the runs on the two engines don't overwrite each other in a
    // shared folder.
    const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    for (const bool insurance : {false, true}) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(insurance ? "insurance" : "rent") + (arabic ? " Arabic" : " English"));
            // Set before the window is made, so the window and its report both use this language.
            vhtest::AppLanguage reading(arabic);
            const TCashBookMember &member = insurance ? InsuranceCashBook() : RentCashBook();
            TCashBook book(member);
            book.show();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
            book.SetDay(kDay2);
            const QString base = QDir(folder).filePath(
                QStringLiteral("%1-%2-%3").arg(member.report.toLower(), arabic ? "ar" : "en", engine));
            QString printed;
            // The lambda holds references to locals of this loop pass, so it must be removed
            // before they go out of scope.
            SetMasterReportOutput([&](TReport &report) {
                printed = QFileInfo(report.FileName()).fileName();
                EXPECT_TRUE(report.ExportToPdf(base + QStringLiteral(".pdf"))) << report.LastError().toStdString();
                if (!shots.isEmpty()) {
                    EXPECT_TRUE(report.PageImage(0, 70).save(base + QStringLiteral(".png")));
                }
            });
            book.findChild<QAbstractButton *>(QStringLiteral("btnPrint"))->click();
            SetMasterReportOutput(nullptr);
            // The English layouts carry an "e" in front of the report's name and the Arabic ones
            // have no prefix.
            EXPECT_EQ(printed, (arabic ? QString() : QStringLiteral("e")) + member.report + QStringLiteral(".fr3"));
            // The size limit rules out an empty or barely started PDF.
            EXPECT_GT(QFileInfo(base + QStringLiteral(".pdf")).size(), 1000);
            if (!shots.isEmpty()) {
                EXPECT_TRUE(book.grab().save(base + QStringLiteral("-window.png")));
            }
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, CashBooksLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
