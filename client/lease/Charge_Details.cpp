/*
 * Edits one charge on a lease, either a damage or a maintenance, in a window whose captions, field
 * names and query depend on the kind. Opening loads the row by its id, or inserts a new one when
 * the id is 0; the data set's events then drive the rest: defaults on insert, the right check on
 * edit, checks and VAT before posting, and sending to the server and recomputing the lease after.
 * Most edits are bound to the data set through one data source. The dates are not, so ShowDates
 * must follow each change to them.
 */
#include "client/lease/Charge_Details.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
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
#include "widgets/Pellix11_dbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The field name is set after the source; the edit then follows the current row without further
// code here.
template <class Edit>
Edit *NewBoundEdit(QWidget *parent, const char *name, TDataSource *source, const QString &field)
{
    auto *edit = new Edit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetDataSource(source);
    edit->SetDataField(field);
    return edit;
}

// Dates in these rows are whole numbers, so today's date is converted before it can be stored or
// shown.
int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

} // namespace

// m_source is built from m_charge, and members are initialised in the order the class declares
// them, so m_charge must be declared first.
TChargeDetails::TChargeDetails(TChargeKind kind, int chargeId, int leaseId, int unitId, QWidget *parent)
    : TDetailWindow(parent),
      m_kind(kind),
      m_chargeId(chargeId),
      m_leaseId(leaseId),
      m_unitId(unitId),
      m_charge(KeepDataSet()),
      m_source(KeepSource(m_charge.get()))
{
    const TChargeMembers &members = ChargeMembers(kind);
    setObjectName(members.detailKey);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(members.detailCaptionA);
    m_fx->SetCaption_e(members.detailCaptionE);
    BuildControls();
    // The handlers are in place before Loaded() and before the data set is opened, so the first
    // Insert already finds NewRecord bound.
    BindEvents();
    SaysSaved({ChargeMembers(kind).detailKey});
    m_fx->Loaded();
}

// Save and Cancel carry an action code and work through the data source given to the toolbar. Exit
// alone has its own function, with Escape as its key.
void TChargeDetails::BuildControls()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", members.detailCaptionA, members.detailCaptionE);
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnSave", QStringLiteral("تخزين"), QStringLiteral("Save"), {}, {}, atSave},
            {"btnCancel", QStringLiteral("تراجع"), QStringLiteral("Cancel"), {}, {}, atCancel},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
        },
        {.source = m_source.get()});
    QWidget *fields = BuildFields();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addWidget(fields, 1);
    resize(620, m_kind == TChargeKind::Damage ? 400 : 380);
}

