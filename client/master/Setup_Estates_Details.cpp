/*
 * Edits one estate row in a window whose fields are bound to a client data set. Opening reads the
 * row of the given id, or appends a new row and asks the server for a number when the id is 0. A
 * pick button leads through PickCode and StorePicked, which put the row into edit, write the key
 * and show its name beside it. The join date is held as an integer and shown by hand, so it has
 * its own pick and show methods. Save posts the row, takes over the id the server settled on and
 * closes the window.
 */
#include "client/master/Setup_Estates_Details.h"

#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/master/Estates_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_DateInt.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/Common_Types_Fields.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kScreenKey = QStringLiteral("Setup_Estates_Details");
// A reference to the header's constant, so no second string is made. It holds the same text as
// kScreenKey but serves other calls: the key is for rights and for showing the window, the
// provider for reading and writing rows.
const QString &kProvider = SetupEstatesDetailsKey;

// Works for any edit class that has SetDataSource and SetDataField, here Tx11dbEdit and
// Tx11dbEditButton. The parent owns the edit. Both names are read as Latin-1, so they must stay
// plain ASCII.
template <class Edit>
Edit *NewBoundEdit(QWidget *parent, const char *name, TDataSource *source, const char *field)
{
    auto *edit = new Edit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetDataSource(source);
    edit->SetDataField(QLatin1String(field));
    return edit;
}

} // namespace

// m_data and m_source are references to the pointers that KeepDataSet and KeepSource hand out, so
// this class does not own them as members. m_source is made from m_data.get(), which works because
// the header declares m_data first and members are initialised in that order.
TSetupEstatesDetails::TSetupEstatesDetails(int estateId, QWidget *parent)
    : TDetailWindow(parent),
      m_estateId(estateId),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(QStringLiteral("SetupEstatesDetails"));
    BuildControls();
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف  العقارات"));
    m_fx->SetCaption_e(QStringLiteral("Setup Estate Details"));
    // Needs both the edits from BuildControls and m_fx, so it cannot move up. Loaded comes last,
    // when controls, captions and handlers are all in place.
    BindEvents();
    SaysSaved({kProvider});
    m_fx->Loaded();
}

// Cancel and Exit both call CloseForm; Exit alone carries the Escape key. The fields get the
// stretch of 1 and so take the height the toolbar leaves.
void TSetupEstatesDetails::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        NewToolBar(this,
                   {
                       {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), [this] { Save(); }},
                       {"btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"), [this] { CloseForm(); }},
                       {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseForm(); },
                        QKeySequence(Qt::Key_Escape)},
                   }));
    layout->addWidget(BuildFields(), 1);
}

// Lays the form out in three columns: caption, edit, and the name belonging to a code. The edits
// bind to m_source here, before any row is open, and fill once OpenEstate has opened the set.
QWidget *TSetupEstatesDetails::BuildFields()
{
    auto *panel = new TsPanelMod(this);
    panel->setObjectName(QStringLiteral("FieldsPanel"));
    auto *grid = new QGridLayout(panel);
    TDataSource *source = m_source.get();
    int row = 0;
    // Captures row by reference and moves it on, so the order of the calls is the order on screen.
    // The five calls below for id, type, owner, area and status take rows 0 to 4. Edits without a
    // code leave nameLabel null and column 2 empty.
    auto addRow = [&](const char *name, const QString &arabic, const QString &english, QWidget *edit,
                      Tx11Label *nameLabel = nullptr) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, name, arabic, english), row, 0);
        grid->addWidget(edit, row, 1);
        if (nameLabel) {
            nameLabel->setMinimumWidth(180);
            grid->addWidget(nameLabel, row, 2);
        }
        ++row;
    };
    auto newName = [&](const char *name) {
        auto *label = new Tx11Label(panel);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    m_id = NewBoundEdit<Tx11dbEdit>(panel, "edEstateId", source, "Estate_id");
    m_typeId = NewBoundEdit<Tx11dbEditButton>(panel, "edTypeId", source, "Type_id");
    m_ownerId = NewBoundEdit<Tx11dbEditButton>(panel, "edOwnerId", source, "Owner_id");
    m_areaId = NewBoundEdit<Tx11dbEditButton>(panel, "edAreaId", source, "Area_id");
    m_status = NewBoundEdit<Tx11dbEditButton>(panel, "edStatus", source, "Status");
    m_typeName = newName("lblTypeName");
    m_ownerName = newName("lblOwnerName");
    m_areaName = newName("lblAreaName");
    m_statusName = newName("lblStatusName");
    m_section = NewBoundEdit<Tx11dbEdit>(panel, "edSection", source, "Section");
    m_address = NewBoundEdit<Tx11dbEdit>(panel, "edAddress", source, "Address");
    m_amount = NewBoundEdit<Tx11dbEdit>(panel, "edAmount", source, "Amount");
    // Not bound to the data source: Joint_date holds an integer, which ShowJoinDate turns into
    // text. The edit is read-only, so a date comes in through the calendar button and not by
    // typing.
    m_joinDate = new Tx11EditButton(panel);
    m_joinDate->setObjectName(QStringLiteral("edJoinDate"));
    m_joinDate->SetReadonly(true);
    for (Tx11dbEdit *edit : {m_section, m_address})
        edit->SetFixedSize(3);

    addRow("lblEstateId", QStringLiteral("رقم العقار"), QStringLiteral("Estate ID"), m_id);
    addRow("lblType", QStringLiteral("نوع العقار"), QStringLiteral("Estate Type"), m_typeId, m_typeName);
    addRow("lblOwner", QStringLiteral("رقم المالك"), QStringLiteral("Owner "), m_ownerId, m_ownerName);
    addRow("lblArea", QStringLiteral("المنطقة"), QStringLiteral("Area "), m_areaId, m_areaName);
    addRow("lblStatus", QStringLiteral("حالة العقار"), QStringLiteral("Estate Status"), m_status, m_statusName);
    // Section and address do not use addRow because their edits span columns 1 and 2. The caption
    // is placed first with the unchanged row, then row++ in the edit's call moves on: section
    // takes row 5, address row 6.
    grid->addWidget(NewBiControl<Tx11Label>(panel, "lblSection", QStringLiteral("الحى"), QStringLiteral("Section")),
                    row, 0);
    grid->addWidget(m_section, row++, 1, 1, 2);
    grid->addWidget(NewBiControl<Tx11Label>(panel, "lblAddress", QStringLiteral("العنوان"), QStringLiteral("Adress")),
                    row, 0);
    grid->addWidget(m_address, row++, 1, 1, 2);
    addRow("lblAmount", QStringLiteral("المبلغ المطلوب"), QStringLiteral("Amount"), m_amount);
    addRow("lblJoinDate", QStringLiteral("تاريخ العرض"), QStringLiteral("Join date"), m_joinDate);
    grid->setColumnStretch(3, 1);
    // By now row is 9, the first empty one. Giving it the stretch keeps the filled rows together
    // at the top when the window grows.
    grid->setRowStretch(row, 1);
    return panel;
}

