/*
 * Shows one kind of lease charge as a read-only list, with all that differs between damages and
 * maintenance taken from a TLeaseChargeKind. Load keeps the lease and unit and opens the rows; the
 * toolbar's handlers then work on the current row of that data set. New and changed rows go
 * through the kind's detail window, whose saves refresh the list. A deletion is made in the data
 * set first, then applied to the server, and only then is the lease recomputed.
 */
#include "client/lease/Lease_Lines_Charges.h"

#include "client/Server_Calls.h"
#include "client/lease/Lease_Charges.h"
#include "client/lease/Lease_Lines_Rules.h"
#include "client/lease/Lease_Lines_Services.h"
#include "client/master/Master_Forms.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QHBoxLayout>

const TLeaseChargeKind &LeaseDamagesKind()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The description names a separate field for each language; the other columns name the
    // same field twice.
    static const TLeaseChargeKind kind{
        "Damages",
        QStringLiteral("التلفيات"),
        QStringLiteral("Damages"),
        LeaseDamagesProvider,
        LeaseDamagesSql,
        QStringLiteral("Damages_Details"),
        QStringLiteral("Damage_id"),
        ShowDamageDetails,
        PrintDamageInvoice,
        {
            {"Damage_id", "Damage_id", QStringLiteral("رقم التلفية"), QStringLiteral("Damage ID"), 90},
            {"Unit_ID", "Unit_ID", QStringLiteral("رقم الوحدة"), QStringLiteral("Unit  ID"), 70},
            {"Lease_ID", "Lease_ID", QStringLiteral("رقم العقد"), QStringLiteral("Lease ID"), 70},
            {"Damage_date", "Damage_date", QStringLiteral("تاريخ التلفية"), QStringLiteral("Damage date"), 95},
            {"DamageDescription_a", "DamageDescription_e", QStringLiteral("الوصف"), QStringLiteral("Description"), 0},
            {"Qty", "Qty", QStringLiteral("الكمية"), QStringLiteral("Qty"), 60},
            {"Cost", "Cost", QStringLiteral("التكلفة"), QStringLiteral("Cost"), 80},
        },
    };
    return kind;
}

const TLeaseChargeKind &LeaseMaintenanceKind()
{
    // Unlike the damages, the description here has a single field, shown in both languages.
    static const TLeaseChargeKind kind{
        "Maintenance",
        QStringLiteral("الصيانة"),
        QStringLiteral("Maintenance"),
        LeaseMaintProvider,
        LeaseMaintSql,
        QStringLiteral("Maintenance_Details"),
        QStringLiteral("Mantain_id"),
        ShowMaintenanceDetails,
        PrintMaintenanceInvoice,
        {
            {"Mantain_id", "Mantain_id", QStringLiteral("رقم الصيانه"), QStringLiteral("Main  ID"), 80},
            {"Unit_ID", "Unit_ID", QStringLiteral("رقم الوحدة"), QStringLiteral("Unit  ID"), 70},
            {"Lease_ID", "Lease_ID", QStringLiteral("رقم العقد"), QStringLiteral("Lease ID"), 70},
            {"Mantain_date", "Mantain_date", QStringLiteral("بداية الصيانة"), QStringLiteral("Start Date"), 95},
            {"Mantain_End_Date", "Mantain_End_Date", QStringLiteral("تاريخ الانتهاء"), QStringLiteral("End Date"), 95},
            {"Mantain_Description", "Mantain_Description", QStringLiteral("الوصف"), QStringLiteral("Description"), 0},
            {"Qty", "Qty", QStringLiteral("الكمية"), QStringLiteral("Qty"), 60},
            {"Cost", "Cost", QStringLiteral("التكلفة"), QStringLiteral("Cost"), 80},
        },
    };
    return kind;
}

