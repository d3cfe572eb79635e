/*
 * Edits a hierarchy of areas as a tree beside data-bound fields, both showing the same data set
 * through one data source. Opening the form runs the query, and each move to another row records
 * its Area_id, which later serves as the parent of an added area. A post is checked for names,
 * applied to the server and followed by a new read of the tree, with the saved area located again.
 * A deletion removes the row from the data set first and then applies that to the server.
 */
#include "client/master/Setup_Areas.h"

#include "client/Server_Calls.h"
#include "client/master/Areas_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Rules.h"
#include "client/master/Setup_Estate_Classification.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QFormLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Item 10 of the form's table.
constexpr qint32 kNameRequired = 10;

// Reading the areas and applying their changes go under this same provider name.
const QString kProvider = QStringLiteral("Setup_Areas");

} // namespace

// The members are references to the unique_ptrs that KeepDataSet and KeepSource return, so this
// class does not own the objects. The source is made from the data set, so m_db has to stay
// declared before m_source. The form object is created in BuildTexts, and BindEvents hangs a
// handler on it, so that order must stay; Loaded comes last, when the texts and handlers are in
// place.
TSetupAreas::TSetupAreas(QWidget *parent) : TListWindow(parent), m_db(KeepDataSet()), m_source(KeepSource(m_db.get()))
{
    setObjectName(QStringLiteral("Setup_Areas"));
    BuildControls();
    BuildTexts();
    BindEvents();
    ListRows(*m_db);
    m_fx->Loaded();
}

void TSetupAreas::BuildControls()
{
    QWidget *toolBar = NewClassificationToolBar(
        this, m_source.get(), [this] { DeleteArea(); }, [this] { RefreshAreas(); });

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    // A widget created with a QSplitter as its parent is added to it automatically, so the tree
    // takes position 0 here. The field panel is created under the window and needs the explicit
    // addWidget below, which makes it position 1.
    m_tree = new Tx11dbTreeView(splitter);
    m_tree->setObjectName(QStringLiteral("Tree"));
    // The tree is made from flat rows: a row with Area_id 5 and Parent_id 2 hangs under the node
    // of area 2. The field names are given before the data source is attached.
    m_tree->SetNode_id(QStringLiteral("Area_id"));
    m_tree->SetParent_id(QStringLiteral("Parent_id"));
    m_tree->SetNodeText_a(QStringLiteral("Name_a"));
    m_tree->SetNodeText_e(QStringLiteral("Name_e"));
    m_tree->SetDataSource(m_source.get());
    splitter->addWidget(BuildFields());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    resize(720, 440);
}

QWidget *TSetupAreas::BuildFields()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFields"));
    auto *fields = new QFormLayout(panel);
    const struct
    {
        const char *field;
        const char *label;
        QString arabic, english;
    } rows[] = {
        {"Area_id", "LAreaId", QStringLiteral("رقم المنطقة"), QStringLiteral("Area ID")},
        {"Area_Code", "LAreaCode", QStringLiteral("كود العقار"), QStringLiteral("Area Code")},
        {"Name_a", "LNameA", QStringLiteral("الاسم عربى"), QStringLiteral("Arabic name")},
        {"Name_e", "LNameE", QStringLiteral("الاسم الاجنبى"), QStringLiteral("English Name")},
        {"Level_id", "LLevel", QStringLiteral("المستوى"), QStringLiteral("Level No")},
        {"Count_id", "LCount", QStringLiteral("عدد الفروع"), QStringLiteral("Branches No")},
        {"Parent_id", "LParent", QStringLiteral("رقم الأب"), QStringLiteral("Parent Id")},
    };
    // Each edit is named after its field, so "Area_id" gives the object name "EArea_id". All edits
    // share the tree's source and therefore follow the row selected there.
    for (const auto &row : rows) {
        auto *edit = new Tx11dbEdit(panel);
        edit->setObjectName(QStringLiteral("E") + QLatin1String(row.field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(row.field));
        fields->addRow(NewBiControl<Tx11Label>(panel, row.label, row.arabic, row.english), edit);
    }
    return panel;
}

void TSetupAreas::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف المناطق"));
    m_fx->SetCaption_e(QStringLiteral("Setup Areas"));
    // AreasBeforePost fetches this text by its number; Replace lets it take the place of an item
    // already stored under that number.
    m_fx->BiStrings().Add(kNameRequired, QStringLiteral("مطلوب اسم المنطقة"), QStringLiteral("Area name required"),
                          TxAddPolicy::Replace);
}

