/*
 * Shows one tenant's row in a window whose controls come from two tables: one for the plain edits,
 * one for the coded fields that have a picker. The constructor builds the controls, the texts and
 * the event handlers; FormOpen later reads the row, or inserts one when the id is 0. From then on
 * the data set's events carry the work: a new row gets its number, a post settles the two names,
 * and a move to a row looks up the names beside its codes. Pick changes the same row from outside
 * those events, so it enters the edit state itself before it writes.
 */
#include "client/master/Setup_Tenants_Details.h"

#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Rules.h"
#include "client/master/Select_Lists.h"
#include "client/master/Tenants_Rules.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/Common_Types_Fields.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One plain edit and its label. The column name also makes the object names, so Tenant_id gives
// ETenant_id and LTenant_id. A maxLength of 0 also decides the layout: except for Tenant_id, such
// an edit is wide.
struct TFieldTexts
{
    const char *field;
    QString arabic;
    QString english;
    int maxLength; // 0: as the column takes
};

// The plain edits, in the order the window shows them.
const TFieldTexts kTextFields[] = {
    {"Tenant_id", QStringLiteral("رقم المستأجر"), QStringLiteral("Tenant ID"), 0},
    {"Name_a", QStringLiteral("الاسم عربى "), QStringLiteral("Name Arabic "), 0},
    {"Name_e", QStringLiteral("الاسم اجنبى"), QStringLiteral("English name"), 0},
    {"Id_No", QStringLiteral("رقم الهوية"), QStringLiteral("Identity ID"), 60},
    {"Issue_place", QStringLiteral("جهة الاصدار"), QStringLiteral("Issue Place"), 60},
    {"Phone_No", QStringLiteral("رقم الهاتف"), QStringLiteral("Phone No"), 60},
    {"Mobile_No", QStringLiteral("رقم الموبايل "), QStringLiteral("Mobile  No"), 60},
    {"Address", QStringLiteral("العنوان"), QStringLiteral("Adress"), 60},
    {"VAT_NO", QStringLiteral("الرقم الضريبى :"), QStringLiteral("Vat No:"), 60},
    {"Build_No", QStringLiteral("رقم المبنى"), QStringLiteral("Build_No"), 60},
    {"street_Name", QStringLiteral("اسم الشارع"), QStringLiteral("street_Name"), 60},
    {"District", QStringLiteral("الحى"), QStringLiteral("District"), 60},
    {"City", QStringLiteral("المدينة"), QStringLiteral("City"), 60},
    {"Postal_code", QStringLiteral("الرمز البريدى"), QStringLiteral("Postal_code"), 60},
    {"Aditional_No", QStringLiteral("الرقم الاضافى للعنوان"), QStringLiteral("Adress Aditional_No"), 60},
    {"Country", QStringLiteral("البلد"), QStringLiteral("Country"), 60},
    {"Remarks", QStringLiteral("ملحوظات "), QStringLiteral("Remarks"), 0},
};

// One coded field. Its place in kCodeTexts is its TCode value, and m_codes is indexed the same
// way, so an entry can be added or moved only together with the enum. The area and the date take
// paths of their own before listId would be used.
struct TCodeTexts
{
    const char *field;
    int listId; // the program list of the code; 0 for the area and the date
    QString arabic;
    QString english;
};

// The coded fields in TSetupTenantsDetails::TCode order.
const TCodeTexts kCodeTexts[] = {
    {"Id_type", TenantIdTypeList, QStringLiteral("نوع الهوية"), QStringLiteral("Identity type")},
    {"Religion_id", TenantReligionList, QStringLiteral("الديانه"), QStringLiteral("Religion")},
    {"Nation_id", TenantNationList, QStringLiteral("الجنسية "), QStringLiteral("Nationalilty")},
    {"Job_ID", TenantJobList, QStringLiteral("الوظيفة"), QStringLiteral("Job")},
    {"Area_id", 0, QStringLiteral("المنطقة"), QStringLiteral("Area ")},
    {"Exp_date", 0, QStringLiteral("تاريخ الانتهاء"), QStringLiteral("ID Expire Date")},
};

// The parent given to the constructor owns the widget, so callers keep plain pointers and delete
// nothing.
template <class W>
W *Named(QWidget *parent, const QString &name)
{
    auto *widget = new W(parent);
    widget->setObjectName(name);
    return widget;
}

// The code must be below CodeCount, which has no entry in the table.
QString FieldName(TSetupTenantsDetails::TCode code)
{
    return QLatin1String(kCodeTexts[code].field);
}

} // namespace

// m_data is declared before m_source, so it is ready when the source is made from m_data.get();
// keep that order in the class. BuildControls needs the source to bind the edits, and BuildTexts
// creates m_fx, which BindEvents and Loaded() then use.
TSetupTenantsDetails::TSetupTenantsDetails(int tenantId, QWidget *parent)
    : TDetailWindow(parent),
      m_tenantId(tenantId),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(QStringLiteral("SetupTenantsDetails"));
    BuildControls();
    BuildTexts();
    BindEvents();
    KeepOpenOverUnsavedRows(this, *m_data, false);
    m_fx->Loaded();
}

