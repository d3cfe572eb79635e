#pragma once

// The seven cash-box vouchers: money entering or leaving a user's cash box outside any lease.
// Each opener checks the "Open" right on its screen key itself and says nothing when it is
// refused; voucher number 0 opens a new voucher.
//
// One dialog serves all seven (TCashVoucherDialog); its member (Cash_Voucher_Rules) says what
// it does differently. A new voucher gets today, now, the logged-in user and the member's type
// and pay method. Save checks the date and the amount, sends the voucher to the server, which
// numbers it and may refuse a draw its box cannot pay (the refusal is shown in the user's
// language and the dialog keeps what the user typed), then reloads the saved voucher, prints it
// and closes. Changing a saved voucher needs the "Edit" right on the member's screen key.

#include "client/voucher/Cash_Voucher_Rules.h"

#include <QHash>
#include <QPair>
#include "client/Window_Base.h"

#include <memory>

class QTimeEdit;
class TClientDataSet;
class TDataSource;
class Tx11Form;
class Tx11Label;
class Tx11dbEdit;
class Tx11dbEditButton;
class TsSpeedButtonMod;

class TCashVoucherDialog : public TDetailWindow
{
    Q_OBJECT

public:
    TCashVoucherDialog(TCashVoucherKind kind, int voucherNo, QWidget *parent = nullptr);

    const TCashVoucherMember &Member() const { return m_member; }
    // The voucher shown: 0 for a new one until it is saved, then the number the server gave it.
    int VoucherNo() const { return m_voucherNo; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Voucher() const { return m_data.get(); }
    Tx11dbEdit *AmountEdit() const { return m_amount; }
    QTimeEdit *TimeEdit() const { return m_time; }
    TsSpeedButtonMod *PrintButton() const { return m_print; }

    // The calendar button: on a confirmed day the record goes into edit and takes it.
    void PickVoucherDate();
    // The expense draw's picker: on confirmation the record takes the kind and its name is shown.
    void PickExpenseKind();
    // Prints the voucher shown with the member's report; false when nothing was printed.
    bool Print();

private:
    void BuildControls();
    QWidget *BuildFields();
    void BindEvents();
    void AddCalculatedFields();
    void FormOpen();
    void OpenVoucher();
    void ShowDateAndTimeAsText();
    void NewRecord();
    void CalcFields();
    Money BalanceAt(int userId, int date);
    QString IssuerName(int userId);
    void BeforeEdit();
    void BeforePost();
    void AfterPost();
    void ShowRecord();
    void TimeEdited();
    void EnsureEditing();

    const TCashVoucherMember &m_member;
    int m_voucherNo = 0;
    bool m_showingTime = false;
    Tx11Form *m_fx = nullptr;
    Tx11dbEdit *m_amount = nullptr;
    Tx11dbEditButton *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    Tx11Label *m_expenseName = nullptr;
    TsSpeedButtonMod *m_print = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
    // What the server said, per record shown: the balance by (user, date), the issuer by user.
    QHash<QPair<int, int>, Money> m_balances;
    QHash<int, QString> m_issuers;
};

// Makes the dialog of the member for the voucher (0: a new one) and shows it, when the
// logged-in user has the "Open" right on its screen key; nullptr (nothing said) without it.
TCashVoucherDialog *ShowCashVoucher(TCashVoucherKind kind, int voucherNo);
// The same, then prints the voucher and closes the dialog; false when nothing was printed.
bool PrintCashVoucher(TCashVoucherKind kind, int voucherNo);

void ShowCashDraw(int voucherNo);
void ShowCashDeposit(int voucherNo);
void ShowChequeDraw(int voucherNo);
void ShowCreditCardDraw(int voucherNo);
void ShowCashExpenseDraw(int voucherNo);
void ShowCashInsuranceDeposit(int voucherNo);
void ShowCashInsuranceDraw(int voucherNo);

// Print a saved voucher without showing its dialog (the cash books' reprints).
void PrintCashDraw(int voucherNo);
void PrintCashDeposit(int voucherNo);
void PrintChequeDraw(int voucherNo);
void PrintCreditCardDraw(int voucherNo);
void PrintCashInsuranceDeposit(int voucherNo);
void PrintCashInsuranceDraw(int voucherNo);