// The kind is copied into the tab. The data set and the source are references to pointers obtained
// from the TWindowKeep base, so that base has to be constructed before them, and m_rows before
// m_source, which is built on it.
TLeaseChargesTab::TLeaseChargesTab(const TLeaseChargeKind &kind, QWidget *parent)
    : Tx11TabSheet(parent),
      TWindowKeep(this),
      m_kind(kind),
      m_rows(KeepDataSet()),
      m_source(KeepSource(m_rows.get()))
{
    // The grid comes first because m_g is passed to SetUpLinesTab below, which places it in the
    // layout.
    BuildGrid();
    SetUpLinesTab(
        this, QStringLiteral("Tab") + QLatin1String(kind.objectName), kind.captionArabic, kind.captionEnglish,
        NewToolBar(
            this,
            {
                {"Add", QStringLiteral("إضافة"), QStringLiteral("Add"), [this] { AddRow(); }, {}, atUserOnClick},
                {"Delete",
                 QStringLiteral("إلغاء"),
                 QStringLiteral("Delete"),
                 [this] { DeleteRow(); },
                 {},
                 atUserOnClick,
                 txBrowsingNotEmpty},
                {"Print", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { PrintRow(); }, {}, atUserOnClick},
                {"Refresh",
                 QStringLiteral("تحديث"),
                 QStringLiteral("Refresh"),
                 [this] { RefreshRows(); },
                 {},
                 atUserOnClick},
            },
            {.name = QLatin1String(kind.objectName) + QStringLiteral("ToolBar"),
             .source = m_source.get(),
             .namePrefix = QStringLiteral("btn") + QLatin1String(kind.objectName)}),
        m_g);
    // The right is tied to the data set as well as to the button, so a deletion that does not come
    // through DeleteRow meets the same check.
    m_rows->BeforeDelete = [](TDataSet &) { CheckMasterRight(LeaseLinesScreenKey, QStringLiteral("Delete")); };
    // A row saved in its window shows here at once.
    RefreshAfterSaves(this, *m_rows, {kind.detailScreenKey});
}

void TLeaseChargesTab::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G") + QLatin1String(m_kind.objectName));
    for (const TLeaseChargeColumn &c : m_kind.columns) {
        TxGridColumn *column = m_g->AddColumn(QLatin1String(c.fieldA), c.arabic, c.english);
        column->SetFieldName_e(QLatin1String(c.fieldE));
        // The description is the column with width 0 in both kinds, so it stretches while the
        // others keep their widths.
        if (c.width > 0)
            column->SetWidth(c.width);
        else
            column->SetAutoSize(true);
    }
    m_g->SetReadOnly(true);
    m_g->SetDataSource(m_source.get());
    OnGridDoubleClick(m_g, [this] { OpenRow(); });
}

void TLeaseChargesTab::Load(int leaseId, int unitId)
{
    // Kept before the test for 0, so that RefreshRows repeats the latest call, even one that
    // closed the list.
    m_leaseId = leaseId;
    m_unitId = unitId;
    if (leaseId == 0) {
        m_rows->Close();
        return;
    }
    OpenClientDataSet(m_rows, m_kind.providerName, m_kind.sql(leaseId));
    // The names cover both kinds: the damages have the first, the maintenance rows the other two.
    // FindField is used because each list lacks some of them.
    for (const char *date : {"Damage_date", "Mantain_date", "Mantain_End_Date"})
        ShowDateIntField(m_rows->FindField(QLatin1String(date)));
}

void TLeaseChargesTab::RefreshRows()
{
    Load(m_leaseId, m_unitId);
}

void TLeaseChargesTab::AddRow()
{
    CheckMasterRight(m_kind.detailScreenKey, QStringLiteral("Add"));
    // The id 0 asks for a new row. There is no row to take the unit from, so the one given to Load
    // is passed.
    m_kind.showDetails(0, m_leaseId, m_unitId);
}

void TLeaseChargesTab::OpenRow()
{
    if (!m_rows->Active() || m_rows->IsEmpty())
        return;
    CheckMasterRight(m_kind.detailScreenKey, QStringLiteral("Add"));
    // The unit is read from the row and not from m_unitId, because a row's number counts only
    // within its unit.
    m_kind.showDetails(m_rows->FieldByName(m_kind.idField)->AsInteger(), m_leaseId,
                       m_rows->FieldByName(QStringLiteral("Unit_ID"))->AsInteger());
}

// No question is asked. A delete the server refuses brings the row back, and the lease is not
// recomputed.
void TLeaseChargesTab::DeleteRow()
{
    if (!m_rows->Active() || m_rows->IsEmpty())
        return;
    // Checked before the data set is touched. Delete then runs BeforeDelete, which checks the same
    // right again.
    CheckMasterRight(LeaseLinesScreenKey, QStringLiteral("Delete"));
    m_rows->Delete();
    if (ApplyMasterDelete(*m_rows, m_kind.providerName))
        RecomputeLease(m_leaseId);
}

void TLeaseChargesTab::PrintRow()
{
    if (!m_rows->Active() || m_rows->IsEmpty())
        return;
    // The lease goes first and the row's id second, the reverse of showDetails. Both are plain
    // ints, so the compiler would not notice a swap.
    m_kind.print(m_leaseId, m_rows->FieldByName(m_kind.idField)->AsInteger(),
                 m_options ? m_options() : TInvoiceOptions());
}