// The two kinds share the id, unit, lease, quantity, cost and tax rows. Between them a damage has
// one date and two descriptions, a maintenance two dates and one description.
QWidget *TChargeDetails::BuildFields()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    const bool damage = m_kind == TChargeKind::Damage;
    TDataSource *source = m_source.get();
    auto *panel = new TsPanelMod(this);
    panel->setObjectName(QStringLiteral("PFields"));
    auto *grid = new QGridLayout(panel);
    int row = 0;
    // Captures the local grid and row counter by reference, so it may be called while this method
    // runs but must not be kept. An edit without a neighbour spans columns 1 and 2; with one, each
    // takes a single column.
    auto addRow = [&](const char *name, const QString &arabic, const QString &english, QWidget *edit,
                      QWidget *beside = nullptr) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, name, arabic, english), row, 0);
        grid->addWidget(edit, row, 1, 1, beside ? 1 : 2);
        if (beside)
            grid->addWidget(beside, row, 2);
        ++row;
    };
    // Every "..." button runs its pick guarded: a row the user may not edit has been refused
    // with the permission message, and the pick ends there.
    auto picker = [&](const char *name, const QString &field, std::function<void()> pick) {
        auto *edit = NewBoundEdit<Tx11dbEditButton>(panel, name, source, field);
        // Typing is blocked so that the id can come from the pick list alone.
        edit->setReadOnly(true);
        // pick is copied into the handler because the click comes long after this method and its
        // parameters are gone.
        edit->OnButtonClick = [pick](QObject *) { RunGuarded(pick); };
        return edit;
    };
    // which is the slot in m_dates and the argument of DateField: 0 for the damage or start date,
    // 1 for the end date. The edit has no data source, so its text is set by ShowDates.
    auto dateEdit = [&](const char *name, int which) {
        auto *edit = new Tx11EditButton(panel);
        edit->setObjectName(QLatin1String(name));
        edit->SetReadonly(true);
        edit->OnButtonClick = [this, which](QObject *) { RunGuarded([this, which] { PickDateOf(which); }); };
        m_dates[which] = edit;
        return edit;
    };

    auto *id = NewBoundEdit<Tx11dbEdit>(panel, "EChargeId", source, members.keyField);
    id->setReadOnly(true);
    addRow("LChargeId", damage ? QStringLiteral("رقم التلفية") : QStringLiteral("رقم الصيانه"),
           damage ? QStringLiteral("Damage ID") : QStringLiteral("Main  ID"), id);
    addRow("LUnitId", QStringLiteral("رقم الوحده"), QStringLiteral("Unit  ID"),
           picker("EUnitId", QStringLiteral("Unit_ID"), [this] { PickUnit(); }));
    addRow("LLeaseId", QStringLiteral("رقم العقد"), QStringLiteral("Lease ID"),
           picker("ELeaseId", QStringLiteral("Lease_ID"), [this] { PickLease(); }));
    if (damage) {
        addRow("LDate", QStringLiteral("تاريخ التلفية"), QStringLiteral("Damage date"), dateEdit("EDate", 0));
        // Kept in a member because BeforePost passes this edit along when the description is
        // missing.
        m_firstDescription = NewBoundEdit<Tx11dbEdit>(panel, "EDescriptionA", source, members.descriptionA);
        addRow("LDescriptionA", QStringLiteral("وصف التلفية"), QStringLiteral("Damage Desc."), m_firstDescription);
        addRow("LDescriptionE", QStringLiteral("الوصف الأجنبي"), QStringLiteral("English Desc."),
               NewBoundEdit<Tx11dbEdit>(panel, "EDescriptionE", source, members.descriptionE));
    } else {
        addRow("LDate", QStringLiteral("بداية الصيانة"), QStringLiteral("Start Date"), dateEdit("EDate", 0));
        addRow("LEndDate", QStringLiteral("تاريخ الانتهاء"), QStringLiteral("End Date"), dateEdit("EEndDate", 1));
        m_firstDescription = NewBoundEdit<Tx11dbEdit>(panel, "EDescriptionA", source, members.descriptionA);
        addRow("LDescriptionA", QStringLiteral("وصف الصيانة"), QStringLiteral("Maintenance  Desc."),
               m_firstDescription);
    }
    addRow("LQty", QStringLiteral("الكمية"), QStringLiteral("Qty"),
           NewBoundEdit<Tx11dbEdit>(panel, "EQty", source, QStringLiteral("Qty")));
    addRow("LCost", QStringLiteral("السعر"), QStringLiteral("Cost"),
           NewBoundEdit<Tx11dbEdit>(panel, "ECost", source, QStringLiteral("Cost")));
    auto *vatPercent = NewBoundEdit<Tx11dbEdit>(panel, "EVatPercent", source, QStringLiteral("Added_Tax_Perc"));
    auto *vat = NewBoundEdit<Tx11dbEdit>(panel, "EVatAmount", source, QStringLiteral("Added_Tax_amount"));
    // Both tax fields are worked out in BeforePost, which would overwrite anything typed here.
    vatPercent->setReadOnly(true);
    vat->setReadOnly(true);
    addRow("LTax", QStringLiteral("ضريبة  :"), QStringLiteral("Tax :"), vatPercent, vat);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // row now points past the last used row: either kind fills rows 0 to 8, so row 9 stays empty
    // and takes the spare height.
    grid->setRowStretch(row, 1);
    return panel;
}

