#pragma once

// The books' and transfers' tests' steps: a child control and a click by name (the master
// screens' steps), the message boxes answered from the event loop with their texts kept (a
// question answered Yes, or No when AnswerYes is cleared; any other box Ok), and vouchers saved
// through the server as the voucher dialogs save them.

#include "client/Server_Calls.h"
#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ModalAnswer.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>

struct TMessageAnswers
{
    bool AnswerYes = true;
    QStringList Texts;
    vhtest::ModalAnswer<TPellix11FormMsg> Answer{[this](TPellix11FormMsg *box) {
        Texts << box->InfoLabel()->text();
        if (box->YesButton()->isVisible())
            (AnswerYes ? box->YesButton() : box->NoButton())->click();
        else
            box->OkButton()->click();
    }};
};

struct TTestVoucher
{
    int day, type, payMethod, user;
    Money credits, debits;
    int lease = 0, tenant = 0;
};

// Saves the vouchers, in order, through the server's apply, which numbers them, checks them and
// posts them (and refuses one that takes a box below zero); false when it refused any. A payment
// by cheque carries a cheque number, bank and maturity date, one by card a card number. The server
// records a voucher as its session user's: logIn(user) logs the session in as the voucher's user
// before it is saved, whenever that changes (none: every voucher is the logged-in user's).
inline bool SaveTestVouchers(const QList<TTestVoucher> &vouchers, const std::function<void(int user)> &logIn = {})
{
    std::unique_ptr<TClientDataSet> rows;
    const QString provider = QStringLiteral("TestVouchers");
    OpenClientDataSet(rows, provider, QStringLiteral("Select * From Vouchers Where Voucher_id=0"));
    if (!rows || !rows->Active())
        return false;
    int current = -1;
    for (const TTestVoucher &v : vouchers) {
        if (logIn && v.user != current)
            logIn(v.user);
        current = v.user;
        rows->Append();
        const QList<QPair<const char *, int>> values = {{"Voucher_id", 0},           {"Voucher_type", v.type},
                                                        {"Voucher_date", v.day},     {"Voucher_time", 900},
                                                        {"Pay_method", v.payMethod}, {"User_id", v.user}};
        for (const auto &[field, value] : values)
            rows->FieldByName(QLatin1String(field))->SetAsInteger(value);
        rows->FieldByName(QStringLiteral("Lease_ID"))->SetAsInteger(v.lease);
        rows->FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(v.tenant);
        if (v.payMethod == 1 || v.payMethod == 2)
            rows->FieldByName(QStringLiteral("Check_id"))->SetAsString(QStringLiteral("100234"));
        if (v.payMethod == 1) {
            rows->FieldByName(QStringLiteral("Check_bank"))->SetAsString(QStringLiteral("Bank"));
            rows->FieldByName(QStringLiteral("Check_date"))->SetAsInteger(v.day);
        }
        rows->FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("voucher of type %1").arg(v.type));
        rows->FieldByName(QStringLiteral("Credits"))->SetAsCurrency(v.credits);
        rows->FieldByName(QStringLiteral("Debits"))->SetAsCurrency(v.debits);
        rows->Post();
        if (!ApplyProviderUpdates(*rows, provider, true))
            return false;
    }
    return true;
}
