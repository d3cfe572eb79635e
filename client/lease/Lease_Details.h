#pragma once

// The lease editor: one lease's header above its line tabs, with its vouchers, recomputation,
// ending and printing. A lease opens in one window: opening a lease that a window shows brings
// that window to the front; lease 0 starts a new lease in a new window. Nothing opens, and
// nothing is said, without the "Open" right on "Lease_Details".
//
// Whenever a lease's stored figures change (LeaseFiguresChanged: a recomputation after a save in
// a tab, a voucher or a charge, Recalc Lease, an ended lease) the window reads its lease again,
// unless the lease or a service line is being edited.
//
// The window computes only the three tax amounts and the taxed rent, and the end date or the
// period; every other money figure is the server's, asked for after each change of the lease.
// Saving runs the lease's checks, asks the server whether the unit is free for the period and
// applies the lease at once. A save the server refuses is shown and the lease stays in editing
// as the user typed it; only a save the server took marks the unit rented (a lease not ended),
// recomputes the lease on the server and reads it back.

#include "client/lease/Invoice_Print.h"

#include "client/Window_Base.h"

#include <functional>
#include <memory>

enum class TLeaseDateEntry;

class TClientDataSet;
class TDataSource;
class TField;
class TLeaseLines;
class Tx11CheckBox;
class Tx11Form;
class Tx11Label;

inline const QString LeaseDetailsKey = QStringLiteral("Lease_Details");

class TLeaseDetails : public TDetailWindow
{
    Q_OBJECT

public:
    explicit TLeaseDetails(int leaseId, QWidget *parent = nullptr);

    // The lease shown (0 until a new lease is saved).
    int LeaseId() const { return m_leaseId; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Lease() const { return m_lease.get(); }
    TLeaseLines *Lines() const { return m_lines; }
    // The toolbar's "Show Design", "Arabic Invoice" and "Simple Invoice".
    TInvoiceOptions InvoiceOptions() const;

    // Reads the lease again with its name labels and its lines.
    void LoadLease();

    // The pickers behind the "..." buttons: on confirmation the lease goes into editing and
    // takes the value.
    void PickEstate();
    void PickUnit();
    void PickTenant();
    void PickSponsor();
    void PickStartDate();
    void PickEndDate();
    void PickTransDate();
    void PickAffectDate();

    // The toolbar's commands on the lease shown; the lease is read again after each voucher
    // dialog.
    void Collect();
    void CollectInsurance();
    void Outlay();
    void Adjust();
    void OutlayInsurance();
    void RecalcLease();
    void EndLease();
    void PrintInvoice();
    void PrintLease();

private:
    void RunVoucher(const std::function<void()> &show);
    void ReadFiguresAgain();
    void BuildControls();
    QWidget *BuildFields();
    void BindEvents();
    void FormOpen();
    void OpenLease();
    void AttachFieldHandlers();
    void ShowNames();
    void NewRecord();
    void FieldChange(TField &field);
    void FieldExit(TLeaseDateEntry entry);
    void CompletePeriod(TLeaseDateEntry entry);
    void BeforePost();
    void RefuseUnitOutsideEstate(bool arabic);
    void AfterPost();
    void AfterCancel();
    void FillDefaultNotes();
    void EditLease();
    void PickDateInto(const char *field, bool spanFromDates);
    bool HasLease() const;
    int IntField(const char *name) const;

    int m_leaseId = 0;
    bool m_busy = false; // a tax recomputation is running
    bool m_resumingEdit = false; // back into editing after a refused save: no rights check
    Tx11Form *m_fx = nullptr;
    Tx11Label *m_estateName = nullptr;
    Tx11Label *m_tenantName = nullptr;
    Tx11Label *m_sponsorName = nullptr;
    Tx11CheckBox *m_arabicInvoice = nullptr;
    Tx11CheckBox *m_showDesign = nullptr;
    Tx11CheckBox *m_simpleInvoice = nullptr;
    TLeaseLines *m_lines = nullptr;
    std::unique_ptr<TClientDataSet> &m_lease;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens an editor for the lease (0: a new lease) when the logged-in user has the "Open" right on
// "Lease_Details"; without it nothing opens and nothing is said. A lease an editor shows already
// brings that editor to the front instead.
void ShowLeaseDetails(int leaseId);