// The data set calls back into this window for every stage of a row's life, so toolbar actions and
// picks need no checks of their own.
void TChargeDetails::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_charge->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    const QString key = ChargeMembers(m_kind).detailKey;
    // The key is copied into the handler. The picks come through this check too, since
    // EnsureEditing calls Edit() on a row that is only being viewed.
    m_charge->BeforeEdit = [key](TDataSet &) { CheckMasterRight(key, QStringLiteral("Edit")); };
    m_charge->BeforePost = [this](TDataSet &) { BeforePost(); };
    m_charge->AfterPost = [this](TDataSet &) { AfterPost(); };
    // A cancel restores the old date fields, but the unbound date edits would go on showing the
    // abandoned dates.
    m_charge->AfterCancel = [this](TDataSet &) { ShowDates(); };
    m_charge->AfterScroll = [this](TDataSet &) { ShowDates(); };
}

void TChargeDetails::FormOpen()
{
    RunMasterOpening(this, {m_charge.get()}, [this] {
        const TChargeMembers &members = ChargeMembers(m_kind);
        OpenClientDataSet(m_charge, members.detailKey, ChargeDetailSql(m_kind, m_chargeId));
        // The open can end without an active data set; inserting or showing dates would then have
        // no row to work on.
        if (!m_charge->Active())
            return;
        // An id of 0 means a new charge, and Insert leads to NewRecord for the defaults. After a
        // successful save m_chargeId holds the real id, so opening again loads that row instead of
        // adding another.
        if (m_chargeId == 0)
            m_charge->Insert();
        ShowDates();
    });
}

// Fills the new row with the unit and lease the window was opened for, the current user, today's
// dates and the firm's tax percentages. The id is asked from the server now, when the row is
// begun, not when it is saved.
void TChargeDetails::NewRecord()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    QVariant next;
    ServerNextId(members.table, m_kind == TChargeKind::Damage ? QStringLiteral("Damage_ID") : members.keyField,
                 QString(), next);
    auto field = [this](const QString &name) { return m_charge->FieldByName(name); };
    field(members.keyField)->SetAsInteger(next.toInt());
    field(QStringLiteral("Unit_ID"))->SetAsInteger(m_unitId);
    field(QStringLiteral("Lease_ID"))->SetAsInteger(m_leaseId);
    field(QStringLiteral("User_id"))->SetAsInteger(UserInfo().User_id);
    field(members.dateField)->SetAsInteger(Today());
    // A kind without an end date has an empty name here, and looking up a field by it must be
    // avoided.
    if (!members.endDateField.isEmpty())
        field(members.endDateField)->SetAsInteger(Today());
    field(QStringLiteral("Added_Tax_Perc"))->SetAsCurrency(FirmInfo.Taxpercentage);
    field(QStringLiteral("Added_Tax_Perc2"))->SetAsCurrency(FirmInfo.Taxpercentage2);
    field(QStringLiteral("Tax_Balady_Perc"))->SetAsCurrency(FirmInfo.TaxbaladyPercent);
    // The amounts start from a default Money value; Added_Tax_amount is worked out when the row is
    // posted.
    for (const char *amount : {"Added_Tax_amount", "Added_Tax_amount2", "Tax_Balady_amount"})
        field(QLatin1String(amount))->SetAsCurrency(Money());
}

// The checks and the VAT of the row about to be posted; a refusal shows its text and leaves the
// row being edited.
void TChargeDetails::BeforePost()
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    auto field = [this](const QString &name) { return m_charge->FieldByName(name); };
    // Comes first, so negative amounts are refused before any VAT is worked out from them.
    RefuseNegativeAmounts(*m_charge, members.table, this);
    TChargePost post;
    post.unitId = field(QStringLiteral("Unit_ID"))->AsInteger();
    post.descriptionA = field(members.descriptionA)->AsString();
    if (!members.descriptionE.isEmpty())
        post.descriptionE = field(members.descriptionE)->AsString();
    post.cost = field(QStringLiteral("Cost"))->AsCurrency();
    // Takes post as input and output: the code below reads the descriptions, percent and VAT back
    // from it. The percent passed in is the firm's present one, not the one stored in the row, so
    // editing an old charge can change its tax.
    const TChargePostError error = PrepareChargePost(m_kind, post, FirmInfo.Taxpercentage);
    if (error != TChargePostError::None)
        ShowErrorAbort(LangText(ChargePostErrorText(error, true), ChargePostErrorText(error, false)),
                       error == TChargePostError::NoDescription ? m_firstDescription : nullptr);
    // Written while the row is still being posted, so these values go out with the same save.
    field(members.descriptionA)->SetAsString(post.descriptionA);
    if (!members.descriptionE.isEmpty())
        field(members.descriptionE)->SetAsString(post.descriptionE);
    field(QStringLiteral("Added_Tax_Perc"))->SetAsCurrency(post.vatPercent);
    field(QStringLiteral("Added_Tax_amount"))->SetAsCurrency(post.vat);
}

