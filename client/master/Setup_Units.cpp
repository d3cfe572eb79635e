/*
 * Lists the units in a grid under a filter panel, and adds, deletes, prints and edits them from
 * there. The four code filters share one structure holding their edit, name label and picker
 * query; the constructor fills in the queries before the controls are built around them. PickCode
 * puts a chosen key into a filter's edit, Filter() gathers the texts, and Search reopens the rows
 * with a query made from them. Picking or clearing changes the panel alone, so the grid can show
 * rows of an earlier search until Search runs again. FormOpen and Search both open through
 * OpenUnits, which also sets the availability marks.
 */
#include "client/master/Setup_Units.h"

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/master/Setup_Units_Details.h"
#include "client/master/Units_Rules.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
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

// Ends at the equals sign and is no whole statement by itself: the owner filter appends SqlTrue,
// so the picker offers active owners only.
const QString kOwnersSql = QStringLiteral(
    "Select  [Owners].[Owner_Id] , [Owners].[Name_a] , [Owners].[Name_e] From [Owners] where [Owners].[Is_active]=");
const QString kTypesSql = QStringLiteral(
    "Select  [Estate_Types].[Type_Id] , [Estate_Types].[Name_a] From [Estate_Types] ");
const QString kAreasSql = QStringLiteral(
    "Select  [Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , [Areas].[Name_e] From [Areas]");

// One grid column with a field and a title for each language. Where the data has no second
// language the same field is given twice, as for Rooms; the status, area and owner columns name
// two different fields.
struct TGridColumnTitles
{
    const char *fieldA;
    const char *fieldE;
    QString arabic;
    QString english;
};

} // namespace

// One code filter of the panel: its edit (with the picker button), the name of the picked code,
// and the query the picker shows.
struct TSetupUnits::TCodeFilter
{
    Tx11EditButton *edit = nullptr;
    Tx11Label *name = nullptr;
    // A function and not a text, so the query is made at each pick. It has to be set before the
    // button can be used, as calling an empty std::function throws.
    std::function<QString()> sql;
    // The column whose integer value PickCode writes into the edit.
    QString keyField;
    // The display column; empty: Name_a or Name_e by the user's language.
    QString displayField;
};

// The filters are created first, then given their queries, and only then does BuildControls hand
// them to the picker buttons. m_fx has to exist before BindEvents, which sets its BeforeOpen.
TSetupUnits::TSetupUnits(QWidget *parent)
    : TListWindow(parent),
      m_owner(Keep(std::make_unique<TCodeFilter>())),
      m_type(Keep(std::make_unique<TCodeFilter>())),
      m_area(Keep(std::make_unique<TCodeFilter>())),
      m_status(Keep(std::make_unique<TCodeFilter>())),
      m_units(KeepDataSet()),
      m_source(KeepSource(m_units.get()))
{
    setObjectName(SetupUnitsKey);
    // Plain pointers to the same four filters, so ClearFilter can treat them alike. A filter left
    // out here would keep its code and name when the panel is cleared.
    m_codes = {m_owner.get(), m_type.get(), m_area.get(), m_status.get()};
    // The return type is spelled out because adding QStrings can yield a string builder that
    // refers to its parts; this makes it a QString before the temporary number is gone.
    m_owner->sql = []() -> QString { return kOwnersSql + QString::number(SqlTrue); };
    m_owner->keyField = QStringLiteral("Owner_Id");
    m_type->sql = [] { return kTypesSql; };
    m_type->keyField = QStringLiteral("Type_Id");
    // The types query selects no Name_e, so the choice by language in PickCode would name a column
    // it does not return.
    m_type->displayField = QStringLiteral("Name_a");
    m_area->sql = [] { return kAreasSql; };
    m_area->keyField = QStringLiteral("Area_id");
    m_status->sql = [] { return UnitStatusPickSql(); };
    m_status->keyField = QStringLiteral("Item_Id");

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("بيانات الوحدات"));
    m_fx->SetCaption_e(QStringLiteral("Setup Units"));
    BuildControls();
    BindEvents();
    m_fx->Loaded();
}

void TSetupUnits::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("بيانات الوحدات"),
                                           QStringLiteral("Setup Units"));
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), [this] { AddUnit(); }},
            {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), [this] { DeleteUnit(); }},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
        });
    QWidget *filters = BuildFilterPanel();
    // Leaves its result in m_g instead of returning it, so it must run before the parts are
    // stacked.
    BuildGrid();
    StackWindowParts(this, {header, toolBar, filters, m_g}, m_g);
    resize(980, 560);
}

