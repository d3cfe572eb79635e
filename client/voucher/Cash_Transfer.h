#pragma once

// Transfers between two users' cash boxes (rent and insurance): the new-transfer dialogs and the
// lists. The openers check the "Open" right themselves and say nothing when it is refused.
//
// The dialog takes the giving and the receiving user (each from the users picker, with their
// balance shown), the date, the time, the amount and a remark, checks them and has the server
// write the transfer row and its two vouchers (a draw of the giver, a deposit to the receiver) in
// one transaction; a refusal is shown and the dialog keeps what the user typed. The list shows
// one day's transfers of every user (cancelled ones too); its New opens the dialog, its Delete
// cancels the current transfer (the row and both vouchers) through the server, and Print prints
// the day.

#include "client/voucher/Cash_Transfer_Rules.h"

#include <QDialog>
#include "client/Window_Base.h"

#include <memory>

class QLineEdit;
class QTimeEdit;
class TVoucherAmountEdit;
class TsSpeedButtonMod;
class TClientDataSet;
class TDataSource;
class Tx11Edit;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;

class TNewCashTransfer : public QDialog
{
    Q_OBJECT

public:
    explicit TNewCashTransfer(const TCashTransferMember &member, QWidget *parent = nullptr);
    ~TNewCashTransfer() override;

    Tx11Form *Fx() const { return m_fx; }
    int Date() const { return m_date; }
    void SetDate(int day);
    // A user picked for a side: its number, name and balance shown.
    void SetUserFrom(int user, const QString &name);
    void SetUserTo(int user, const QString &name);
    // The typed transfer as the dialog would send it.
    TTransferInput Input() const;
    // Checks and sends the transfer; true when the server saved it (the dialog then closes).
    bool Save();
    // The numbers the server gave the saved transfer and its vouchers.
    int TransferId() const { return m_transferId; }
    int DrawVoucherId() const { return m_drawId; }
    int DepositVoucherId() const { return m_depositId; }

private:
    struct TSide;

    void BuildControls();
    QWidget *BuildSide(TSide &side, const char *box, const QString &arabic, const QString &english, const char *edit,
                       const char *label, const char *balance);
    void PickUser(TSide &side);
    void SetUser(TSide &side, int user, const QString &name);
    void ShowBalance(TSide &side);
    void PickDay();

    const TCashTransferMember &m_member;
    Tx11Form *m_fx = nullptr;
    QLineEdit *m_number = nullptr;
    Tx11EditButton *m_dateEdit = nullptr;
    QTimeEdit *m_time = nullptr;
    Tx11Edit *m_remarks = nullptr;
    TVoucherAmountEdit *m_amount = nullptr;
    std::unique_ptr<TSide> m_from;
    std::unique_ptr<TSide> m_to;
    int m_date = 0;
    int m_transferId = 0;
    int m_drawId = 0;
    int m_depositId = 0;
};

class TCashTransferList : public TListWindow
{
    Q_OBJECT

public:
    explicit TCashTransferList(const TCashTransferMember &member, QWidget *parent = nullptr);

    const TCashTransferMember &Member() const { return m_member; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Transfers() const { return m_transfers.get(); }
    int Day() const { return m_day; }

    void SetDay(int day);
    void LoadDay();
    // Opens the new-transfer dialog (the right of the list's New first), then reads the day again.
    void NewTransfer();
    // Cancels the current transfer through the server after the user confirms.
    void DeleteTransfer();
    void Print();

private:
    void BuildControls();
    void FormOpen();
    void AfterScroll();
    void PickDay();

    const TCashTransferMember &m_member;
    int m_day = 0;
    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11Label *m_dateName = nullptr;
    Tx11Label *m_selectedUser = nullptr;
    TsSpeedButtonMod *m_deleteButton = nullptr;
    std::unique_ptr<TClientDataSet> &m_transfers;
    std::unique_ptr<TDataSource> &m_source;
};

void ShowNewCashTransfer();
void ShowNewCashInsuranceTransfer();
void ShowCashTransfer();
void ShowCashInsuranceTransfer();
