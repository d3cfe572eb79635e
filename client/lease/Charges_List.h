#pragma once

// The list window of the damages or the maintenance charged to leases (screen keys
// "Damages_List" and "Maintenance_List"): a read-only grid filtered by tenant, unit and date(s).
// Add and a double click open the detail window (both need the "Add" right of the detail
// screen); Delete (the list's "Delete" right) deletes the current row at once and, when the
// server took it, has the server recompute the lease the row was charged to; Print shows the
// list's report ("12" or "15") over the listed rows.

#include "client/lease/Charges_Rules.h"

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11EditButton;
class Tx11Edit;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;

class TChargesList : public TListWindow
{
    Q_OBJECT

public:
    TChargeKind Kind() const { return m_kind; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Rows() const { return m_rows.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // Opens the list with the filter panel's condition.
    void Search();
    // The filter edits back to "0", the tenant's name and the dates shown emptied; the list stays.
    void ClearFilter();
    // The detail window of a new row (no lease, no unit) or of the current row.
    void AddRow();
    void OpenCurrentRow();
    // Deletes the current row and recomputes its lease when the server took the delete.
    void DeleteRow();
    void Print();
    // The calendar behind a date filter's button. Which: 0 the date (the start of a
    // maintenance), 1 the end of a maintenance.
    void PickDateFilter(int which);

protected:
    TChargesList(TChargeKind kind, QWidget *parent);

private:
    // A date filter: the edit holding the date integer, and the date as the user reads it.
    struct TDateFilter
    {
        Tx11EditButton *edit = nullptr;
        Tx11Edit *shown = nullptr;
    };

    void BuildControls();
    QWidget *BuildFilterPanel();
    void BuildGrid();
    void FormOpen();
    void OpenRows(const QString &sql);
    void PickTenant();
    void PickUnit();
    TChargeFilter Filter() const;
    int CurrentField(const QString &name) const;

    TChargeKind m_kind;
    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    Tx11EditButton *m_tenant = nullptr;
    Tx11Label *m_tenantName = nullptr;
    Tx11EditButton *m_unit = nullptr;
    TDateFilter m_dates[2]; // the date (the start of a maintenance), the end of a maintenance
    std::unique_ptr<TClientDataSet> &m_rows;
    std::unique_ptr<TDataSource> &m_source;
};

class TDamagesList : public TChargesList
{
    Q_OBJECT

public:
    explicit TDamagesList(QWidget *parent = nullptr) : TChargesList(TChargeKind::Damage, parent) {}
};

class TMaintenanceList : public TChargesList
{
    Q_OBJECT

public:
    explicit TMaintenanceList(QWidget *parent = nullptr) : TChargesList(TChargeKind::Maintenance, parent) {}
};
