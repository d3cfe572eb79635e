/*
 * Lists the tenants with a panel of four code filters above the grid. Opening clears the filters
 * and reads the full list; Search reads the filter edits and opens the list again with its own SQL
 * through the same OpenTenants. The filter enum indexes both the table of texts and the filter
 * controls, so one value leads from a button to its list, edit and name. Adding and editing go to
 * the detail window, while the Delete button calls the server directly and then refreshes the
 * list.
 */
#include "client/master/Setup_Tenants.h"

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/master/Setup_Tenants_Details.h"
#include "client/master/Tenants_Rules.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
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

namespace {

// The name is the stem of three object names: "Job" gives LJob for the caption, EJob for the edit
// and LNameJob for the picked name. Entries are read as kFilterTexts[filter], so their position
// must stay equal to the enum value.
struct TFilterTexts
{
    const char *name;
    int listId;
    QString arabic;
    QString english;
};

// The filter rows in TSetupTenants::TFilter order.
const TFilterTexts kFilterTexts[] = {
    {"Religion", TenantReligionList, QStringLiteral("الديانه"), QStringLiteral("Religion")},
    {"Job", TenantJobList, QStringLiteral("الوظيفة"), QStringLiteral("Job")},
    {"Nation", TenantNationList, QStringLiteral("الجنسية "), QStringLiteral("Nationalilty")},
    {"IdType", TenantIdTypeList, QStringLiteral("نوع الهوية"), QStringLiteral("Identity type")},
};

// The order the filter panel shows them in: nationality, religion, identity type, job.
const TSetupTenants::TFilter kPanelOrder[] = {TSetupTenants::NationFilter, TSetupTenants::ReligionFilter,
                                              TSetupTenants::IdTypeFilter, TSetupTenants::JobFilter};

// The Arabic and the English field are the same where the value has no language, as with
// Tenant_id. A read-only column guards names that belong to another table.
struct TColumnTexts
{
    const char *fieldA;
    const char *fieldE;
    QString arabic;
    QString english;
    bool readOnly;
};

// The grid's columns. The names of the codes come from the joined lists and are not written back.
const TColumnTexts kColumns[] = {
    {"Tenant_id", "Tenant_id", QStringLiteral("#"), QStringLiteral("#"), true},
    {"Name_a", "Name_e", QStringLiteral("الاسم"), QStringLiteral("Name"), false},
    {"Is_active", "Is_active", QStringLiteral("التعامل متاح"), QStringLiteral("Is available"), false},
    {"JobNameA", "JobNameE", QStringLiteral("الوظيفة"), QStringLiteral("Job"), true},
    {"NationNameA", "NationNameE", QStringLiteral("الجنسية"), QStringLiteral("Nationality"), true},
    {"IdtypeNameA", "IdtypeNameE", QStringLiteral("البطاقة "), QStringLiteral("ID type"), true},
    {"RelgionNameA", "RelgionNameE", QStringLiteral("الديانة"), QStringLiteral("Relgion"), true},
};

} // namespace

// BuildTexts makes m_fx, which BindEvents and Loaded use, so the order of these calls matters.
TSetupTenants::TSetupTenants(QWidget *parent)
    : TListWindow(parent),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(QStringLiteral("SetupTenants"));
    BuildControls();
    BuildTexts();
    BindEvents();
    m_fx->Loaded();
}

