/*
 * Runs one list window for both kinds of charge, with m_kind choosing the columns, date filters,
 * SQL, captions and keys. The constructor creates the controls and hooks FormOpen to the form;
 * FormOpen then clears the filter and loads the unfiltered list. The pickers only fill the filter
 * edits, while Search gathers them into a TChargeFilter, gets its SQL from the rules and reopens
 * m_rows through OpenRows. Grid, double click, delete and print share that one m_rows, so they
 * work on the rows of the last opening. The controls must exist before FormOpen runs, because
 * ClearFilter uses the tenant and unit edits unchecked.
 */
#include "client/lease/Charges_List.h"

#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/lease/Lease_Charges.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

// One grid column: fieldA goes with the Arabic title and fieldE with the English one. Both name
// the same field unless the text is stored once per language.
struct TColumnTitles
{
    QString fieldA;
    QString fieldE;
    QString arabic;
    QString english;
    int width;
};

// BuildGrid adds the columns in the order returned here, so this order is also the one on screen.
QList<TColumnTitles> ListColumns(TChargeKind kind)
{
    const TChargeMembers &m = ChargeMembers(kind);
    if (kind == TChargeKind::Damage) {
        return {
            {m.keyField, m.keyField, QStringLiteral("رقم التلفية"), QStringLiteral("Damage ID"), 80},
            {QStringLiteral("Unit_ID"), QStringLiteral("Unit_ID"), QStringLiteral("رقم الوحدة"),
             QStringLiteral("Unit  ID"), 70},
            {QStringLiteral("Lease_ID"), QStringLiteral("Lease_ID"), QStringLiteral("رقم العقد"),
             QStringLiteral("Lease ID"), 70},
            {m.dateField, m.dateField, QStringLiteral("تاريخ التلفية"), QStringLiteral("Damage date"), 100},
            {m.descriptionA, m.descriptionE, QStringLiteral("الوصف"), QStringLiteral("Description"), 280},
            {QStringLiteral("Qty"), QStringLiteral("Qty"), QStringLiteral("الكمية"), QStringLiteral("Qty"), 70},
            {QStringLiteral("Cost"), QStringLiteral("Cost"), QStringLiteral("التكلفة"), QStringLiteral("Cost"), 90},
        };
    }
    // Maintenance has a single description column, so descriptionA stands for both languages; its
    // descriptionE is empty and would name no field.
    return {
        {m.keyField, m.keyField, QStringLiteral("رقم الصيانه"), QStringLiteral("Main  ID"), 70},
        {QStringLiteral("Unit_ID"), QStringLiteral("Unit_ID"), QStringLiteral("رقم الوحدة"), QStringLiteral("Unit  ID"),
         70},
        {QStringLiteral("Lease_ID"), QStringLiteral("Lease_ID"), QStringLiteral("رقم العقد"),
         QStringLiteral("Lease ID"), 70},
        {m.dateField, m.dateField, QStringLiteral("بداية الصيانة"), QStringLiteral("Start Date"), 95},
        {m.endDateField, m.endDateField, QStringLiteral("تاريخ الانتهاء"), QStringLiteral("End Date"), 95},
        {m.descriptionA, m.descriptionA, QStringLiteral("الوصف"), QStringLiteral("Description"), 210},
        {QStringLiteral("Qty"), QStringLiteral("Qty"), QStringLiteral("الكمية"), QStringLiteral("Qty"), 70},
        {QStringLiteral("Cost"), QStringLiteral("Cost"), QStringLiteral("التكلفة"), QStringLiteral("Cost"), 90},
    };
}

} // namespace

// m_rows and m_source are references to pointers handed out by KeepDataSet and KeepSource, so this
// class does not own them. Members are initialised in the order the header declares them: m_rows
// must stay declared before m_source, whose initialiser reads it.
TChargesList::TChargesList(TChargeKind kind, QWidget *parent)
    : TListWindow(parent),
      m_kind(kind),
      m_rows(KeepDataSet()),
      m_source(KeepSource(m_rows.get()))
{
    const TChargeMembers &members = ChargeMembers(kind);
    setObjectName(members.listKey);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(members.listCaptionA);
    m_fx->SetCaption_e(members.listCaptionE);
    BuildControls();
    // Set before Loaded(), so the handler is in place once the form is told that it is complete,
    // and after BuildControls(), because FormOpen writes to the filter edits.
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    ListRows(*m_rows);
    // The key passed is that of the detail screen, not of the list, since rows are added and
    // changed there.
    RefreshAfterSaves(*m_rows, {ChargeMembers(m_kind).detailKey});
    m_fx->Loaded();
}

