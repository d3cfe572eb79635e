// The cash-box dialogs offscreen against a fake server: what a new voucher starts with, the
// balance asked once per record and shown rounded, the checks before a save, a save numbered by
// the server then printed and closed, a refusal that keeps what the user typed, the rights, the
// expense draw's picker and missing Print button, and a reprint of a saved voucher. With
// VH_SCREENSHOT_DIR set, each dialog is saved there in both languages.

#include "client/voucher/Cash_Vouchers.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kBelowZero = QStringLiteral("This procedure can not be completed. cash ledger will be less than zero");

TFieldDefs VoucherFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Voucher_id"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Voucher_type"), ftSmallint).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Voucher_date"), ftInteger);
    fields.Add(QStringLiteral("Voucher_time"), ftSmallint);
    for (const char *name : {"Lease_ID", "Tenant_id", "Unit_id"})
        fields.Add(QLatin1String(name), ftInteger);
    fields.Add(QStringLiteral("Pay_method"), ftSmallint);
    fields.Add(QStringLiteral("Expense_id"), ftSmallint);
    fields.Add(QStringLiteral("Remarks"), ftString, 100);
    fields.Add(QStringLiteral("Debits"), ftCurrency);
    fields.Add(QStringLiteral("Credits"), ftCurrency);
    fields.Add(QStringLiteral("User_id"), ftSmallint);
    for (const char *name : {"Deleted", "Is_Transfer", "Is_insTransfer"})
        fields.Add(QLatin1String(name), ftBoolean);
    return fields;
}

// A saved voucher of the type: number, date, amounts, user, deleted.
QVariantList VoucherRow(int id, int type, int debits, int credits, int user, bool deleted)
{
    return {id,     type,    20261201, 630,     0,     0,    0, 0, QVariant(), QStringLiteral("float"),
            debits, credits, user,     deleted, false, false};
}

template <class W>
W *Child(QWidget &form, const QString &name)
{
    auto *found = form.findChild<W *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

void Click(QWidget &form, const char *name)
{
    if (auto *button = Child<QAbstractButton>(form, QLatin1String(name)))
        button->click();
}

class CashVouchersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        m_savedUser = UserInfo();
        UserInfo().User_id = 7;
        UserInfo().User_name = QStringLiteral("clerk");
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"1", "2", "3", "4", "10", "11"}) {
            for (const QString &file : {QString::fromLatin1(name), QString(QStringLiteral("e") + QLatin1String(name))})
                QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + file + QStringLiteral(".fr3"),
                            AppPaths().ReportsPath + file + QStringLiteral(".fr3"));
        }
        // The server numbers a new voucher as it saves it.
        for (const TCashVoucherMember &member : CashVoucherMembers()) {
            fake().SetTable(member.screenKey, VoucherFields(), {});
            fake().NumberNewRows(member.screenKey, QStringLiteral("Voucher_id"), [this] { return QVariant(nextId); });
        }
        calls().Answer = [this](const QString &method, const QJsonArray &params) {
            if (method.endsWith(QStringLiteral("Amount")) || method.endsWith(QStringLiteral("AmountUser")))
                return QJsonArray{balance};
            if (method == QStringLiteral("TMethodAdmin.DLookup"))
                return QJsonArray{QString(QStringLiteral("name of ") + DecodeFreeText(params[2].toString()))};
            return QJsonArray{true};
        };
        SetRights(true);
        SetMasterReportOutput([this](TReport &report) {
            printed << report.Variable(QStringLiteral("DebFooter")).isValid();
            printedPages << report.PageCount();
        });
    }
    void TearDown() override
    {
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
        SetQueryPicker(nullptr);
        ScreenRights() = m_savedRights;
        UserInfo() = m_savedUser;
    }

    void SetRights(bool canEdit, bool canOpen = true)
    {
        ScreenRights().clear();
        for (const TCashVoucherMember &member : CashVoucherMembers())
            ScreenRights().append(vhtest::ScreenRight(member.screenKey, canOpen, true, canEdit, true));
    }

    // The server calls of a method so far.
    QList<QJsonArray> CallsOf(const QString &method) const
    {
        QList<QJsonArray> found;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.") + method)
                found << call.Params;
        }
        return found;
    }

    static TCashVoucherDialog *Open(TCashVoucherKind kind, int voucherNo)
    {
        TCashVoucherDialog *dialog = ShowCashVoucher(kind, voucherNo);
        if (dialog) {
            EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog->Voucher()->Active(); }));
        }
        return dialog;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    TzSecUserInfo m_savedUser;
    int nextId = 41;
    QString balance = QStringLiteral("1234.5");
    QList<bool> printed;
    QList<int> printedPages;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// A new voucher of each member starts with its type and pay method, today, the user and no
