/*
 * Lists estates in a grid with a filter panel above it and leads to the detail window for adding
 * and opening them. The filter edits hold codes as text; a pick list fills a code and its name
 * together, and Search turns the four texts into a new query for the same data set. Edits made in
 * the grid pass a right check and an amount check, and are applied to the server after each post.
 * Deleting does not go through the data set: the server is called directly and the list is
 * refreshed afterwards.
 */
#include "client/master/Setup_Estates.h"

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/master/Estates_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/master/Setup_Estates_Details.h"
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
#include <QHeaderView>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Editing and deleting are checked against the list's own screen, adding against the detail
// screen, because that is where a new estate is entered.
const QString kScreenKey = QStringLiteral("Setup_Estates");
const QString kDetailsKey = QStringLiteral("Setup_Estates_Details");

// The minimum width reserves room for the name, so the panel keeps its shape while no code has
// been picked.
Tx11Label *NewNameLabel(QWidget *parent, const char *name)
{
    auto *label = new Tx11Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(150);
    return label;
}

} // namespace

TSetupEstates::TSetupEstates(QWidget *parent)
    : TListWindow(parent),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    // The grid and the two buttons must exist before BindEvents connects them, and so must the
    // form object, whose BeforeOpen is set there.
    setObjectName(QStringLiteral("SetupEstates"));
    BuildControls();
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("بيانات العقارات"));
    m_fx->SetCaption_e(QStringLiteral("Setup Estates"));
    BindEvents();
    m_fx->Loaded();
}

void TSetupEstates::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        NewToolBar(this,
                   {
                       {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), [this] { AddClick(); }},
                       {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), [this] { DeleteClick(); }},
                       {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
                        QKeySequence(Qt::CTRL | Qt::Key_P)},
                       {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseForm(); },
                        QKeySequence(Qt::Key_Escape)},
                   }));
    layout->addWidget(BuildFilterPanel());
    BuildGrid();
    layout->addWidget(m_grid, 1);
    resize(860, 520);
}

QWidget *TSetupEstates::BuildFilterPanel()
{
    auto *panel = new TsPanelMod(this);
    panel->setObjectName(QStringLiteral("FilterPanel"));
    auto *grid = new QGridLayout(panel);
    // One row of the panel: a caption, a code edit and the label for the picked name. The control
    // and nameLabel members are references to this window's own pointers, so assigning them in the
    // loop below sets m_owner, m_ownerName and the rest, even though the array is const.
    struct Code
    {
        const char *label, *edit, *name;
        QString arabic, english;
        Tx11EditButton *&control;
        Tx11Label *&nameLabel;
        std::function<void(Tx11EditButton *)> pick;
    };
    const Code codes[] = {
        {"lblOwner", "edOwner", "lblOwnerName", QStringLiteral("المالك"), QStringLiteral("Owner"), m_owner, m_ownerName,
         [this](Tx11EditButton *) { PickOwner(); }},
        {"lblType", "edType", "lblTypeName", QStringLiteral("نوع العقار"), QStringLiteral("Estate Type"), m_type,
         m_typeName, [this](Tx11EditButton *) { PickType(); }},
        {"lblArea", "edArea", "lblAreaName", QStringLiteral("المنطقة"), QStringLiteral("Area "), m_area, m_areaName,
         [this](Tx11EditButton *) { PickArea(); }},
    };
    int row = 0;
    for (const Code &code : codes) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, code.label, code.arabic, code.english), row, 0);
        // The member pointers are still null until this loop has run, so the pick handlers capture
        // the window and look up the edit only when they are called.
        code.control = NewCodeFilterEdit(panel, code.edit, code.pick);
        grid->addWidget(code.control, row, 1);
        code.nameLabel = NewNameLabel(panel, code.name);
        grid->addWidget(code.nameLabel, row, 2);
        ++row;
    }
    grid->addWidget(NewBiControl<Tx11Label>(panel, "lblSection", QStringLiteral("الحى "), QStringLiteral("Section")),
                    row, 0);
    m_section = new Tx11Edit(panel);
    m_section->setObjectName(QStringLiteral("edSection"));
    m_section->SetFixedSize(2);
    // After the three code rows, row is 3, so the section goes into the fourth line and spans the
    // code and name columns.
    grid->addWidget(m_section, row, 1, 1, 2);
    m_search = NewBiControl<Tx11BitBtn>(panel, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    m_clear = NewBiControl<Tx11BitBtn>(panel, "btnClear", QStringLiteral("مسح"), QStringLiteral("Clear"));
    grid->addWidget(m_search, 0, 3);
    grid->addWidget(m_clear, 1, 3);
    // Column 4 holds nothing and takes all the spare width, which keeps the filters and buttons
    // together at the leading edge.
    grid->setColumnStretch(4, 1);
    return panel;
}