void TChargesList::BuildControls()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", members.listCaptionA, members.listCaptionE);
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("إضافة"), QStringLiteral("Add"), [this] { AddRow(); }},
            {"btnDelete", QStringLiteral("إلغاء"), QStringLiteral("Delete"), [this] { DeleteRow(); }},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
        });
    QWidget *filters = BuildFilterPanel();
    // Has to come before StackWindowParts: m_g is null until BuildGrid creates the grid.
    BuildGrid();
    StackWindowParts(this, {header, toolBar, filters, m_g}, m_g);
    resize(960, 520);
}

// Lays the filters out in one grid: tenant and unit in columns 0 to 2, the dates in columns 3 to
// 5, the buttons in column 6. Column 7 is empty and takes the spare width. For damages m_dates[1]
// keeps its null pointers, which Filter and ClearFilter test for.
QWidget *TChargesList::BuildFilterPanel()
{
    const bool damage = m_kind == TChargeKind::Damage;
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFilter"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    auto label = [&](const char *name, const QString &arabic, const QString &english) {
        return NewBiControl<Tx11Label>(panel, name, arabic, english);
    };
    m_tenant = NewCodeFilterEdit(panel, "ETenant", [this](Tx11EditButton *) { PickTenant(); });
    m_tenantName = new Tx11Label(panel);
    m_tenantName->setObjectName(QStringLiteral("LTenantName"));
    m_tenantName->setMinimumWidth(180);
    m_unit = NewCodeFilterEdit(panel, "EUnit", [this](Tx11EditButton *) { PickUnit(); });
    grid->addWidget(label("LTenant", QStringLiteral("المستأجر"), QStringLiteral("Tenant")), 0, 0);
    grid->addWidget(m_tenant, 0, 1);
    grid->addWidget(m_tenantName, 0, 2);
    grid->addWidget(label("LUnit", QStringLiteral("الوحدة"), QStringLiteral("Unit ID")), 1, 0);
    grid->addWidget(m_unit, 1, 1);

    struct TDateLine
    {
        const char *label, *edit, *shown;
        QString arabic, english;
    };
    QList<TDateLine> lines;
    // The position in this list is at once the index into m_dates and the grid row, so the start
    // must come before the end, and m_dates has room for no more than two lines.
    if (damage)
        lines << TDateLine{"LDate", "EDate", "EDateText", QStringLiteral("تاريخ التلفية"),
                           QStringLiteral("Damage Date")};
    else
        lines << TDateLine{"LDate", "EDate", "EDateText", QStringLiteral("بداية العقد"), QStringLiteral("Start date")}
              << TDateLine{"LEndDate", "EEndDate", "EEndDateText", QStringLiteral("نهاية "), QStringLiteral("End")};
    for (int which = 0; which < lines.size(); ++which) {
        const TDateLine &line = lines[which];
        TDateFilter &filter = m_dates[which];
        // The index is captured by value because the handler runs long after the loop variable is
        // gone.
        filter.edit = NewCodeFilterEdit(panel, line.edit, [this, which](Tx11EditButton *) { PickDateFilter(which); });
        filter.shown = new Tx11Edit(panel);
        filter.shown->setObjectName(QLatin1String(line.shown));
        filter.shown->SetReadonly(true);
        grid->addWidget(label(line.label, line.arabic, line.english), which, 3);
        grid->addWidget(filter.edit, which, 4);
        grid->addWidget(filter.shown, which, 5);
    }
    auto *search = NewBiControl<Tx11BitBtn>(panel, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    auto *clear = NewBiControl<Tx11BitBtn>(panel, "btnClear", QStringLiteral("مسح"), QStringLiteral("Clear"));
    // Search reopens the data set and can fail, so it goes through RunGuarded; ClearFilter only
    // touches controls and is connected directly.
    connect(search, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { Search(); }); });
    connect(clear, &QAbstractButton::clicked, this, &TChargesList::ClearFilter);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search);
    buttons->addWidget(clear);
    grid->addLayout(buttons, 0, 6, 2, 1);
    grid->setColumnStretch(7, 1);
    return panel;
}

void TChargesList::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    for (const TColumnTitles &titles : ListColumns(m_kind)) {
        // AddColumn takes the Arabic field; the English one is set separately, which is what lets
        // the damage description follow the language.
        TxGridColumn *column = m_g->AddColumn(titles.fieldA, titles.arabic, titles.english);
        column->SetFieldName_e(titles.fieldE);
        column->SetWidth(titles.width);
    }
    m_g->SetReadOnly(true);
    m_g->SetDataSource(m_source.get());
    OnGridDoubleClick(m_g, [this] { OpenCurrentRow(); });
}

// The filter is cleared first so that the panel agrees with the full list opened after it.
void TChargesList::FormOpen()
{
    RunMasterOpening(this, {m_rows.get()}, [this] {
        ClearFilter();
        OpenRows(ChargeListSql(m_kind));
    });
}