void TSetupTenantsDetails::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("تعريف بيانات المستأجرين"),
                                           QStringLiteral("Setup Tenants details"));
    QWidget *toolBar = NewEditorToolBar(this, m_source.get());

    auto *panel = Named<QWidget>(this, QStringLiteral("PFields"));
    auto *grid = new QGridLayout(panel);
    // Counts the fields placed, not the grid lines. The lambda holds it by reference, so the
    // edits, the check box and the coded fields continue one numbering.
    int row = 0;
    // A label, its edit and the name beside a code; an edit without a name may take the name's
    // place too (wide).
    auto place = [&](const char *field, const QString &arabic, const QString &english, QWidget *edit, QWidget *name,
                     bool wide = false) {
        const int column = (row % 2) * 3;
        grid->addWidget(
            NewBiControl<Tx11Label>(panel, QByteArray(QByteArray("L") + field).constData(), arabic, english), row / 2,
            column);
        grid->addWidget(edit, row / 2, column + 1, 1, wide ? 2 : 1);
        if (name)
            grid->addWidget(name, row / 2, column + 2);
        ++row;
    };
    for (const TFieldTexts &texts : kTextFields) {
        auto *edit = Named<Tx11dbEdit>(panel, QStringLiteral("E") + QLatin1String(texts.field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(texts.field));
        if (texts.maxLength > 0)
            edit->setMaxLength(texts.maxLength);
        // The names grow with the window, free of the edits' fixed width.
        const bool wide = texts.maxLength == 0 && qstrcmp(texts.field, "Tenant_id") != 0;
        // Holds for Name_a, Name_e and Remarks. They have no name label, so they can also take the
        // column where one would stand.
        if (wide) {
            edit->SetFixedSize(0);
            edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        place(texts.field, texts.arabic, texts.english, edit, nullptr, wide);
    }
    auto *active = NewBiControl<Tx11dbCheckBox>(panel, "CBIs_active", QStringLiteral("التعامل متاح"),
                                                QStringLiteral("Is Available"));
    // The flag is a number on both engines: the box writes 1 / 0, never the words.
    active->SetValueChecked(QStringLiteral("1;True;-1"));
    active->SetValueUnchecked(QStringLiteral("0;False"));
    active->SetDataSource(m_source.get());
    active->SetDataField(QStringLiteral("Is_active"));
    grid->addWidget(active, row / 2, (row % 2) * 3 + 1);
    ++row;
    for (int code = 0; code < CodeCount; ++code) {
        const TCodeTexts &texts = kCodeTexts[code];
        TCodeRow &codeRow = m_codes[code];
        codeRow.edit = Named<Tx11dbEditButton>(panel, QStringLiteral("E") + QLatin1String(texts.field));
        codeRow.edit->SetDataSource(m_source.get());
        codeRow.edit->SetDataField(QLatin1String(texts.field));
        // code is copied into the lambda, because the loop variable is gone by the time the button
        // is clicked.
        codeRow.edit->OnButtonClick = [this, code](QObject *) { Pick(TCode(code)); };
        // The expiry date is readable in its own edit, so its name pointer stays null. Code that
        // walks m_codes has to allow for that, as FillNames does.
        if (code != ExpiryCode) {
            codeRow.name = Named<Tx11Label>(panel, QStringLiteral("LName") + QLatin1String(texts.field));
            codeRow.name->setMinimumWidth(130);
        }
        place(texts.field, texts.arabic, texts.english, codeRow.edit, codeRow.name);
    }
    // Columns 2 and 5 hold the names and the ends of the wide edits, so the spare width goes to
    // them and not to the labels.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addWidget(panel, 1);
    resize(860, 560);
}

void TSetupTenantsDetails::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف بيانات المستأجرين"));
    m_fx->SetCaption_e(QStringLiteral("Setup Tenants details"));
    // BeforePost reads this text back by the same number.
    m_fx->BiStrings().Add(MsgNameRequired, QStringLiteral("مطلوب اسم الخاصية"),
                          QStringLiteral("Tenants  name required"), TxAddPolicy::Replace);
}

void TSetupTenantsDetails::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // A refusal comes out of Edit() as EAbort, which Pick catches.
    m_data->BeforeEdit = [](TDataSet &) { CheckMasterRight(SetupTenantsDetailsScreenKey, QStringLiteral("Edit")); };
    m_data->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    m_data->BeforePost = [this](TDataSet &) { BeforePost(); };
    // Also after the open and after the new row.
    m_data->AfterScroll = [this](TDataSet &) { FillNames(); };
    ApplyAtOnce(*m_data, SetupTenantsDetailsProvider);
    SaysSaved({SetupTenantsDetailsProvider});
}

