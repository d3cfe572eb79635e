#pragma once

// The daily cash books of the rent and the insurance cash box. At most one of each is open; the
// openers check the "Open" right themselves and say nothing when it is refused.
//
// A book lists one day's vouchers of its types (cancelled ones too), of every user or of the user
// chosen from the User menu, and shows under the list each pay method's balance before the day,
// the day's credits and debits and the balance after them, as the server computes them. Prior,
// Next and Date move the day; the new-voucher buttons open the cash-box vouchers; Print Voucher
// reprints the current row's voucher; Delete cancels it through the server, which refuses what its
// rules refuse (the refusal is shown and nothing changes); Print prints the day. The book reads
// the day again whenever it comes back to the front.

#include "client/voucher/Cash_Books_Rules.h"

#include "client/Window_Base.h"

#include <memory>

class QMenu;
class TClientDataSet;
class TsSpeedButtonMod;
class TDataSource;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;

class TCashBook : public TListWindow
{
    Q_OBJECT

public:
    explicit TCashBook(const TCashBookMember &member, QWidget *parent = nullptr);

    const TCashBookMember &Member() const { return m_member; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Vouchers() const { return m_vouchers.get(); }
    Tx11dbGrid *Grid() const { return m_g; }
    QMenu *UsersMenu() const { return m_menu; }
    int Day() const { return m_day; }
    int SelectedUserId() const { return m_userId; }

    // Reads the day's vouchers and balances (the errors shown; the list stays as it was).
    void LoadDay();
    void SetDay(int day);
    // The user filter: 0 for every user; the caption shown beside it.
    void ChooseUser(int userId, const QString &caption);
    // Rebuilds the users menu from the server (the "all users" item first).
    void BuildUsersMenu();
    // Cancels the current row's voucher through the server after the user confirms.
    void DeleteVoucher();
    void PrintVoucher();
    void Print();

private:
    void BuildControls();
    QWidget *BuildBalancePanel();
    void BuildGrid();
    void FormOpen();
    void ShowBalances();
    void AfterScroll();
    void NewVoucher(const TBookNewVoucher &entry);
    void PickDay();
    void PopUpUsers();
    QString AllUsersText() const;

    const TCashBookMember &m_member;
    int m_day = 0;
    int m_userId = 0;
    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11Label *m_dateName = nullptr;
    Tx11Label *m_selectedUser = nullptr;
    Tx11Label *m_userName = nullptr;
    Tx11Label *m_remarks = nullptr;
    QList<Tx11Label *> m_figures; // by row (cash, cards, cheques, total): previous, credits, debits, current
    TsSpeedButtonMod *m_userButton = nullptr;
    TsSpeedButtonMod *m_deleteButton = nullptr;
    TsSpeedButtonMod *m_printButton = nullptr;
    QMenu *m_menu = nullptr;
    std::unique_ptr<TClientDataSet> &m_vouchers;
    std::unique_ptr<TDataSource> &m_source;
};

void ShowCashBook();
void ShowCashInsuranceBook();
