#pragma once

// The tenants list: a child window of the main form (screen key "Setup_Tenants") listing the
// tenants with the names of their identity type, nationality, religion and job, filtered by
// those four codes. Add and a double click open the tenant's detail window; Delete removes the
// current tenant on the server, which refuses a tenant a lease names (the refusal is shown and
// the tenant stays); Print prints "TenantsList". The grid edits the names and "Is available" in
// place: editing needs the "Edit" right of the detail screen, and a posted row is applied at once.

#include "client/Window_Base.h"

#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11EditButton;
class Tx11Form;
class Tx11Label;
class Tx11dbGrid;
struct TTenantsFilter;

class TSetupTenants : public TListWindow
{
    Q_OBJECT

public:
    explicit TSetupTenants(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Data() const { return m_data.get(); }

    // The filters' order: religion, job, nationality, identity type.
    enum TFilter { ReligionFilter, JobFilter, NationFilter, IdTypeFilter, FilterCount };
    Tx11EditButton *FilterEdit(TFilter filter) const { return m_filters[filter].edit; }
    Tx11Label *FilterName(TFilter filter) const { return m_filters[filter].name; }

    void Search();
    void OpenTenants(const QString &sql);
    void ClearFilters();
    void AddTenant();
    void DeleteTenant();
    void EditTenant();
    void Print();
    // Closes the window (its child-window frame when it has one).
    void CloseForm();

private:
    struct TFilterRow
    {
        Tx11EditButton *edit = nullptr;
        Tx11Label *name = nullptr;
    };

    void BuildControls();
    QWidget *BuildFilterPanel();
    void BuildTexts();
    void BindEvents();
    void FormOpen();
    void PickFilter(TFilter filter);
    TTenantsFilter Filter() const;
    int CurrentTenantId() const;

    Tx11Form *m_fx = nullptr;
    Tx11dbGrid *m_g = nullptr;
    TFilterRow m_filters[FilterCount];
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
};

// Opens the list when the user may open "Setup_Tenants".
void ShowSetupTenants();
