/*
 * Edits one row of Units in a window of data-bound controls. The constructor builds the controls
 * and hooks the events of m_unit, but the row is read only in FormOpen, which then shows the names
 * of an existing unit's codes or inserts a new record. The bound edits write to m_unit through
 * m_source, while the pickers go through TakeCode, which sets a code and its name label together.
 * The name labels are not bound to a field, so ShowNames, UnitNewRecord and TakeCode have to fill
 * them.
 */
#include "client/master/Setup_Units_Details.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "client/master/Units_Rules.h"
#include "core/Lease_Checks.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// PickEstate reads the key from Estate_id and the label text from Section, so both columns must
// stay in the select list.
const QString kEstatesSql = QStringLiteral(
    "Select [Estates].[Estate_id] , [Estates].[Section] , [Estates].[Address]  From [Estates]");

// The name of an item of a program list, in the user's language.
QString ListItemName(int listId, int itemId)
{
    // The criteria name the list as well as the item, because Lists holds the items of several
    // lists in one table. The user's language chooses the column that is read, not the row.
    return LookupText(QStringLiteral("Lists"), LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")),
                      UnitListItemCriteria(listId, itemId));
}

} // namespace

// m_unit and m_source are references to pointers handed out by KeepDataSet and KeepSource. Members
// are initialised in the order the class declares them, so m_unit must stay declared before
// m_source, which is made from it.
TSetupUnitsDetails::TSetupUnitsDetails(int unitId, QWidget *parent)
    : TDetailWindow(parent),
      m_unitId(unitId),
      m_unit(KeepDataSet()),
      m_source(KeepSource(m_unit.get()))
{
    setObjectName(SetupUnitsDetailsKey);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف  الوحدات"));
    m_fx->SetCaption_e(QStringLiteral("Setup Units  Details"));
    BuildControls();
    BindEvents();
    KeepOpenOverUnsavedRows(this, *m_unit, false);
    // Loaded is called last, when the captions, the controls and the BeforeOpen handler are all in
    // place.
    m_fx->Loaded();
}

void TSetupUnitsDetails::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("تعريف  الوحدات"),
                                           QStringLiteral("Setup Units  Details"));
    QWidget *toolBar = NewEditorToolBar(this, m_source.get());
    QWidget *fields = BuildFields();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    // The stretch of 1 gives the fields the spare height when the window grows; the caption and
    // the toolbar are added without one.
    layout->addWidget(fields, 1);
    resize(560, 470);
}