// amount; it asks for its voucher only (number 0 of its type) on its own provider.
TEST_F(CashVouchersWindow, NewVoucherStartsWithTheMembersValues)
{
    const int today = DateToDateInt(QDateTime::currentDateTime());
    for (const TCashVoucherMember &member : CashVoucherMembers()) {
        SCOPED_TRACE(member.formClass.toStdString());
        calls().Calls.clear();
        QPointer<TCashVoucherDialog> dialog = Open(member.kind, 0);
        ASSERT_TRUE(dialog);
        TClientDataSet &data = *dialog->Voucher();
        EXPECT_EQ(data.State(), dsInsert);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Voucher_type"))->AsInteger(), member.voucherType);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Pay_method"))->AsInteger(), member.payMethod);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Voucher_date"))->AsInteger(), today);
        EXPECT_EQ(data.FieldByName(QStringLiteral("User_id"))->AsInteger(), 7);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Debits"))->AsCurrency(), Money());
        EXPECT_EQ(data.FieldByName(QStringLiteral("Credits"))->AsCurrency(), Money());
        EXPECT_FALSE(data.FieldByName(QStringLiteral("Deleted"))->AsBoolean());
        EXPECT_EQ(data.FieldByName(QStringLiteral("UserName"))->AsString(), QStringLiteral("clerk"));
        EXPECT_EQ(dialog->TimeEdit()->time().hour(), QTime::currentTime().hour());
        EXPECT_EQ(dialog->PrintButton()->isVisibleTo(dialog), !member.expense);
        EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("xRemarks")) != nullptr, !member.expense);
        EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("xExpense_id")) != nullptr, member.expense);
        const auto sql = CallsOf(QStringLiteral("SetProviderSQLEncr"));
        ASSERT_EQ(sql.size(), 1);
        EXPECT_EQ(LetterPairDecode(sql[0][0].toString()), member.screenKey);
        EXPECT_TRUE(
            DecodeFreeText(sql[0][1].toString())
                .contains(QStringLiteral("Where (Voucher_type = %1) And (Voucher_id = 0)").arg(member.voucherType)));
        dialog->close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The balance comes from the member's own server method, once for the record however often the