// The query is opened for id 0 too, since a row can be inserted only into an open data set. The
// insert comes last, after the date field has been set up, and sets off NewRecord.
void TSetupTenantsDetails::FormOpen()
{
    RunMasterOpening(this, {m_data.get()}, [this] {
        OpenClientDataSet(m_data, SetupTenantsDetailsProvider, TenantDetailsSql(m_tenantId));
        // The edits have shown the opened row already: they show it again with the date text.
        m_data->DisableControls();
        ShowDateIntField(m_data->FindField(FieldName(ExpiryCode)));
        m_data->EnableControls();
        if (m_tenantId == 0 && m_data->Active())
            m_data->Insert();
    });
}

// Runs for each inserted row and fills in the number the server proposes. If next stays unset,
// toInt() gives 0.
void TSetupTenantsDetails::NewRecord()
{
    QVariant next;
    ServerNextId(QStringLiteral("Tenants"), QStringLiteral("Tenant_id"), QString(), next);
    m_data->FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(next.toInt());
}

// Works on copies of both names, so the row is untouched when the post is refused. With Name_a
// "A1" and Name_e empty, the copy of Name_e is filled from Name_a and only that field is written
// back; a field that already holds the final text is not set again.
void TSetupTenantsDetails::BeforePost()
{
    TField *nameA = m_data->FieldByName(QStringLiteral("Name_a"));
    TField *nameE = m_data->FieldByName(QStringLiteral("Name_e"));
    QString arabic = nameA->AsString();
    QString english = nameE->AsString();
    if (!CompleteNames(arabic, english))
        ShowErrorAbort(m_fx->GetText(MsgNameRequired), nullptr);
    if (nameA->AsString() != arabic)
        nameA->SetAsString(arabic);
    if (nameE->AsString() != english)
        nameE->SetAsString(english);
}

// The names of the codes the row holds, from the server, in the user's language. A code not
// set (0) has no name: the server's lookup would answer "0" for it.
void TSetupTenantsDetails::FillNames()
{
    if (!m_data->Active())
        return;
    const QString nameField = LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    // Runs at each scroll and asks the server once per code that is set: five calls for a row with
    // all five named codes, none when they are all 0.
    for (int code = 0; code < CodeCount; ++code) {
        if (!m_codes[code].name)
            continue;
        const QString value = FieldIntToText(m_data->FieldByName(FieldName(TCode(code))));
        // Declared inside the loop, so a lookup that leaves it unset clears the label instead of
        // repeating the previous code's name.
        QVariant found;
        if (value == QStringLiteral("0"))
            found = QString();
        else if (code == AreaCode)
            ServerDLookup(QStringLiteral("Areas"), nameField, TenantAreaCriteria(value), found);
        else
            ServerDLookup(QStringLiteral("Lists"), nameField, TenantListItemCriteria(kCodeTexts[code].listId, value),
                          found);
        ShowCodeName(m_codes[code].name, found.toString());
    }
}

// value goes in as well as out: the date picker starts from it. A false result means there is
// nothing to write, and Pick then leaves the row alone. The date leaves name empty.
bool TSetupTenantsDetails::PickValue(TCode code, int &value, QString &name)
{
    if (code == ExpiryCode)
        return PickDate(value, false); // opens on the field's date (value holds it)
    if (code == AreaCode)
        return SelectFromQuery(TenantAreaPickSql(), QStringLiteral("Area_id"),
                               LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), name, value);
    return SelectFromProgramList(kCodeTexts[code].listId, value, name);
}

// The picker runs before the row enters the edit state, so a cancelled pick leaves the row as it
// was and the "Edit" right is asked for only once there is a value to write.
void TSetupTenantsDetails::Pick(TCode code)
{
    int value = code == ExpiryCode && m_data->Active() ? FieldAsIntDef(m_data->FindField(FieldName(code))) : 0;
    QString name;
    if (!m_data->Active() || !PickValue(code, value, name))
        return;
    try {
        // An inserted row takes the value directly. A row that is only being viewed needs Edit()
        // first, which goes through the right check in BeforeEdit.
        if (m_data->State() != dsEdit && m_data->State() != dsInsert)
            m_data->Edit();
    } catch (const EAbort &) {
        return; // refused: the message was shown
    }
    TField *field = m_data->FieldByName(FieldName(code));
    if (code == ExpiryCode) {
        try {
            field->SetAsInteger(value);
        } catch (const std::exception &) {
            // A date the field does not take is left out, as the picker never fails the window.
        }
        // The date must not reach ShowCodeName below, as it has no label.
        return;
    }
    field->SetAsInteger(value);
    // The picker has already returned the name. FillNames would not run here, since it follows a
    // scroll and not a change of a field.
    ShowCodeName(m_codes[code].name, name);
}

void TSetupTenantsDetails::CloseForm()
{
    CloseMasterForm(this);
}

// The id is captured by value, so the factory does not depend on this call's argument still
// existing.
void ShowSetupTenantsDetails(int tenantId)
{
    ShowMasterForm(SetupTenantsDetailsScreenKey, [tenantId] { return new TSetupTenantsDetails(tenantId); });
}