// Each row is made by one of two local helpers: codeRow for a code with a picker and a name label,
// plainRow for a value typed as it is. A new field of the table needs one more call here and no
// other binding code.
QWidget *TSetupUnitsDetails::BuildFields()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFields"));
    auto *form = new QFormLayout(panel);
    // Being generic, this returns the edit with its own type, so codeRow can still set
    // OnButtonClick on it and plainRow can pass it straight to the form layout.
    auto bound = [&](auto *edit, const char *name, const char *field) {
        edit->setObjectName(QLatin1String(name));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(field));
        return edit;
    };
    auto label = [&](const char *name, const QString &arabic, const QString &english) {
        return NewBiControl<Tx11Label>(panel, name, arabic, english);
    };
    // A code edit with its picker button and the picked name beside it.
    auto codeRow = [&](const char *labelName, const QString &arabic, const QString &english, const char *editName,
                       const char *field, const char *nameLabel, void (TSetupUnitsDetails::*pick)()) {
        auto *line = new QHBoxLayout;
        auto *edit = bound(new Tx11dbEditButton(panel), editName, field);
        // The handler outlives this method, so it captures pick by value; a reference to the
        // helper's parameter would dangle by the time the button is clicked.
        edit->OnButtonClick = [this, pick](QObject *) {
            // A unit the user may not edit has been refused with the message; the pick ends there.
            try {
                (this->*pick)();
            } catch (const EAbort &) {}
        };
        auto *name = new Tx11Label(panel);
        name->setObjectName(QLatin1String(nameLabel));
        name->setMinimumWidth(180);
        line->addWidget(edit);
        line->addWidget(name, 1);
        form->addRow(label(labelName, arabic, english), line);
        return name;
    };
    auto plainRow = [&](const char *labelName, const QString &arabic, const QString &english, const char *editName,
                        const char *field) {
        form->addRow(label(labelName, arabic, english), bound(new Tx11dbEdit(panel), editName, field));
    };
    // The returned label is kept in a member because ShowNames and PickEstate write the estate's
    // name into it later. The style, type and status rows do the same.
    m_estateName = codeRow("LEstate", QStringLiteral("رقم العقار"), QStringLiteral("Estate ID"), "EEstateId",
                           "Estate_ID", "LEstateName", &TSetupUnitsDetails::PickEstate);
    plainRow("LUnitId", QStringLiteral("رقم الوحدة"), QStringLiteral("Unit Id"), "EUnitId", "Unit_Id");
    plainRow("LRentPrice", QStringLiteral("سعر التأجير"), QStringLiteral("Unit price"), "ERentPrice", "Rent_price");
    plainRow("LNotes", QStringLiteral("المواصفات"), QStringLiteral("Descriptions"), "ENotes", "Notes");
    plainRow("LFloor", QStringLiteral("رقم الدور"), QStringLiteral("Floor id"), "EFloorId", "Floor_Id");
    m_styleName = codeRow("LStyle", QStringLiteral("وضع الوحدة"), QStringLiteral("Unit style"), "EUnitStyle",
                          "Unit_style", "LStyleName", &TSetupUnitsDetails::PickStyle);
    m_typeName = codeRow("LType", QStringLiteral("نوع الوحدة"), QStringLiteral("Unit type"), "EUnitType", "Unit_type",
                         "LTypeName", &TSetupUnitsDetails::PickType);
    plainRow("LArea", QStringLiteral("المساحة"), QStringLiteral("Unit area"), "EUnitArea", "Unit_area");
    plainRow("LRooms", QStringLiteral("عدد الغرف"), QStringLiteral("Rooms"), "ERooms", "Rooms");
    plainRow("LPaths", QStringLiteral("عدد الحمامات"), QStringLiteral("Paths"), "EPaths", "Paths");
    m_statusName = codeRow("LStatus", QStringLiteral("حالة الوحدة"), QStringLiteral("Unit Status"), "EStatus", "Status",
                           "LStatusName", &TSetupUnitsDetails::PickStatus);
    auto *available = NewBiControl<Tx11dbCheckBox>(panel, "CBAvailable", QStringLiteral("متاح"),
                                                   QStringLiteral("IS available"));
    available->SetDataSource(m_source.get());
    available->SetDataField(QStringLiteral("IS_Avalable"));
    // The flag comes as a number where the engine keeps it as one.
    available->SetValueChecked(QStringLiteral("1;True"));
    available->SetValueUnchecked(QStringLiteral("0;False"));
    // The empty label keeps the check box in the column of the edits, as it carries its own
    // caption.
    form->addRow(QString(), available);
    return panel;
}

// The handlers on m_unit run inside its own calls: Insert leads to UnitNewRecord, Edit to
// UnitBeforeEdit and Post to the check of the amounts. Code that changes the unit therefore passes
// these rules without calling them itself.
void TSetupUnitsDetails::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_unit->OnNewRecord = [this](TDataSet &) { UnitNewRecord(); };
    m_unit->BeforeEdit = [this](TDataSet &) { UnitBeforeEdit(); };
    m_unit->BeforePost = [this](TDataSet &row) { RefuseNegativeAmounts(row, QStringLiteral("Units"), this); };
    // A save the server refuses leaves the posted unit and its change log in place: the window
    // stays with what the user typed, and the next save sends it again.
    ApplyAtOnce(*m_unit, SetupUnitsDetailsKey);
    SaysSaved({SetupUnitsDetailsKey});
}

void TSetupUnitsDetails::FormOpen()
{
    RunMasterOpening(this, {m_unit.get()}, [this] {
        QString sql;
        // The query is also run for id 0, as "Where Unit_ID=0", because the data set has to be
        // open with its fields before Insert can start a new record.
        ProviderSql(QStringLiteral("Units"), QStringLiteral("Where Unit_ID=") + QString::number(m_unitId), sql);
        OpenClientDataSet(m_unit, SetupUnitsDetailsKey, sql);
        // If the query could not be opened there are no fields to read and no record to insert, so
        // the rest is skipped.
        if (!m_unit->Active())
            return;
        // A message about the estate names it as the window does, in the user's language.
        if (TField *estate = m_unit->FindField(QStringLiteral("Estate_ID")))
            estate->SetDisplayLabel(LangText(QStringLiteral("رقم العقار"), QStringLiteral("Estate ID")));
        // For a new unit Insert fires UnitNewRecord, which sets the status label itself, so
        // ShowNames is needed only for an existing one.
        if (m_unitId != 0)
            ShowNames();
        else
            m_unit->Insert();
    });
}