// fields are worked out again, and shows in the one amount form, its halalas kept (whole units
// showed 1,234 for 1,234.50, and the figures beside it stopped adding up).
TEST_F(CashVouchersWindow, BalanceIsAskedOncePerRecordAndRounded)
{
    struct Case
    {
        const char *name;
        TCashVoucherKind kind;
        const char *method;
        const char *balance;
        const char *shown;
    };
    const Case cases[] = {
        {"cash with halalas", cvCashDraw, "CashAmountUser", "1234.5", "1,234.50"},
        {"cash, a half halala to the even digit", cvCashDeposit, "CashAmountUser", "1235.505", "1,235.50"},
        {"nothing in the box", cvExpenseDraw, "CashAmountUser", "0", "0.00"},
        {"cheques", cvChequeDraw, "CheckAmount", "987.25", "987.25"},
        {"cards", cvCreditCardDraw, "CreditCardAmount", "-300", "-300.00"},
        {"insurance in", cvInsuranceDeposit, "CashInsuranceAmountUser", "10.5", "10.50"},
        {"insurance out", cvInsuranceDraw, "CashInsuranceAmountUser", "11.5", "11.50"},
    };
    const int today = DateToDateInt(QDateTime::currentDateTime());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls().Calls.clear();
        balance = QLatin1String(c.balance);
        QPointer<TCashVoucherDialog> dialog = Open(c.kind, 0);
        ASSERT_TRUE(dialog);
        const TCashVoucherMember &member = dialog->Member();
        TClientDataSet &data = *dialog->Voucher();
        for (int amount : {5, 50, 500})
            data.FieldByName(member.amountField)->SetAsCurrency(Money(amount));
        EXPECT_EQ(data.FieldByName(member.balanceField)->DisplayText(), QLatin1String(c.shown));
        auto *shown = Child<Tx11dbText>(*dialog, QStringLiteral("x") + member.balanceField);
        EXPECT_EQ(shown->Caption(), QLatin1String(c.shown));
        const auto asked = CallsOf(QLatin1String(c.method));
        EXPECT_EQ(asked.size(), 1);
        if (asked.isEmpty()) {
            dialog->close();
            continue;
        }
        // The user before the date for the two cash methods, the date first for the others.
        const bool userFirst = member.balanceMethod == cbCashAmountUser
            || member.balanceMethod == cbCashInsuranceAmountUser;
        EXPECT_EQ(asked[0][userFirst ? 0 : 1].toInt(), 7);
        EXPECT_EQ(asked[0][userFirst ? 1 : 0].toInt(), today);
        dialog->close();
    }
}

// Before a save: no date, a draw of 0, a negative amount on any member are refused with the
// member's message and the record stays in insert; a deposit of 0 goes.
TEST_F(CashVouchersWindow, SaveRefusesABadDateOrAmount)
{
    struct Case
    {
        const char *name;
        TCashVoucherKind kind;
        int date;
        Money amount;
        QString message; // empty: saved
    };
    const Case cases[] = {
        {"no date", cvCashDeposit, 0, Money(10), QStringLiteral("Invalid date.")},
        {"draw of 0", cvCashDraw, -1, Money(), QStringLiteral("Incorrect amount of money.")},
        {"cheque draw of 0", cvChequeDraw, -1, Money(), QStringLiteral("Incorrect amount of money.")},
        {"negative deposit", cvCashDeposit, -1, Money(-20), QStringLiteral("Incorrect amount of money.")},
        {"negative insurance deposit", cvInsuranceDeposit, -1, Money(-1), QStringLiteral("Incorrect amount of money.")},
        {"deposit of 0", cvCashDeposit, -1, Money(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        fake().ApplyCalls = 0;
        QPointer<TCashVoucherDialog> dialog = Open(c.kind, 0);
        ASSERT_TRUE(dialog);
        TClientDataSet &data = *dialog->Voucher();
        if (c.date >= 0)
            data.FieldByName(QStringLiteral("Voucher_date"))->SetAsInteger(c.date);
        data.FieldByName(dialog->Member().amountField)->SetAsCurrency(c.amount);
        Click(*dialog, "btnSave");
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            EXPECT_EQ(fake().ApplyCalls, 1);
            EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.isNull(); }));
        } else {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_EQ(fake().ApplyCalls, 0);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(data.State(), dsInsert);
            dialog->close();
        }
    }
}