// Fills the panel downwards first: two lines, with three columns for each pair of filters. The
// section edit and the buttons follow from column 6 on.
QWidget *TSetupUnits::BuildFilterPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFilter"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    struct TFilterLine
    {
        TCodeFilter *filter;
        const char *label;
        const char *edit;
        const char *name;
        QString arabic;
        QString english;
    };
    const TFilterLine lines[] = {
        {m_owner.get(), "LOwner", "EOwner", "LOwnerName", QStringLiteral("المالك"), QStringLiteral("Owner")},
        {m_type.get(), "LType", "EType", "LTypeName", QStringLiteral("نوع العقار"), QStringLiteral("Estate Type")},
        {m_area.get(), "LArea", "EArea", "LAreaName", QStringLiteral("المنطقة"), QStringLiteral("Area ")},
        {m_status.get(), "LStatus", "EStatus", "LStatusName", QStringLiteral("حالة الوحدة"),
         QStringLiteral("Unit Status")},
    };
    int row = 0;
    for (const TFilterLine &line : lines) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, line.label, line.arabic, line.english), row % 2, (row / 2) * 3);
        TCodeFilter *filter = line.filter;
        // Captures the filter pointer by value. The lines table ends with this function, while the
        // filter it points to is kept by the window and is still there when the button is clicked.
        filter->edit = NewCodeFilterEdit(panel, line.edit, [this, filter](Tx11EditButton *) { PickCode(*filter); });
        line.filter->name = new Tx11Label(panel);
        line.filter->name->setObjectName(QLatin1String(line.name));
        line.filter->name->setMinimumWidth(160);
        grid->addWidget(line.filter->edit, row % 2, (row / 2) * 3 + 1);
        grid->addWidget(line.filter->name, row % 2, (row / 2) * 3 + 2);
        ++row;
    }
    grid->addWidget(NewBiControl<Tx11Label>(panel, "LSection", QStringLiteral("الحى "), QStringLiteral("Section")), 0,
                    6);
    m_section = new Tx11Edit(panel);
    m_section->setObjectName(QStringLiteral("ESection"));
    m_section->SetFixedSize(2);
    grid->addWidget(m_section, 0, 7);
    auto *search = NewBiControl<Tx11BitBtn>(panel, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    auto *clear = NewBiControl<Tx11BitBtn>(panel, "btnClear", QStringLiteral("مسح"), QStringLiteral("Clear"));
    connect(search, &QAbstractButton::clicked, this, &TSetupUnits::Search);
    connect(clear, &QAbstractButton::clicked, this, &TSetupUnits::ClearFilter);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search);
    buttons->addWidget(clear);
    grid->addLayout(buttons, 1, 7);
    // Column 8 holds no control; it takes the spare width so that the filters stay close together.
    grid->setColumnStretch(8, 1);
    return panel;
}

void TSetupUnits::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    const TGridColumnTitles columns[] = {
        {"Unit_Id", "Unit_Id", QStringLiteral("#"), QStringLiteral("#")},
        {"Floor_Id", "Floor_Id", QStringLiteral("رقم الدور"), QStringLiteral("Floor Id")},
        {"Rooms", "Rooms", QStringLiteral("عدد الحجرات"), QStringLiteral("Rooms")},
        {"IS_Avalable", "IS_Avalable", QStringLiteral(" متاح"), QStringLiteral("Available")},
        {"Unit_area", "Unit_area", QStringLiteral("المساحة"), QStringLiteral("Area")},
        {"Rent_price", "Rent_price", QStringLiteral("سعر التأجير"), QStringLiteral("Rent price")},
        {"StatusNameA", "StatusNameE", QStringLiteral("الحالة"), QStringLiteral("Status")},
        {"AreaNameA", "AreaNameE", QStringLiteral("المنطقة"), QStringLiteral("Area")},
        {"Section", "Section", QStringLiteral("الحى"), QStringLiteral("Section")},
        {"OwnerNamA", "OwnerNameE", QStringLiteral("المالك"), QStringLiteral("Owner")},
        {"EstateTypeName", "EstateTypeName", QStringLiteral("النوع"), QStringLiteral("Type")},
    };
    for (const TGridColumnTitles &titles : columns) {
        TxGridColumn *column = m_g->AddColumn(QLatin1String(titles.fieldA), titles.arabic, titles.english);
        column->SetFieldName_e(QLatin1String(titles.fieldE));
    }
    // Column 0 is Unit_Id, the first entry above. CurrentUnitId reads it to open or delete a unit,
    // so it must not be changed in place. If the columns are reordered, this index has to follow.
    m_g->Column(0)->SetReadOnly(true);
    m_g->SetDataSource(m_source.get());
    OnGridDoubleClick(m_g, [this] { OpenCurrentUnit(); });
}

void TSetupUnits::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_units->BeforeEdit = [this](TDataSet &) { UnitsBeforeEdit(); };
    // The check sits before the post because a posted row goes on to the server; afterwards it
    // would be too late to refuse it.
    m_units->BeforePost = [this](TDataSet &row) { RefuseNegativeAmounts(row, QStringLiteral("Units"), m_g); };
    // The tool bar has no save button, so an edited row has to be sent when it is posted.
    ApplyAtOnce(*m_units, SetupUnitsKey);
    ListRows(*m_units);
    // The detail window saves under its own key, so the list has to follow that key to show what
    // was added or changed there.
    RefreshAfterSaves(*m_units, {SetupUnitsDetailsKey});
}