// The one place where the list is opened, used for the full and the filtered SQL alike, so that
// the date fields get their display set after each opening. The caller closes an open list first,
// as Search does.
void TChargesList::OpenRows(const QString &sql)
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    OpenClientDataSet(m_rows, members.listKey, sql);
    // Without an open data set there are no fields to set up; the list then stays closed, and the
    // row actions below test Active() for that case.
    if (!m_rows->Active())
        return;
    ShowDateIntField(m_rows->FindField(members.dateField));
    if (!members.endDateField.isEmpty())
        ShowDateIntField(m_rows->FindField(members.endDateField));
}

// Takes the edits as raw text; turning them into numbers is left to the rules. For damages endDate
// stays empty, as there is no second date edit.
TChargeFilter TChargesList::Filter() const
{
    TChargeFilter filter{m_tenant->text(), m_unit->text(), m_dates[0].edit->text(), QString()};
    if (m_dates[1].edit)
        filter.endDate = m_dates[1].edit->text();
    return filter;
}

void TChargesList::Search()
{
    m_rows->Close();
    OpenRows(ChargeFilteredSql(m_kind, Filter()));
}

// Writes to the controls only, so the rows of the last search stay listed until Search is run
// again. A tenant of "0" adds no condition to the SQL.
void TChargesList::ClearFilter()
{
    m_tenant->setText(QStringLiteral("0"));
    ShowCodeName(m_tenantName, QString());
    m_unit->setText(QStringLiteral("0"));
    for (TDateFilter &filter : m_dates) {
        if (!filter.edit)
            continue;
        filter.edit->setText(QStringLiteral("0"));
        filter.shown->clear();
    }
}

// The key goes into the edit, which is what the search reads; the name in the current language is
// only displayed beside it. A cancelled pick leaves both as they were.
void TChargesList::PickTenant()
{
    QString text;
    int key = 0;
    const QString shown = LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    if (!SelectFromQuery(ChargeTenantPickSql(), QStringLiteral("Tenant_id"), shown, text, key))
        return;
    m_tenant->setText(QString::number(key));
    ShowCodeName(m_tenantName, text);
}

// The picker also returns the floor as text, which is dropped here because the panel has no place
// for it.
void TChargesList::PickUnit()
{
    QString text;
    int key = 0;
    if (SelectFromQuery(ChargeUnitPickSql(), QStringLiteral("Unit_id"), QStringLiteral("Floor_id"), text, key))
        m_unit->setText(QString::number(key));
}

// Sets the two edits together: the integer is what Filter reads, the other is the same date made
// readable. On cancel neither changes.
void TChargesList::PickDateFilter(int which)
{
    TDateFilter &filter = m_dates[which];
    int date = 0;
    if (!PickDate(date, false))
        return;
    filter.edit->setText(QString::number(date));
    filter.shown->setText(DateIntToShownText(date));
}

// Gives 0 when the list is closed or empty, so a caller that must tell "no row" from a value has
// to test for a row itself, as OpenCurrentRow and DeleteRow do.
int TChargesList::CurrentField(const QString &name) const
{
    if (!m_rows->Active() || m_rows->IsEmpty())
        return 0;
    return m_rows->FieldByName(name)->AsInteger();
}

void TChargesList::AddRow()
{
    CheckMasterRight(ChargeMembers(m_kind).detailKey, QStringLiteral("Add"));
    ShowChargeDetails(m_kind, 0, 0, 0);
}

// Opening a saved row asks for the same "Add" right as a new one.
void TChargesList::OpenCurrentRow()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    CheckMasterRight(members.detailKey, QStringLiteral("Add"));
    // A key of 0 would open the window for a new row, so an empty list must not get this far.
    // Lease and unit are passed as 0 because the key alone picks the row.
    if (m_rows->Active() && !m_rows->IsEmpty())
        ShowChargeDetails(m_kind, CurrentField(members.keyField), 0, 0);
}

// No question is asked. A delete the server refused has been shown and the row is back; the
// lease's totals change only with a delete the server took.
void TChargesList::DeleteRow()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    CheckMasterRight(members.listKey, QStringLiteral("Delete"));
    if (!m_rows->Active() || m_rows->IsEmpty())
        return;
    // Read before the delete: afterwards the current row is another one or none, and the wrong
    // lease would be recomputed.
    const int leaseId = CurrentField(QStringLiteral("Lease_ID"));
    m_rows->Delete();
    if (ApplyMasterDelete(*m_rows, members.listKey))
        RecomputeLease(leaseId);
}

void TChargesList::Print()
{
    // Prints from the open data set, so filter values entered since the last search have no effect
    // on the report.
    PrintMasterList(*m_rows, ChargeMembers(m_kind).reportName, false, this);
}