void TSetupEstates::BuildGrid()
{
    m_grid = new Tx11dbGrid(this);
    m_grid->setObjectName(QStringLiteral("G"));
    m_grid->AddColumn(QStringLiteral("Estate_id"), QStringLiteral("#"), QStringLiteral("#"))->SetReadOnly(true);
    m_grid->AddColumn(QStringLiteral("EstateTypeName"), QStringLiteral("النوع"), QStringLiteral("Type"));
    TxGridColumn *owner = m_grid->AddColumn(QStringLiteral("OwnerNamA"), QStringLiteral("المالك"),
                                            QStringLiteral("Owner"));
    // The owner column has two fields: OwnerNamA for the Arabic name and OwnerNameE for the
    // English one. The area column below is set up the same way.
    owner->SetFieldName_e(QStringLiteral("OwnerNameE"));
    m_grid->AddColumn(QStringLiteral("Amount"), QStringLiteral("المبلغ"), QStringLiteral("Amount"));
    TxGridColumn *area = m_grid->AddColumn(QStringLiteral("AreaNameA"), QStringLiteral("المنطقة"),
                                           QStringLiteral("Area"));
    area->SetFieldName_e(QStringLiteral("AreaNameE"));
    m_grid->AddColumn(QStringLiteral("Section"), QStringLiteral("الحى"), QStringLiteral("Section"));
    m_grid->horizontalHeader()->setMinimumSectionSize(30);
    // The section takes what the other columns leave of the grid's width.
    const int widths[] = {45, 120, 170, 90, 140};
    // The array covers columns 0 to 4 and the section is column 5, so a new column changes the
    // array, this bound and the index below. The five widths add up to 565; at the initial window
    // width of 860 that leaves the section at most 295.
    for (int column = 0; column < 5; ++column)
        m_grid->Column(column)->SetWidth(widths[column]);
    m_grid->Column(5)->SetAutoSize(true);
    m_grid->SetDataSource(m_source.get());
}

void TSetupEstates::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    ListRows(*m_data);
    // Estates are added and changed in a separate window, so the list is tied to that screen's key
    // to show what was saved there.
    RefreshAfterSaves(*m_data, {SetupEstatesDetailsKey});
    connect(m_search, &QAbstractButton::clicked, this, &TSetupEstates::Search);
    connect(m_clear, &QAbstractButton::clicked, this, &TSetupEstates::Clear);
    OnGridDoubleClick(m_grid, [this] { OpenCurrent(); });
    // The section's width is shared out once there are fields to show.
    m_data->AfterOpen = [this](TDataSet &) { m_grid->SetupColumnsWidths(); };
    // The grid edits in place: with the "Edit" right, and every posted row applied at once.
    m_data->BeforeEdit = [](TDataSet &) { CheckMasterRight(kScreenKey, QStringLiteral("Edit")); };
    // Runs before the row is posted, so a refused amount goes neither into the posted row nor to
    // the server.
    m_data->BeforePost = [this](TDataSet &row) { RefuseNegativeAmounts(row, QStringLiteral("Estates"), m_grid); };
    m_data->AfterPost = [](TDataSet &posted) {
        // The cast holds because this handler is attached only to m_data, which is a
        // TClientDataSet. The provider name is taken from the data set because FormOpen and Search
        // each open it under their own.
        auto &rows = static_cast<TClientDataSet &>(posted);
        ApplyMasterPost(rows, rows.ProviderName());
    };
}

void TSetupEstates::FormOpen()
{
    RunMasterOpening(this, {m_data.get()}, [this] {
        // The first list is read without the panel's conditions, so the filters are cleared first
        // to agree with what is shown.
        Clear();
        OpenClientDataSet(m_data, QStringLiteral("FormName"), EstatesListSql());
    });
}