void TSetupUnits::FormOpen()
{
    RunMasterOpening(this, {m_units.get()}, [this] {
        OpenUnits(UnitsListSql());
        // The rows were just opened without a filter, so the panel is brought to its cleared state
        // to agree with them.
        ClearFilter();
    });
}

// The values go by position: area, owner, type, section, status. This differs from the panel's
// order, and as all five are strings the compiler would not notice two of them swapped.
TUnitsFilter TSetupUnits::Filter() const
{
    return {m_area->edit->text(), m_owner->edit->text(), m_type->edit->text(), m_section->text(),
            m_status->edit->text()};
}

// The one place where the panel's values reach the query. The rows are closed first, then opened
// with the new text.
void TSetupUnits::Search()
{
    m_units->Close();
    OpenUnits(UnitsListSql(Filter()));
}

// The list shows a unit's availability as "√" or "X".
void TSetupUnits::OpenUnits(const QString &sql)
{
    OpenClientDataSet(m_units, SetupUnitsKey, sql);
    // Comes after the open because the mark is set on a field of the opened rows.
    ShowAsAvailableMark(m_units->FindField(QStringLiteral("IS_Avalable")));
}

// Resets the panel without a search, so the rows in the grid stay. The codes go back to "0" and
// not to an empty text; the section, which is free text, is emptied.
void TSetupUnits::ClearFilter()
{
    for (TCodeFilter *filter : m_codes) {
        filter->edit->setText(QStringLiteral("0"));
        ShowCodeName(filter->name, QString());
    }
    m_section->clear();
}

// The key and text stay in local variables until the picker succeeds, so a cancelled pick keeps
// the old code and name. The edit and the label are then set together, so that the label belongs
// to the picked code.
void TSetupUnits::PickCode(const TCodeFilter &filter)
{
    const QString display = filter.displayField.isEmpty() ? LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"))
                                                          : filter.displayField;
    QString text;
    int key = 0;
    if (!SelectFromQuery(filter.sql(), filter.keyField, display, text, key))
        return;
    filter.edit->setText(QString::number(key));
    ShowCodeName(filter.name, text);
}

// The grid edits in place: a change needs the "Edit" right of the list.
void TSetupUnits::UnitsBeforeEdit()
{
    CheckMasterRight(SetupUnitsKey, QStringLiteral("Edit"));
}

// The right is asked for on the detail screen, where the row is entered, while DeleteUnit asks on
// the list's own key. The 0 stands in for an id, as a new unit has none yet.
void TSetupUnits::AddUnit()
{
    CheckMasterRight(SetupUnitsDetailsKey, QStringLiteral("Add"));
    ShowSetupUnitsDetails(0);
}

// Gives 0 when there is no current row. Both callers test for that case themselves before they use
// the id.
int TSetupUnits::CurrentUnitId() const
{
    if (!m_units->Active() || m_units->IsEmpty())
        return 0;
    return m_units->FieldByName(QStringLiteral("Unit_Id"))->AsInteger();
}

void TSetupUnits::OpenCurrentUnit()
{
    // Without this test a double click on an empty grid would pass 0, the value AddUnit passes for
    // a new unit, and skip the "Add" check made there.
    if (m_units->Active() && !m_units->IsEmpty())
        ShowSetupUnitsDetails(CurrentUnitId());
}

// The server refuses a unit a lease, a damage or a maintenance row names, and says why (in the
// session's language); the list is read again either way, so it shows what the table holds.
void TSetupUnits::DeleteUnit()
{
    // No result is tested: a refusal leaves as an exception, so the rest runs only with the right.
    CheckMasterRight(SetupUnitsKey, QStringLiteral("Delete"));
    if (!m_units->Active() || m_units->IsEmpty())
        return;
    // The id is an integer turned into text, so unit 12 gives the criterion "[Unit_Id]=12".
    if (!ServerDeleteRecord(QStringLiteral("Units"), QStringLiteral("[Unit_Id]=") + QString::number(CurrentUnitId())))
        ShowError(MethodAdminClient->ErrorMessage());
    m_units->Refresh();
}

// Prints from the grid's own data set, so it goes by the last search and not by codes picked
// since.
void TSetupUnits::Print()
{
    PrintMasterList(*m_units, QStringLiteral("UnitsList"), false, this);
}

// The window is made inside the lambda, so none of its building is done unless ShowMasterForm
// calls it.
void ShowSetupUnits()
{
    ShowMasterForm(SetupUnitsKey, [] { return new TSetupUnits; });
}