// Reads the codes of the current record and looks each name up, so it must run after the data set
// is open. The estate's label shows its Section, the same text PickEstate puts there.
void TSetupUnitsDetails::ShowNames()
{
    auto code = [this](const char *field) { return m_unit->FieldByName(QLatin1String(field))->AsInteger(); };
    ShowCodeName(m_estateName,
                 LookupText(QStringLiteral("Estates"), QStringLiteral("Section"),
                            QStringLiteral("Estate_id=") + QString::number(code("Estate_ID"))));
    ShowCodeName(m_typeName, ListItemName(UnitTypeList, code("Unit_type")));
    ShowCodeName(m_styleName, ListItemName(UnitStyleList, code("Unit_style")));
    // Only the status is tested before the lookup. With status 0 the label is left as it was.
    if (ShowsUnitStatusName(code("Status")))
        ShowCodeName(m_statusName, ListItemName(UnitStatusList, code("Status")));
}

// Runs while the new record is being created, so the user sees the number and the defaults before
// typing. The fields set here can still be changed until the unit is saved.
void TSetupUnitsDetails::UnitNewRecord()
{
    QVariant next;
    ServerNextId(QStringLiteral("Units"), QStringLiteral("Unit_ID"), QString(), next);
    m_unit->FieldByName(QStringLiteral("Unit_Id"))->SetAsInteger(next.toInt());
    // Nothing is required of a unit: one saved before its estate is picked has none (0; the
    // estate is part of the table's key).
    if (TField *estate = m_unit->FindField(QStringLiteral("Estate_ID")); estate && estate->IsNull())
        estate->SetAsInteger(0);
    // A new unit is empty, the status in which a lease can take it.
    if (TField *status = m_unit->FindField(QStringLiteral("Status")); status && status->AsInteger() == 0) {
        // The test above takes a null status and a 0 alike. The label is set here too, since
        // ShowNames does not run for a new record.
        status->SetAsInteger(UnitStatusEmpty);
        ShowCodeName(m_statusName, ListItemName(UnitStatusList, UnitStatusEmpty));
    }
}

// BeforeEdit fires when an existing record goes into edit, not on Insert, so a new unit can be
// filled in without the "Edit" right.
void TSetupUnitsDetails::UnitBeforeEdit()
{
    CheckMasterRight(SetupUnitsDetailsKey, QStringLiteral("Edit"));
}

// Edit comes first because a field can be set only in an editing state, and because a refusal
// raised there leaves both the field and the label unchanged. Picking type 3 on a record being
// browsed calls Edit, sets Unit_type to 3 and then shows the picked name. A record already in edit
// or insert skips the first step.
void TSetupUnitsDetails::TakeCode(const char *field, int key, Tx11Label *name, const QString &text)
{
    if (m_unit->State() != dsEdit && m_unit->State() != dsInsert)
        m_unit->Edit();
    m_unit->FieldByName(QLatin1String(field))->SetAsInteger(key);
    ShowCodeName(name, text);
}

// When the user cancels, SelectFromQuery returns false and the record is not even put into edit.
// The other three pickers work the same way.
void TSetupUnitsDetails::PickEstate()
{
    QString text;
    int key = 0;
    if (SelectFromQuery(kEstatesSql, QStringLiteral("Estate_id"), QStringLiteral("Section"), text, key))
        TakeCode("Estate_ID", key, m_estateName, text);
}

// The statuses come from a query of their own, so the key column and the name column in the user's
// language are named here.
void TSetupUnitsDetails::PickStatus()
{
    QString text;
    int key = 0;
    const QString display = LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    if (SelectFromQuery(UnitStatusPickSql(), QStringLiteral("Item_Id"), display, text, key))
        TakeCode("Status", key, m_statusName, text);
}

// SelectFromProgramList needs just the list's number, and it returns the key before the text, the
// reverse of SelectFromQuery.
void TSetupUnitsDetails::PickStyle()
{
    int key = 0;
    QString text;
    if (SelectFromProgramList(UnitStyleList, key, text))
        TakeCode("Unit_style", key, m_styleName, text);
}

void TSetupUnitsDetails::PickType()
{
    int key = 0;
    QString text;
    if (SelectFromProgramList(UnitTypeList, key, text))
        TakeCode("Unit_type", key, m_typeName, text);
}

// The id is captured by value and reaches the window when ShowMasterForm calls the factory.
void ShowSetupUnitsDetails(int unitId)
{
    ShowMasterForm(SetupUnitsDetailsKey, [unitId] { return new TSetupUnitsDetails(unitId); });
}