void TSetupTenants::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("بيانات المستأجرين"),
                                           QStringLiteral("Setup Tenants"));
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), [this] { AddTenant(); }},
            {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), [this] { DeleteTenant(); }},
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseForm(); },
             QKeySequence(Qt::Key_Escape)},
        });

    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    for (const TColumnTexts &column : kColumns) {
        TxGridColumn *added = m_g->AddColumn(QLatin1String(column.fieldA), column.arabic, column.english);
        added->SetFieldName_e(QLatin1String(column.fieldE));
        added->SetReadOnly(column.readOnly);
    }
    // Widths that keep all seven columns in sight in the window's first size.
    const int widths[] = {50, 220, 90, 110, 110, 100, 100};
    // Widths go by position and add up to 780, within the first window width of 900. The loop runs
    // over the widths, so a column added to kColumns without one keeps its default, and a width
    // without a column would ask for one that does not exist.
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_g->Column(column)->SetWidth(widths[column]);
    m_g->SetDataSource(m_source.get());
    OnGridDoubleClick(m_g, [this] { EditTenant(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addWidget(BuildFilterPanel());
    layout->addWidget(m_g, 1);
    resize(900, 520);
}

QWidget *TSetupTenants::BuildFilterPanel()
{
    auto *panel = new TsPanelMod(this);
    panel->setObjectName(QStringLiteral("PFilter"));
    auto *grid = new QGridLayout(panel);
    int place = 0;
    // The loop follows the order on screen, but the controls are stored under the enum value, so
    // the panel can be rearranged without touching Filter or PickFilter.
    for (TFilter filter : kPanelOrder) {
        const TFilterTexts &texts = kFilterTexts[filter];
        const QByteArray name = texts.name;
        auto *caption = NewBiControl<Tx11Label>(panel, QByteArray("L" + name).constData(), texts.arabic, texts.english);
        // The lambda copies filter, because the loop variable is gone by the time the button is
        // clicked.
        m_filters[filter].edit = NewCodeFilterEdit(panel, QByteArray("E" + name).constData(),
                                                   [this, filter](Tx11EditButton *) { PickFilter(filter); });
        m_filters[filter].name = new Tx11Label(panel);
        m_filters[filter].name->setObjectName(QString::fromLatin1(QByteArray("LName" + name)));
        m_filters[filter].name->setMinimumWidth(120);
        // Two filters stand side by side, each three columns wide. Places 0 and 1 give row 0 at
        // columns 0 and 3; places 2 and 3 give row 1 at the same columns. That fills columns 0 to
        // 5 and leaves column 6 for the buttons.
        const int row = place / 2;
        const int column = (place % 2) * 3;
        grid->addWidget(caption, row, column);
        grid->addWidget(m_filters[filter].edit, row, column + 1);
        grid->addWidget(m_filters[filter].name, row, column + 2);
        ++place;
    }
    auto *search = NewBiControl<Tx11BitBtn>(panel, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    auto *clear = NewBiControl<Tx11BitBtn>(panel, "btnClear", QStringLiteral("مسح"), QStringLiteral("Clear"));
    grid->addWidget(search, 0, 6);
    grid->addWidget(clear, 1, 6);
    // Column 7 is empty and takes the spare width, which keeps the filters and buttons together.
    grid->setColumnStretch(7, 1);
    connect(search, &QAbstractButton::clicked, this, &TSetupTenants::Search);
    connect(clear, &QAbstractButton::clicked, this, &TSetupTenants::ClearFilters);
    return panel;
}

void TSetupTenants::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("بيانات المستأجرين"));
    m_fx->SetCaption_e(QStringLiteral("Setup Tenants"));
}

void TSetupTenants::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // Editing or deleting a tenant in the grid (Ctrl+Delete) takes the detail screen's rights,
    // as the detail window and the Delete button do.
    m_data->BeforeEdit = [](TDataSet &) { CheckMasterRight(SetupTenantsDetailsScreenKey, QStringLiteral("Edit")); };
    m_data->BeforeDelete = [](TDataSet &) { CheckMasterRight(SetupTenantsDetailsScreenKey, QStringLiteral("Delete")); };
    ApplyAtOnce(*m_data, SetupTenantsProvider);
    ListRows(*m_data);
    // A tenant saved in the detail window goes through another provider than this list, so the
    // list has to be told of those saves.
    RefreshAfterSaves(*m_data, {SetupTenantsDetailsProvider});
}

// The filters are set before the list is read, so the edits and the full list agree when the
// window appears.
void TSetupTenants::FormOpen()
{
    RunMasterOpening(this, {m_data.get()}, [this] {
        ClearFilters();
        OpenTenants(TenantsListSql());
    });
}