// A save takes the amount as typed, sends the voucher on the member's provider, which numbers it
// as it saves it (no number asked first, no refresh of the provider the dialog opens afresh),
// prints the saved voucher and closes the dialog.
TEST_F(CashVouchersWindow, SaveIsNumberedPrintedAndClosed)
{
    QPointer<TCashVoucherDialog> dialog = Open(cvChequeDraw, 0);
    ASSERT_TRUE(dialog);
    TClientDataSet &data = *dialog->Voucher();
    // The amount typed with its decimal point, which the edit keeps.
    dialog->AmountEdit()->setFocus();
    dialog->AmountEdit()->selectAll();
    QTest::keyClicks(dialog->AmountEdit(), QStringLiteral("-250.5"));
    EXPECT_EQ(dialog->AmountEdit()->text(), QStringLiteral("250.5"));
    data.FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("bank"));
    calls().Calls.clear();
    Click(*dialog, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(CallsOf(QStringLiteral("Get_Next_ID")).isEmpty());
    EXPECT_TRUE(CallsOf(QStringLiteral("RefreshProvider")).isEmpty());
    const QList<QVariantList> rows = fake().Rows(QStringLiteral("Cheque_Draw"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 41);
    EXPECT_EQ(rows[0][1].toInt(), 9);
    EXPECT_EQ(rows[0][7].toInt(), 1) << "pay method";
    EXPECT_EQ(rows[0][10].value<Money>(), Money::fromRaw(2505000));
    EXPECT_EQ(printed.size(), 1);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.isNull(); }));
}

// A save the server refuses shows its reason in the user's language; the dialog stays with the
// amount and remarks the user typed, and the next save sends them again.
TEST_F(CashVouchersWindow, RefusedSaveKeepsTheInput)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        messages.clear();
        printed.clear();
        fake().ApplyCalls = 0;
        fake().RefuseRow(QStringLiteral("Cash_Draw"), QStringLiteral("Debits"), QVariant::fromValue(Money(900)),
                         kBelowZero);
        QPointer<TCashVoucherDialog> dialog = Open(cvCashDraw, 0);
        ASSERT_TRUE(dialog);
        TClientDataSet &data = *dialog->Voucher();
        data.FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money(900));
        data.FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("petty cash"));
        Click(*dialog, "btnSave");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(
            messages,
            QStringList{(arabic ? QStringLiteral("خطأ: ") : QStringLiteral("Error: ")) + LangErrorText(kBelowZero)});
        EXPECT_EQ(fake().ApplyCalls, 1);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Debits"))->AsCurrency(), Money(900));
        EXPECT_EQ(data.FieldByName(QStringLiteral("Remarks"))->AsString(), QStringLiteral("petty cash"));
        EXPECT_EQ(dialog->AmountEdit()->text().remove(u',').toDouble(), 900.0);
        EXPECT_TRUE(printed.isEmpty());

        // The user lowers the amount: the unsent voucher is still theirs to change.
        fake().ClearRefusals();
        messages.clear();
        data.Edit();
        data.FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money(300));
        Click(*dialog, "btnSave");
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(fake().Rows(QStringLiteral("Cash_Draw")).size(), arabic ? 2 : 1);
        EXPECT_EQ(printed.size(), 1);
        EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.isNull(); }));
        ++nextId;
    }
}

