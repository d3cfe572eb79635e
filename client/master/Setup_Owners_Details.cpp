/*
 * Shows one owner for editing, or starts a new one when the id is 0. Open reads the row and, for a
 * new owner, calls Insert, which runs NewRecord to fetch a number from the server. The edits and
 * the check box are bound to the row, so what the user enters needs no copying here. Before a post
 * the names are checked and completed, and ApplyAtOnce ties posted changes to the provider.
 */
#include "client/master/Setup_Owners_Details.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Item 10 of the form's table.
constexpr qint32 kOwnerNameRequired = 10;

} // namespace

// Id 5 gives "Where Owner_Id=5". Id 0 is used too: it opens the set for a new owner, so that
// Insert has columns to fill.
QString SetupOwnerDetailsSql(int ownerId)
{
    QString sql;
    ProviderSql(QStringLiteral("Owners"), QStringLiteral("Where Owner_Id=") + QString::number(ownerId), sql);
    return sql;
}

TSetupOwnersDetails::TSetupOwnersDetails(int ownerId, QWidget *parent)
    : TDetailWindow(parent),
      m_ownerId(ownerId),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(SetupOwnersDetailsKey);
    BuildControls();
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف  تفاصيل أصحاب العقارات ( المـلاك )"));
    m_fx->SetCaption_e(QStringLiteral("Setup Owners Details"));
    // Registered under the number that BeforePost later uses to fetch it, so the message comes in
    // the user's language.
    m_fx->BiStrings().Add(kOwnerNameRequired, QStringLiteral("مطلوب اسم المالك"), QStringLiteral("Owner name required"),
                          TxAddPolicy::Replace);
    BindEvents();
    KeepOpenOverUnsavedRows(this, *m_data, false);
    m_fx->Loaded();
}

void TSetupOwnersDetails::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption",
                                           QStringLiteral("تعريف  تفاصيل أصحاب العقارات ( المـلاك )"),
                                           QStringLiteral("Setup Owners Details"));
    // The toolbar works on the data source rather than on methods of this class, which is why
    // m_source must exist before the controls are built.
    QWidget *toolBar = NewEditorToolBar(this, m_source.get());

    auto *fields = new QGridLayout;
    fields->setContentsMargins(12, 12, 12, 12);
    // Each entry makes one row of the form, in this order. The field name must match a column of
    // the query, and size goes to SetFixedSize as the edit's width step.
    const struct
    {
        const char *label;
        const char *edit;
        const char *field;
        QString arabic, english;
        int size;
    } edits[] = {
        {"lbOwnerId", "edOwnerId", "Owner_Id", QStringLiteral("رقم المالك"), QStringLiteral("Owner Id"), 1},
        {"lbNameA", "edNameA", "Name_a", QStringLiteral("الاسم عربى "), QStringLiteral("Arabic name"), 3},
        {"lbNameE", "edNameE", "Name_e", QStringLiteral("الاسم اجنبى"), QStringLiteral("English name"), 3},
        {"lbPhone", "edPhone1", "Phone_1", QStringLiteral("رقم الهاتف"), QStringLiteral("Phone No"), 2},
        {"", "edPhone2", "Phone_2", QString(), QString(), 2},
        {"", "edPhone3", "Phone_3", QString(), QString(), 2},
        {"lbRemarks", "edRemarks", "Remarks", QStringLiteral("ملحوظات "), QStringLiteral("Remarks"), 4},
    };
    int row = 0;
    for (const auto &e : edits) {
        // Tests the first character, so an entry with an empty label name gets no caption. Its
        // edit still takes a row of its own.
        if (*e.label)
            fields->addWidget(NewBiControl<Tx11Label>(this, e.label, e.arabic, e.english), row, 0);
        auto *edit = new Tx11dbEdit(this);
        edit->setObjectName(QString::fromLatin1(e.edit));
        edit->SetFixedSize(e.size);
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QString::fromLatin1(e.field));
        // Keeps the edit at its own width at the leading side, which Qt mirrors to the right in a
        // right-to-left layout.
        fields->addWidget(edit, row, 1, Qt::AlignLeading);
        ++row;
    }
    auto *available = NewBiControl<Tx11dbCheckBox>(this, "cbIsActive", QStringLiteral("التعامل متاح"),
                                                   QStringLiteral("Is Available"));
    // The flag is a number on both engines.
    available->SetValueChecked(QStringLiteral("1;True;-1"));
    available->SetValueUnchecked(QStringLiteral("0;False"));
    available->SetDataSource(m_source.get());
    available->SetDataField(QStringLiteral("Is_active"));
    // After the seven edits row is 7, so the check box stands in row 7 and the empty row 8 below
    // takes the spare height.
    fields->addWidget(available, row, 1);
    fields->setColumnStretch(2, 1);
    fields->setRowStretch(row + 1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addLayout(fields, 1);
    resize(560, 360);
}

void TSetupOwnersDetails::BindEvents()
{
    m_data->BeforeEdit = [](TDataSet &) { CheckMasterRight(SetupOwnersDetailsKey, QStringLiteral("Edit")); };
    // The number is set in this handler and not in Open, so a row inserted by another route, such
    // as the toolbar, gets one as well.
    m_data->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    // The name edit is found by the object name given in the table of BuildControls. Renaming
    // "edNameA" there without changing it here makes findChild return null.
    m_data->BeforePost = [this](TDataSet &owner) {
        CompleteNameFields(owner, m_fx->GetText(kOwnerNameRequired), findChild<QWidget *>(QStringLiteral("edNameA")));
    };
    ApplyAtOnce(*m_data, SetupOwnersDetailsKey);
    SaysSaved({SetupOwnersDetailsKey});
    m_fx->BeforeOpen = [this](QObject *, bool &) { RunMasterOpening(this, {m_data.get()}, [this] { Open(); }); };
}

// Insert needs an open set, so a new owner is begun only after the opening has succeeded. An
// existing owner is just shown, and the "Edit" right waits for the first change.
void TSetupOwnersDetails::Open()
{
    OpenClientDataSet(m_data, SetupOwnersDetailsKey, SetupOwnerDetailsSql(m_ownerId));
    if (m_ownerId == 0 && m_data->Active())
        m_data->Insert();
}

// Overwrites the number field of the row being inserted, so it may run only while a row is in
// insert state, as it is inside OnNewRecord.
void TSetupOwnersDetails::NewRecord()
{
    QVariant next;
    ServerNextId(QStringLiteral("Owners"), QStringLiteral("Owner_Id"), QString(), next);
    m_data->FieldByName(QStringLiteral("Owner_Id"))->SetAsInteger(next.toInt());
}

void ShowSetupOwnersDetails(int ownerId)
{
    ShowMasterForm(SetupOwnersDetailsKey, [ownerId] { return new TSetupOwnersDetails(ownerId); });
}