// The values are handed over by position, so the order religion, job, nation, identity type must
// stay that of TTenantsFilter's members. It is not the order on the panel.
TTenantsFilter TSetupTenants::Filter() const
{
    return {m_filters[ReligionFilter].edit->text(), m_filters[JobFilter].edit->text(),
            m_filters[NationFilter].edit->text(), m_filters[IdTypeFilter].edit->text()};
}

// A cancelled list leaves both the code and its name as they were. A pick only fills the filter;
// the grid keeps its rows until Search.
void TSetupTenants::PickFilter(TFilter filter)
{
    int itemId = 0;
    QString name;
    if (!SelectFromProgramList(kFilterTexts[filter].listId, itemId, name))
        return;
    m_filters[filter].edit->setText(QString::number(itemId));
    ShowCodeName(m_filters[filter].name, name);
}

// OpenClientDataSet closes the list before it opens the searched one.
void TSetupTenants::Search()
{
    OpenTenants(TenantsSearchSql(Filter()));
}

// The list shows a tenant's availability as the other lists do, "√" or "X".
void TSetupTenants::OpenTenants(const QString &sql)
{
    OpenClientDataSet(m_data, SetupTenantsProvider, sql);
    // Comes after the opening because it works on a field of the opened set, and it is repeated
    // each time since every new SQL passes through here.
    ShowAsAvailableMark(m_data->FindField(QStringLiteral("Is_active")));
}

// Puts the code and its name back together, so no name stays beside a "0". The grid is not read
// again here.
void TSetupTenants::ClearFilters()
{
    for (TFilterRow &row : m_filters) {
        row.edit->setText(QStringLiteral("0"));
        ShowCodeName(row.name, QString());
    }
}

// Returns 0 when the list is closed or empty, and the callers take 0 to mean that no tenant is
// selected.
int TSetupTenants::CurrentTenantId() const
{
    if (!m_data->Active() || m_data->IsEmpty())
        return 0;
    return m_data->FieldByName(QStringLiteral("Tenant_id"))->AsInteger();
}

void TSetupTenants::AddTenant()
{
    // CheckMasterRight refuses by throwing EAbort. It is caught here so that the click simply
    // ends, without a window. Adding asks the right of the list's screen, whereas editing and
    // deleting ask that of the detail screen.
    try {
        CheckMasterRight(SetupTenantsScreenKey, QStringLiteral("Add"));
    } catch (const EAbort &) {
        return;
    }
    ShowSetupTenantsDetails(0);
}

void TSetupTenants::EditTenant()
{
    // The test does more than skip an empty list: passing 0 on would open the window for a new
    // tenant.
    if (CurrentTenantId() != 0)
        ShowSetupTenantsDetails(CurrentTenantId());
}

// The server deletes the tenant and its check in one transaction: a tenant a lease names is
// refused with the in-use message, shown in the user's language, and stays in the list.
void TSetupTenants::DeleteTenant()
{
    const int tenantId = CurrentTenantId();
    if (tenantId == 0)
        return;
    // The deletion below does not go through m_data, so its BeforeDelete handler does not run and
    // the right has to be asked here.
    try {
        CheckMasterRight(SetupTenantsDetailsScreenKey, QStringLiteral("Delete"));
    } catch (const EAbort &) {
        return;
    }
    if (!ServerDeleteRecord(QStringLiteral("Tenants"), TenantDeleteCriteria(tenantId))) {
        ShowError(LangErrorText(MethodAdminClient->ErrorMessage()));
        return;
    }
    // The row was deleted on the server and not in the data set, so the list must be read again
    // for it to disappear. After a refusal this is not reached.
    m_data->Refresh();
}

void TSetupTenants::Print()
{
    // Hands over the data set as it stands, so after a search the report is given the found
    // tenants and not the full list.
    PrintMasterList(*m_data, QStringLiteral("TenantsList"), false, this);
}

void TSetupTenants::CloseForm()
{
    CloseMasterForm(this);
}

void ShowSetupTenants()
{
    ShowMasterForm(SetupTenantsScreenKey, [] { return new TSetupTenants; });
}
