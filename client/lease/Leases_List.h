#pragma once

// The leases list: a child window of the main form (screen key "Leases_List") listing the lease
// contracts through the contract query, filtered by fifteen filters. From the current row a lease
// is opened (double click), added, deleted, recomputed or ended, its five vouchers are issued, and
// its invoice and contract printed; Print shows the list's report "LeaseList".
//
// The server refuses to delete a lease that vouchers or lines name and says why; a deleted lease
// and an ended one leave the list read again. Each action checks its right first and ends with
// the permission message without it.

#include "client/Window_Base.h"

#include <memory>

class QRadioButton;
class TClientDataSet;
class TDataSource;
class Tx11CheckBox;
class Tx11Edit;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;
struct TInvoiceOptions;
struct TLeasesFilter;

class TLeasesList : public TListWindow
{
    Q_OBJECT

public:
    explicit TLeasesList(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Leases() const { return m_leases.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // Opens the list with the filter panel's condition.
    void Search();
    // Every code and date edit back to "0", names, section and date texts emptied, both radio
    // buttons cleared; the list stays as it is.
    void ClearFilter();
    // The current row's lease deleted on the server after the question; the list is read again
    // when it went, the server's reason shown when it did not.
    void DeleteLease();
    // The server's recomputation of the current row's lease.
    void RecalcLease();
    // The current row's lease ended after the question; a failure is shown, a success reads the
    // list again.
    void EndLease();
    // The list's report of the user's language, over the listed rows.
    void Print();
    // The contract of the current row.
    void PrintLease();
    // The invoice of the current row.
    void PrintInvoice();

private:
    struct TCodeFilter;
    struct TDateFilter;
    enum class TVoucher;

    void BuildControls();
    QWidget *BuildFilterPanel();
    QWidget *BuildOptions();
    void BuildGrid();
    void FormOpen();
    void PickCode(const TCodeFilter &filter);
    void PickDate(const TDateFilter &filter);
    TLeasesFilter Filter() const;
    TInvoiceOptions InvoiceOptions() const;
    bool HasRow() const;
    int CurrentInt(const char *field) const;
    void AddLease();
    void OpenCurrentLease();
    void IssueVoucher(TVoucher voucher);

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11Edit *m_section = nullptr;
    QRadioButton *m_checkedOut = nullptr;
    QRadioButton *m_running = nullptr;
    Tx11CheckBox *m_design = nullptr;
    Tx11CheckBox *m_arabicInvoice = nullptr;
    Tx11CheckBox *m_simpleInvoice = nullptr;
    QList<TCodeFilter *> m_codes;
    QList<TDateFilter *> m_dates;
    std::unique_ptr<TClientDataSet> &m_leases;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens the list when the logged-in user has the "Open" right on "Leases_List"; says nothing
// when the right is refused.
void ShowLeasesList();