void TSetupAreas::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // The right is checked before the data set changes its state, so a refusal raised here leaves
    // the current row as it was.
    m_db->BeforeInsert = [](TDataSet &) { CheckMasterRight(SetupAreasScreenKey, QStringLiteral("Add")); };
    m_db->BeforeEdit = [](TDataSet &) { CheckMasterRight(SetupAreasScreenKey, QStringLiteral("Edit")); };
    m_db->BeforeDelete = [](TDataSet &) { CheckMasterRight(SetupAreasScreenKey, QStringLiteral("Delete")); };
    m_db->AfterScroll = [this](TDataSet &) { AreasAfterScroll(); };
    m_db->OnNewRecord = [this](TDataSet &) { AreasNewRecord(); };
    m_db->BeforePost = [this](TDataSet &) { AreasBeforePost(); };
    m_db->AfterPost = [this](TDataSet &) { ApplyAndReopen(); };
}

// A query the server cannot run is shown by OpenClientDataSet and leaves the tree empty.
void TSetupAreas::FormOpen()
{
    RunMasterOpening(this, {m_db.get()}, [this] { RefreshAreas(); });
}

// The current area is forgotten; the first row, once read, becomes current.
void TSetupAreas::RefreshAreas()
{
    m_currentAreaId = 0;
    OpenClientDataSet(m_db, kProvider, AreasSql());
}

void TSetupAreas::AreasAfterScroll()
{
    // An inserted row is not in browse state, so the area current before Add is kept for
    // AreasNewRecord to use as the parent. An empty data set has no row to read, and the value
    // stays 0 after a refresh.
    if (m_db->State() == dsBrowse && !m_db->IsEmpty())
        m_currentAreaId = m_db->FieldByName(QStringLiteral("Area_id"))->AsInteger();
}

void TSetupAreas::AreasNewRecord()
{
    QVariant next;
    // The number comes from the server while the row is still only local. With area 3 current and
    // 9 as the next number, the row gets Area_id 9, and its parent and code come from
    // NewAreaDefaults(9, 3).
    ServerNextId(QStringLiteral("Areas"), QStringLiteral("Area_Id"), QString(), next);
    const int areaId = next.toInt();
    const TNewArea area = NewAreaDefaults(areaId, m_currentAreaId);
    m_db->FieldByName(QStringLiteral("Area_id"))->SetAsInteger(areaId);
    m_db->FieldByName(QStringLiteral("Parent_id"))->SetAsInteger(area.ParentId);
    m_db->FieldByName(QStringLiteral("Area_Code"))->SetAsString(area.AreaCode);
}

void TSetupAreas::AreasBeforePost()
{
    TField *nameA = m_db->FieldByName(QStringLiteral("Name_a"));
    TField *nameE = m_db->FieldByName(QStringLiteral("Name_e"));
    // CompleteNames works on copies that are written back below, so whatever it changes in them
    // becomes part of the row being posted.
    QString arabic = nameA->AsString();
    QString english = nameE->AsString();
    if (!CompleteNames(arabic, english))
        ShowErrorAbort(m_fx->GetText(kNameRequired), m_tree);
    nameA->SetAsString(arabic);
    nameE->SetAsString(english);
}

// The tree is read again with the saved area current. A save the server refuses keeps the change
// for the user to correct or cancel.
void TSetupAreas::ApplyAndReopen()
{
    if (!ApplyMasterPost(*m_db, kProvider))
        return;
    // The number has to be read before the refresh, which moves the data set to another row and
    // resets the current area.
    const int saved = m_db->FieldByName(QStringLiteral("Area_id"))->AsInteger();
    RefreshAreas();
    m_db->Locate(QStringLiteral("Area_id"), saved);
}

// The server refuses deleting an area still named elsewhere: its reason is shown and the area
// comes back. No question is asked; the data set checks the Delete right.
void TSetupAreas::DeleteArea()
{
    if (!m_db->Active() || m_db->IsEmpty())
        return;
    m_db->Delete();
    // After an accepted deletion the refresh also replaces the remembered area, so a following Add
    // does not use the deleted one as its parent.
    if (ApplyMasterDelete(*m_db, kProvider))
        RefreshAreas();
}

void ShowSetupAreas()
{
    // The window is built inside the lambda, which leaves it to ShowMasterForm whether the
    // constructor runs at all.
    ShowMasterForm(SetupAreasScreenKey, [] { return new TSetupAreas; });
}
