#pragma once

// The "Damages" and "Maintenance" tabs of the lease editor: the lease's damage or maintenance
// rows as a read-only list. Add and a double click open the row's detail window (the "Add" right
// on the detail window's screen); Delete (the "Delete" right on the lease editor's screen)
// deletes the current row without a question, applies it and recomputes the lease; Print prints
// the row's invoice.

#include "client/Window_Base.h"
#include "client/lease/Invoice_Print.h"

#include "widgets/Pellix11_Controls.h"

#include <functional>
#include <memory>

class TClientDataSet;
class TDataSource;
class Tx11dbGrid;

// A column of the list: its field in each language and its titles.
struct TLeaseChargeColumn
{
    const char *fieldA;
    const char *fieldE;
    QString arabic, english;
    int width; // 0: shares the width the others leave
};

// What tells the two tabs apart.
struct TLeaseChargeKind
{
    const char *objectName; // the tab's object name; its buttons' names carry it too
    QString captionArabic, captionEnglish;
    QString providerName;
    QString (*sql)(int leaseId);
    QString detailScreenKey; // whose "Add" right opens the detail window
    QString idField; // the row's number within its unit
    std::function<void(int id, int leaseId, int unitId)> showDetails;
    std::function<void(int leaseId, int id, const TInvoiceOptions &options)> print;
    QList<TLeaseChargeColumn> columns;
};

const TLeaseChargeKind &LeaseDamagesKind();
const TLeaseChargeKind &LeaseMaintenanceKind();

class TLeaseChargesTab : public Tx11TabSheet, private TWindowKeep
{
    Q_OBJECT

public:
    TLeaseChargesTab(const TLeaseChargeKind &kind, QWidget *parent = nullptr);

    void SetInvoiceOptions(std::function<TInvoiceOptions()> options) { m_options = std::move(options); }
    // Opens the lease's rows; lease 0 closes them.
    void Load(int leaseId, int unitId);

    TClientDataSet *Rows() const { return m_rows.get(); }
    Tx11dbGrid *Grid() const { return m_g; }

    // The toolbar's handlers and the double click.
    void AddRow();
    void OpenRow();
    void DeleteRow();
    void PrintRow();
    void RefreshRows();

private:
    void BuildGrid();

    TLeaseChargeKind m_kind;
    int m_leaseId = 0;
    int m_unitId = 0;
    std::function<TInvoiceOptions()> m_options;
    std::unique_ptr<TClientDataSet> &m_rows;
    std::unique_ptr<TDataSource> &m_source;
    Tx11dbGrid *m_g = nullptr;
};