// Without "Open" nothing opens and nothing is said; without "Edit" a saved voucher cannot be
// changed, with the permission message; the print openers print the saved voucher and close.
TEST_F(CashVouchersWindow, RightsGuardOpeningAndEditing)
{
    fake().SetTable(QStringLiteral("Cash_Deposit"), VoucherFields(), {VoucherRow(5, 3, 0, 250, 9, true)});
    SetRights(true, false);
    EXPECT_EQ(ShowCashVoucher(cvCashDeposit, 5), nullptr);
    PrintCashDeposit(5);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    SetRights(false);
    QPointer<TCashVoucherDialog> dialog = Open(cvCashDeposit, 5);
    ASSERT_TRUE(dialog);
    TClientDataSet &data = *dialog->Voucher();
    EXPECT_EQ(data.State(), dsBrowse);
    EXPECT_EQ(Child<Tx11dbText>(*dialog, QStringLiteral("xDeletedStatus"))->Caption(),
              QStringLiteral("This record is deleted"));
    EXPECT_EQ(data.FieldByName(QStringLiteral("UserName"))->AsString(), QStringLiteral("name of User_id=9"))
        << "the issuer of the voucher, not the user who reprints it";
    EXPECT_EQ(dialog->TimeEdit()->time(), TimeIntToTime(630));
    EXPECT_TRUE(dialog->PrintButton()->isEnabled());
    try {
        data.Edit();
    } catch (const EAbort &) {}
    EXPECT_EQ(data.State(), dsBrowse);
    EXPECT_EQ(messages, QStringList{kNoPermission});
    dialog->close();

    messages.clear();
    PrintCashDeposit(5);
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(printedPages, QList<int>{1});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TCashVoucherDialog *>(widget) && widget->isVisible())
            << "left open " << qobject_cast<TCashVoucherDialog *>(widget)->VoucherNo()
            << widget->objectName().toStdString();
}

// The expense kind is picked from list 11 in the user's language and may be left empty; the
// clock reads the same in both languages.
TEST_F(CashVouchersWindow, ExpenseKindIsPickedAndOptional)
{
    QStringList asked;
    SetQueryPicker(
        [&](const QString &sql, const QString &keyField, const QString &displayField, QString &text, int &key) {
            asked << sql << keyField << displayField;
            key = 3;
            text = displayField == QStringLiteral("Name_a") ? QStringLiteral("كهرباء") : QStringLiteral("Electricity");
            return true;
        });
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        asked.clear();
        QPointer<TCashVoucherDialog> dialog = Open(cvExpenseDraw, 0);
        ASSERT_TRUE(dialog);
        // The clock shows its hours before its minutes in both languages.
        // (a twelve-hour clock: "hh" with "AP" counts 1 to 12)
        EXPECT_TRUE(dialog->TimeEdit()->text().startsWith(
            dialog->TimeEdit()->time().toString(QStringLiteral("hh:mm AP")).left(5)))
            << dialog->TimeEdit()->text().toStdString();
        dialog->PickExpenseKind();
        EXPECT_EQ(asked,
                  (QStringList{ExpenseKindsSql(), QStringLiteral("Item_Id"),
                               arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e")}));
        EXPECT_EQ(dialog->Voucher()->FieldByName(QStringLiteral("Expense_id"))->AsInteger(), 3);
        EXPECT_EQ(Child<Tx11Label>(*dialog, QStringLiteral("xExpenseName"))->Caption(),
                  arabic ? QStringLiteral("كهرباء") : QStringLiteral("Electricity"));
        dialog->close();
    }

    QPointer<TCashVoucherDialog> dialog = Open(cvExpenseDraw, 0);
    ASSERT_TRUE(dialog);
    dialog->Voucher()->FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money(75));
    Click(*dialog, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const QList<QVariantList> rows = fake().Rows(QStringLiteral("Cash_Expence_Draw"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0][8].isNull()) << "no expense kind";
}

// Each dialog in both languages, for the eye (VH_SCREENSHOT_DIR).
TEST_F(CashVouchersWindow, Screenshots)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    if (shots.isEmpty())
        GTEST_SKIP() << "VH_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);
    for (const bool arabic : {false, true}) {
        vhtest::AppLanguage language(arabic);
        for (const TCashVoucherMember &member : CashVoucherMembers()) {
            QPointer<TCashVoucherDialog> dialog = Open(member.kind, 0);
            ASSERT_TRUE(dialog);
            dialog->Voucher()->FieldByName(member.amountField)->SetAsCurrency(Money(1250));
            const QString name = QStringLiteral("cash-voucher-%1-%2.png").arg(member.formClass, arabic ? "ar" : "en");
            EXPECT_TRUE(dialog->grab().save(QDir(shots).filePath(name)));
            dialog->close();
        }
    }
}

} // namespace
