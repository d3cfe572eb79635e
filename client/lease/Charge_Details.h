#pragma once

// The detail window of one damage or maintenance row charged to a lease (screen keys
// "Damages_Details" and "Maintenance_Details"). Made for a row number it edits that row; made
// with 0 it starts a new row for the lease and unit it was opened with (0 and 0: the user picks
// the unit, then a running lease of that unit). Save checks the row (a unit, a description),
// puts the current VAT percentage and the VAT of one unit of cost on it, applies it at once and
// has the server recompute the lease. A save the server refuses is shown, the window keeps what
// the user typed and the lease is not recomputed. Changing a saved row needs the "Edit" right.

#include "client/lease/Charges_Rules.h"

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11EditButton;
class Tx11Form;
class Tx11dbEdit;

class TChargeDetails : public TDetailWindow
{
    Q_OBJECT

public:
    TChargeKind Kind() const { return m_kind; }
    int ChargeId() const { return m_chargeId; }
    int LeaseId() const { return m_leaseId; }
    int UnitId() const { return m_unitId; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Charge() const { return m_charge.get(); }

    // The pickers behind the "..." buttons: on confirmation the row goes into edit and takes the
    // picked key or date.
    void PickUnit();
    void PickLease();
    // Which: 0 the date (the start of a maintenance), 1 the end of a maintenance.
    void PickDateOf(int which);

protected:
    TChargeDetails(TChargeKind kind, int chargeId, int leaseId, int unitId, QWidget *parent);

private:
    void BuildControls();
    QWidget *BuildFields();
    void BindEvents();
    void FormOpen();
    void NewRecord();
    void BeforePost();
    void AfterPost();
    void EnsureEditing();
    void ShowDates();
    QString DateField(int which) const;

    TChargeKind m_kind;
    int m_chargeId = 0;
    int m_leaseId = 0;
    int m_unitId = 0;
    Tx11Form *m_fx = nullptr;
    Tx11dbEdit *m_firstDescription = nullptr;
    Tx11EditButton *m_dates[2] = {nullptr, nullptr};
    std::unique_ptr<TClientDataSet> &m_charge;
    std::unique_ptr<TDataSource> &m_source;
};

class TDamageDetails : public TChargeDetails
{
    Q_OBJECT

public:
    TDamageDetails(int damageId, int leaseId, int unitId, QWidget *parent = nullptr)
        : TChargeDetails(TChargeKind::Damage, damageId, leaseId, unitId, parent)
    {}
};

class TMaintnanceDetails : public TChargeDetails
{
    Q_OBJECT

public:
    TMaintnanceDetails(int maintenanceId, int leaseId, int unitId, QWidget *parent = nullptr)
        : TChargeDetails(TChargeKind::Maintenance, maintenanceId, leaseId, unitId, parent)
    {}
};