void TSetupEstates::Search()
{
    // The values are matched by position: area, owner, type, section. All four are texts, so
    // swapping two of them would still compile and filter by the wrong field.
    const TEstatesFilter filter{m_area->text(), m_owner->text(), m_type->text(), m_section->text()};
    OpenClientDataSet(m_data, QStringLiteral("Setup_Estates"), EstatesSearchSql(filter));
}

void TSetupEstates::Clear()
{
    // Code and name are reset together, as PickCode sets them together; otherwise a name would
    // remain beside the code 0.
    for (Tx11EditButton *edit : {m_owner, m_type, m_area})
        edit->setText(QStringLiteral("0"));
    for (Tx11Label *label : {m_ownerName, m_typeName, m_areaName})
        ShowCodeName(label, QString());
    m_section->clear();
}

void TSetupEstates::AddClick()
{
    // The right is checked before the window is opened. The number 0 asks for a new estate.
    CheckMasterRight(kDetailsKey, QStringLiteral("Add"));
    ShowSetupEstatesDetails(0);
}

int TSetupEstates::CurrentEstateId() const
{
    // Returns 0 for "no current estate", both before the list is opened and when it has no rows.
    // The callers test for this value.
    if (!m_data->Active() || m_data->IsEmpty())
        return 0;
    return m_data->FieldByName(QStringLiteral("Estate_id"))->AsInteger();
}

void TSetupEstates::OpenCurrent()
{
    // The test for 0 matters: ShowSetupEstatesDetails(0) would open the window for a new estate
    // instead of doing nothing.
    if (const int id = CurrentEstateId())
        ShowSetupEstatesDetails(id);
}

void TSetupEstates::DeleteClick()
{
    // Without a current estate the click ends silently, before the right is checked.
    const int id = CurrentEstateId();
    if (id == 0)
        return;
    CheckMasterRight(kScreenKey, QStringLiteral("Delete"));
    // The condition is passed as text, so estate 7 gives "[Estates].[Estate_id]=7" after two
    // leading spaces. The id is an int, so nothing but a number can be appended.
    if (!ServerDeleteRecord(QStringLiteral("Estates"),
                            QStringLiteral("  [Estates].[Estate_id]=") + QString::number(id))) {
        // The server's reason (an estate that still has units) comes in the session's language.
        const QString reason = MethodAdminClient->ErrorMessage();
        // A refusal with a blank reason shows no message. In both cases the method returns before
        // the refresh, and the row stays listed.
        if (!reason.trimmed().isEmpty())
            ShowError(reason);
        return;
    }
    // The row was deleted on the server and not in the data set, so it disappears from the grid
    // only with this refresh.
    m_data->Refresh();
}

void TSetupEstates::PickCode(const TEstatePickQuery &pick, Tx11EditButton *edit, Tx11Label *label)
{
    QString text;
    int key = 0;
    // Leaving the pick list without a choice returns here, so the earlier code and name both stay.
    if (!SelectFromQuery(pick.Sql, pick.KeyField, pick.DisplayField, text, key))
        return;
    // The key is stored as text, for example 12 as "12", which is the form in which Search reads
    // it. Picking alone does not start a search.
    edit->setText(QString::number(key));
    ShowCodeName(label, text);
}

void TSetupEstates::PickOwner()
{
    // The direction of the user's language is passed on to the owner and area queries; the estate
    // type query takes no such argument.
    PickCode(EstateOwnerPick(IsRightToLeft()), m_owner, m_ownerName);
}

void TSetupEstates::PickType()
{
    PickCode(EstateTypePick(), m_type, m_typeName);
}

void TSetupEstates::PickArea()
{
    PickCode(EstateAreaPick(IsRightToLeft()), m_area, m_areaName);
}

void TSetupEstates::Print()
{
    // Before the list has been opened there is nothing to print, and the command does nothing.
    // Otherwise the data set itself is handed over, so the last search decides which estates are
    // printed.
    if (m_data->Active())
        PrintMasterList(*m_data, QStringLiteral("EstatesList"), false, this);
}

void TSetupEstates::CloseForm()
{
    CloseMasterForm(this);
}

void ShowSetupEstates()
{
    // The key names the screen that ShowMasterForm works with, and is the same one used for the
    // Edit and Delete rights.
    ShowMasterForm(kScreenKey, [] { return new TSetupEstates; });
}