// The pick buttons run inside RunGuarded because a pick can put the row into edit, and the
// BeforeEdit check below can end that with an exception.
void TSetupEstatesDetails::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_typeId->OnButtonClick = [this](QObject *) { RunGuarded([this] { PickType(); }); };
    m_ownerId->OnButtonClick = [this](QObject *) { RunGuarded([this] { PickOwner(); }); };
    m_areaId->OnButtonClick = [this](QObject *) { RunGuarded([this] { PickArea(); }); };
    m_status->OnButtonClick = [this](QObject *) { RunGuarded([this] { PickStatus(); }); };
    m_joinDate->OnButtonClick = [this](QObject *) { RunGuarded([this] { PickJoinDate(); }); };
    m_data->BeforeEdit = [](TDataSet &) { CheckMasterRight(kScreenKey, QStringLiteral("Edit")); };
    // What the edits hold reaches the fields before BeforePost, so every posted row is written
    // with the values a saved estate has.
    m_data->BeforePost = [this](TDataSet &row) {
        RefuseNegativeAmounts(row, QStringLiteral("Estates"), this);
        PutEstateSaveValues(EstateSaveValues(row), row);
    };
    // The bound edits follow the current row by themselves; the join date does not and has to be
    // shown again after each move.
    m_data->AfterScroll = [this](TDataSet &) { ShowJoinDate(); };
}

void TSetupEstatesDetails::FormOpen()
{
    RunMasterOpening(this, {m_data.get()}, [this] { OpenEstate(); });
}

// Id 7 gives "Where Estate_id=7". For a new estate the same query runs with 0, which opens the set
// so that Append has columns to work on.
void TSetupEstatesDetails::OpenEstate()
{
    QString sql;
    ProviderSql(QStringLiteral("Estates"), QStringLiteral("Where Estate_id=") + QString::number(m_estateId), sql);
    OpenClientDataSet(m_data, kProvider, sql);
    if (!m_data->Active())
        return;
    if (m_estateId != 0) {
        ShowNames();
        return;
    }
    // The row must exist before its number can be written. That number is only a proposal until
    // the save, so m_estateId stays 0 here and Save compares the two.
    m_data->Append();
    QVariant next;
    ServerNextId(QStringLiteral("Estates"), QStringLiteral("Estate_id"), QString(), next);
    m_data->FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(next.toInt());
}

