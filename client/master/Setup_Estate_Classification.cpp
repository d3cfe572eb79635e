/*
 * Lets the user maintain estate types in a grid, where rows are added, edited in place and
 * deleted, and builds the tool bar that the areas editor uses too. A new row gets its number from
 * the server, must have a name before it is posted, and is applied to the server right after the
 * post. Unlike the areas, the types are not read again after each change; the grid goes on showing
 * the data set's own rows. The availability column is calculated from Is_active, so a key handler
 * changes Is_active instead of the column itself.
 */
#include "client/master/Setup_Estate_Classification.h"

#include "client/Server_Calls.h"
#include "client/master/Areas_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Rules.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Fields.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Item 10 of the form's table.
constexpr qint32 kNameRequired = 10;
// The grid's "Is available" column.
constexpr int kNameColumn = 1;
// Column numbers count from 0 and depend on the order of the AddColumn calls in BuildGrid: Type_Id
// 0, Name_a 1, Remarks 2, ISAvailable 3. Moving a column there means changing these constants as
// well, or Space and the focus after Add act on the wrong one.
constexpr int kAvailableColumn = 3;

// Used for the query as well as for applying posts and deletions.
const QString kProvider = QStringLiteral("Setup_Estate_Classification");

} // namespace

QWidget *NewClassificationToolBar(QWidget *form, TDataSource *source, const std::function<void()> &onDelete,
                                  const std::function<void()> &onRefresh)
{
    // Add, Save and Cancel have an empty handler and shortcut and carry an action on the data set
    // instead. Delete goes through a handler because removing the row locally is only half the
    // work: the deletion must also be applied to the server.
    return NewToolBar(
        form,
        {
            {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), {}, {}, atAdd},
            {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), onDelete},
            {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), {}, {}, atSave},
            {"btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"), {}, {}, atCancel},
            {"btnRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"), onRefresh, QKeySequence(Qt::Key_F4)},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [form] { CloseMasterForm(form); },
             QKeySequence(Qt::Key_Escape)},
        },
        {.source = source});
}

// BuildTexts creates the form object that BindEvents then uses, and BuildGrid creates the grid
// that the AfterInsert handler moves the focus to. Loaded is called once all of these exist.
TSetupEstateClassification::TSetupEstateClassification(QWidget *parent)
    : TListWindow(parent),
      m_db(KeepDataSet()),
      m_source(KeepSource(m_db.get()))
{
    setObjectName(QStringLiteral("Setup_Estate_Classification"));
    BuildControls();
    BuildTexts();
    BindEvents();
    KeepOpenOverUnsavedRows(this, *m_db, true);
    ListRows(*m_db);
    m_fx->Loaded();
}

void TSetupEstateClassification::BuildControls()
{
    QWidget *toolBar = NewClassificationToolBar(
        this, m_source.get(), [this] { DeleteType(); }, [this] { RefreshTypes(); });
    BuildGrid();
    StackWindowParts(this, {toolBar, m_g}, m_g);
    resize(640, 420);
}

void TSetupEstateClassification::BuildGrid()
{
    // The availability is worked out for every row from Is_active.
    auto *available = new TStringField(m_db.get());
    // A calculated field is filled by OnCalcFields and is not a column of the query, so it has to
    // be created by hand before the grid can show it.
    available->SetFieldName(QStringLiteral("ISAvailable"));
    available->SetFieldKind(fkCalculated);
    available->SetSize(1);

    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    m_g->AddColumn(QStringLiteral("Type_Id"), QStringLiteral("#"), QStringLiteral("#"))->SetReadOnly(true);
    // The name and the remarks size themselves to the grid, while the number and the availability
    // have the fixed widths set below.
    m_g->AddColumn(QStringLiteral("Name_a"), QStringLiteral("الاسم"), QStringLiteral("Name"))->SetAutoSize(true);
    m_g->AddColumn(QStringLiteral("Remarks"), QStringLiteral("ملاحظات"), QStringLiteral("Remark"))->SetAutoSize(true);
    m_g->AddColumn(QStringLiteral("ISAvailable"), QStringLiteral("التعامل متاح"), QStringLiteral("Is available"))
        ->SetReadOnly(true);
    // Qt does not make a section narrower than this minimum, so it must stay below the smallest
    // width set here, 45.
    m_g->horizontalHeader()->setMinimumSectionSize(30);
    m_g->Column(0)->SetWidth(45);
    m_g->Column(kAvailableColumn)->SetWidth(90);
    m_g->SetDataSource(m_source.get());
    // Sends the grid's key presses through eventFilter first, which picks out Space on the
    // availability column.
    m_g->installEventFilter(this);
}

