#pragma once

// The "Expenses" tab of the lease editor: the lease's services (table Bills_c) edited in the
// grid. The "Add", "Edit" and "Delete" rights on the lease editor's screen and the same right on
// the Expenses screen guard the rows; a row
// is checked before it is saved, applied to the server at once and followed by the server's
// recomputation of the lease. A row the server refuses stays as the user typed it, with the
// server's reason shown, and the lease is not recomputed.

#include "client/Window_Base.h"
#include "client/lease/Invoice_Print.h"

#include "widgets/Pellix11_Controls.h"

#include <functional>
#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11dbGrid;

// The screen key whose rights guard the lines of a lease.
inline const QString LeaseLinesScreenKey = QStringLiteral("Lease_Details");
// The Expenses screen, whose rights guard the service lines as well.
inline const QString ExpensesScreenKey = QStringLiteral("Rent_Services");

// Names a line tab, gives it its captions and fills it with its toolbar above its grid.
void SetUpLinesTab(Tx11TabSheet *tab, const QString &name, const QString &arabic, const QString &english,
                   QWidget *toolBar, QWidget *grid);

class TLeaseServicesTab : public Tx11TabSheet, private TWindowKeep
{
    Q_OBJECT

public:
    explicit TLeaseServicesTab(QWidget *parent = nullptr);

    void SetInvoiceOptions(std::function<TInvoiceOptions()> options) { m_options = std::move(options); }
    // Opens the service names and the lease's services; lease 0 closes them.
    void Load(int leaseId, int unitId);

    TClientDataSet *Services() const { return m_services.get(); }
    TClientDataSet *ServiceNames() const { return m_names.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // The toolbar's handlers.
    void RefreshServices();
    void PrintService();

private:
    void BuildFields();
    void BuildGrid();
    void BindEvents();
    void NewService();
    void CheckService();
    void ApplyAndRecompute();
    void ApplyDeleteAndRecompute();

    int m_leaseId = 0;
    int m_unitId = 0;
    std::function<TInvoiceOptions()> m_options;
    std::unique_ptr<TClientDataSet> &m_names;
    std::unique_ptr<TClientDataSet> &m_services;
    std::unique_ptr<TDataSource> &m_source;
    Tx11dbGrid *m_g = nullptr;
};