// The names of the row's codes; the type has only its Arabic name.
void TSetupEstatesDetails::ShowNames()
{
    const QString name = LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    // The codes are integers, so their text can be joined straight into the criteria without
    // quoting.
    auto code = [this](const char *field) { return FieldIntToText(m_data->FindField(QLatin1String(field))); };
    ShowCodeName(m_ownerName,
                 LookupText(QStringLiteral("Owners"), name, QStringLiteral("Owner_id=") + code("Owner_id")));
    ShowCodeName(m_areaName, LookupText(QStringLiteral("Areas"), name, QStringLiteral("Area_id=") + code("Area_id")));
    // Statuses share the Lists table with other lists, so the criteria name the list as well as
    // the item: status 2 gives "(List_id=5) And (Item_id=2)".
    ShowCodeName(m_statusName,
                 LookupText(QStringLiteral("Lists"), name,
                            QStringLiteral("(List_id=5) And (Item_id=") + code("Status") + QLatin1Char(')')));
    ShowCodeName(m_typeName,
                 LookupText(QStringLiteral("Estate_Types"), QStringLiteral("Name_a"),
                            QStringLiteral(" (Type_id=") + code("Type_id") + QLatin1Char(')')));
    ShowJoinDate();
}

// A closed set counts as date 0, and 0 or less shows as empty text, so an earlier date never stays
// visible for a row without one.
void TSetupEstatesDetails::ShowJoinDate()
{
    const int date = m_data->Active() ? FieldAsIntDef(m_data->FindField(QStringLiteral("Joint_date"))) : 0;
    m_joinDate->setText(date > 0 ? DateIntToShownText(date) : QString());
}

// An appended row is already in dsInsert and is left as it is, so a new estate is not asked for
// the "Edit" right on its first pick.
void TSetupEstatesDetails::EnsureEditing()
{
    if (m_data->State() != dsEdit && m_data->State() != dsInsert)
        m_data->Edit();
}

// Editing comes first: if the right is refused, the exception leaves before the field or the label
// has changed, and the two still agree.
void TSetupEstatesDetails::StorePicked(const char *field, int key, Tx11Label *label, const QString &text)
{
    EnsureEditing();
    m_data->FieldByName(QLatin1String(field))->SetAsInteger(key);
    ShowCodeName(label, text);
}

// A cancelled list changes nothing and does not even put the row into edit, so no right is asked
// just for looking.
void TSetupEstatesDetails::PickCode(const TEstatePickQuery &pick, const char *field, Tx11Label *label)
{
    QString text;
    int key = 0;
    if (SelectFromQuery(pick.Sql, pick.KeyField, pick.DisplayField, text, key))
        StorePicked(field, key, label, text);
}

// Takes no language, unlike the other three picks, in line with ShowNames, which reads the type's
// Arabic name in either language.
void TSetupEstatesDetails::PickType()
{
    PickCode(EstateTypePick(), "Type_id", m_typeName);
}

void TSetupEstatesDetails::PickOwner()
{
    PickCode(EstateOwnerPick(IsRightToLeft()), "Owner_id", m_ownerName);
}

void TSetupEstatesDetails::PickArea()
{
    PickCode(EstateAreaPick(IsRightToLeft()), "Area_id", m_areaName);
}

void TSetupEstatesDetails::PickStatus()
{
    PickCode(EstateStatusPick(IsRightToLeft()), "Status", m_statusName);
}

// The variable goes both ways: the calendar starts from the row's date, or 0 when there is none,
// and a confirmed pick replaces it. Cancelling leaves the row untouched.
void TSetupEstatesDetails::PickJoinDate()
{
    int date = m_data->Active() ? FieldAsIntDef(m_data->FindField(QStringLiteral("Joint_date"))) : 0;
    if (!PickDate(date, false))
        return;
    EnsureEditing();
    m_data->FieldByName(QStringLiteral("Joint_date"))->SetAsInteger(date);
    ShowJoinDate();
}

bool TSetupEstatesDetails::Save()
{
    if (!m_data->Active())
        return false;
    // The field is kept to be read twice, before and after the post. If 41 was shown and the
    // server gave 42, the second read returns 42 and the message names it; an unchanged number
    // brings no message.
    TField *id = m_data->FieldByName(QStringLiteral("Estate_id"));
    const int shown = id->AsInteger();
    // A failed post returns before m_estateId changes, so a new estate still counts as 0 and the
    // user can save again.
    if (!ApplyMasterPost(*m_data, kProvider))
        return false;
    m_estateId = id->AsInteger();
    // Another workstation took the number shown meanwhile: the server gave the next free one.
    if (m_estateId != shown)
        ShowMsg(LangText(QStringLiteral("تم حفظ العقار برقم %1"), QStringLiteral("The estate was saved as number %1"))
                    .arg(m_estateId));
    CloseForm();
    return true;
}

void TSetupEstatesDetails::CloseForm()
{
    CloseMasterForm(this);
}

// The window is made inside the lambda, so nothing is built unless ShowMasterForm calls it.
void ShowSetupEstatesDetails(int estateId)
{
    ShowMasterForm(kScreenKey, [estateId] { return new TSetupEstatesDetails(estateId); });
}