void TSetupEstateClassification::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تصنيف العقارات "));
    m_fx->SetCaption_e(QStringLiteral("Setup Estate Classification"));
    m_fx->BiStrings().Add(kNameRequired, QStringLiteral("يجب ادخال اسم تصنيف العقارات"),
                          QStringLiteral("Estate Classification name required"), TxAddPolicy::Replace);
}

void TSetupEstateClassification::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // Unlike the areas editor, no right is checked in a BeforeDelete handler; DeleteType checks it
    // itself.
    m_db->BeforeInsert = [](TDataSet &) { CheckMasterRight(EstateClassificationScreenKey, QStringLiteral("Add")); };
    m_db->BeforeEdit = [](TDataSet &) { CheckMasterRight(EstateClassificationScreenKey, QStringLiteral("Edit")); };
    m_db->OnNewRecord = [this](TDataSet &) { TypesNewRecord(); };
    // What is typed after Add goes into the new row's name.
    m_db->AfterInsert = [this](TDataSet &) {
        m_g->SetSelectedIndex(kNameColumn);
        m_g->setFocus(Qt::OtherFocusReason);
    };
    m_db->BeforePost = [this](TDataSet &) { TypesBeforePost(); };
    // Runs after the row has been posted locally, so a name refused in TypesBeforePost does not
    // reach the server.
    m_db->AfterPost = [this](TDataSet &) { ApplyMasterPost(*m_db, kProvider); };
    m_db->OnCalcFields = [this](TDataSet &) { TypesCalcFields(); };
}

// A query the server cannot run is shown by OpenClientDataSet and leaves the grid empty.
void TSetupEstateClassification::FormOpen()
{
    RunMasterOpening(this, {m_db.get()}, [this] { RefreshTypes(); });
}

void TSetupEstateClassification::RefreshTypes()
{
    OpenClientDataSet(m_db, kProvider, EstateTypesSql());
}

void TSetupEstateClassification::TypesNewRecord()
{
    QVariant next;
    // Asks the server for the next Type_Id with no extra condition. The user cannot type the
    // number, as its column is read-only.
    ServerNextId(QStringLiteral("Estate_Types"), QStringLiteral("Type_Id"), QString(), next);
    m_db->FieldByName(QStringLiteral("Type_Id"))->SetAsInteger(next.toInt());
}

void TSetupEstateClassification::TypesBeforePost()
{
    // Only an entirely empty name is refused; a name made of spaces passes this test.
    if (m_db->FieldByName(QStringLiteral("Name_a"))->AsString().isEmpty())
        ShowErrorAbort(m_fx->GetText(kNameRequired), m_g);
}

void TSetupEstateClassification::TypesCalcFields()
{
    // Works on the row being calculated, so it reads Is_active and writes nothing but the
    // calculated field.
    m_db->FieldByName(QStringLiteral("ISAvailable"))
        ->SetAsString(AvailableMark(m_db->FieldByName(QStringLiteral("Is_active"))->AsBoolean()));
}

// The server refuses deleting a type an estate names: its reason is shown and the type comes
// back. No question is asked.
void TSetupEstateClassification::DeleteType()
{
    // The right comes before the test for rows, so a user without it is refused even when the grid
    // is empty.
    CheckMasterRight(EstateClassificationScreenKey, QStringLiteral("Delete"));
    if (!m_db->Active() || m_db->IsEmpty())
        return;
    m_db->Delete();
    ApplyMasterDelete(*m_db, kProvider);
}

void TSetupEstateClassification::ToggleAvailable()
{
    if (!m_db->Active() || m_db->IsEmpty())
        return;
    // Edit runs BeforeEdit, where a missing right stops the change before the flip. A row already
    // being edited or inserted is past that check. If Is_active is true, the first Space opens the
    // row and makes it false, and a second Space makes it true again; nothing goes to the server
    // until the row is posted.
    if (m_db->State() == dsBrowse)
        m_db->Edit();
    TField *active = m_db->FieldByName(QStringLiteral("Is_active"));
    active->SetAsBoolean(!active->AsBoolean());
}

bool TSetupEstateClassification::eventFilter(QObject *watched, QEvent *event)
{
    // The event is cast to a key event only after its type has been tested, so the order of these
    // conditions matters.
    if (watched == m_g && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
        && m_g->SelectedIndex() == kAvailableColumn) {
        // ToggleAvailable can raise a refusal, and Qt does not support exceptions leaving an event
        // handler, hence RunGuarded. Returning true keeps the grid from handling Space as well;
        // other keys and columns go on to it as usual.
        RunGuarded([this] { ToggleAvailable(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowSetupEstateClassification()
{
    ShowMasterForm(EstateClassificationScreenKey, [] { return new TSetupEstateClassification; });
}