// A save the server refused has been shown and stays in the change log for the next save; the
// lease is recomputed only for a row the server took.
void TChargeDetails::AfterPost()
{
    if (!ApplyMasterPost(*m_charge, ChargeMembers(m_kind).detailKey))
        return;
    // Remembers the id the server accepted, so a window opened for a new charge now stands for a
    // saved one.
    m_chargeId = m_charge->FieldByName(ChargeMembers(m_kind).keyField)->AsInteger();
    // The lease is read from the row, not from m_leaseId, because PickLease may have chosen
    // another one.
    RecomputeLease(m_charge->FieldByName(QStringLiteral("Lease_ID"))->AsInteger());
}

// Calls Edit() from the browsing state only. A new row stays in insert state, and a row already
// being edited is not put through the right check again.
void TChargeDetails::EnsureEditing()
{
    if (m_charge->State() != dsEdit && m_charge->State() != dsInsert)
        m_charge->Edit();
}

// A cancelled pick returns before EnsureEditing, so looking through the list does not put the row
// in edit state. The returned text is not used; the key is what gets stored.
void TChargeDetails::PickUnit()
{
    QString text;
    int key = 0;
    if (!SelectFromQuery(ChargeUnitPickSql(), QStringLiteral("Unit_id"), QStringLiteral("Floor_id"), text, key))
        return;
    EnsureEditing();
    m_charge->FieldByName(QStringLiteral("Unit_ID"))->SetAsInteger(key);
}

void TChargeDetails::PickLease()
{
    QString text;
    int key = 0;
    // The lease list is built for the unit now in the row, including one picked but not yet saved.
    // With unit 12 in the row, the query is made for 12.
    const int unit = m_charge->FieldByName(QStringLiteral("Unit_ID"))->AsInteger();
    if (!SelectFromQuery(ChargeLeasePickSql(unit), QStringLiteral("Lease_id"), QStringLiteral("Lease_id"), text, key))
        return;
    EnsureEditing();
    m_charge->FieldByName(QStringLiteral("Lease_ID"))->SetAsInteger(key);
}

// Any value but 0 gives the end date field, whose name is empty for a kind without one.
QString TChargeDetails::DateField(int which) const
{
    const TChargeMembers &members = ChargeMembers(m_kind);
    return which == 0 ? members.dateField : members.endDateField;
}

// The calendar starts from the stored date, or from 0 when the field is missing or null. PickDate
// changes date in place, and a cancel leaves the row untouched.
void TChargeDetails::PickDateOf(int which)
{
    TField *field = m_charge->Active() ? m_charge->FindField(DateField(which)) : nullptr;
    int date = field && !field->IsNull() ? field->AsInteger() : 0;
    if (!PickDate(date, false))
        return;
    EnsureEditing();
    m_charge->FieldByName(DateField(which))->SetAsInteger(date);
    // Setting the field does not refresh the unbound edit, so the new date has to be shown by
    // hand.
    ShowDates();
}

// Copies the date fields into their edits. It also runs while the data set is closed, from a
// handler or before a row exists, and then clears them.
void TChargeDetails::ShowDates()
{
    for (int which = 0; which < 2; ++which) {
        // A slot without an edit is skipped; a damage window builds slot 0 and no slot 1.
        if (!m_dates[which])
            continue;
        TField *field = m_charge->Active() ? m_charge->FindField(DateField(which)) : nullptr;
        const int date = field && !field->IsNull() ? field->AsInteger() : 0;
        // A null field and a stored 0 both end up as 0 and show an empty text instead of a
        // converted date.
        m_dates[which]->setText(date > 0 ? DateIntToShownText(date) : QString());
    }
}
