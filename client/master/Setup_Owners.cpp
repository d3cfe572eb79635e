/*
 * Lists the owners in a read-only grid and starts the work on them: adding and opening go to the
 * detail window, while deleting and switching availability act on the list's own data set. Refresh
 * reads all owners, both at opening and from its button. Availability is stored in Is_active and
 * shown through the calculated field ISActive, so the mark follows the stored flag. The Space key
 * reaches ToggleAvailable through an event filter on the grid, since the grid itself takes no
 * typing.
 */
#include "client/master/Setup_Owners.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Setup_Owners_Details.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Fields.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The grid's "Is available" column.
constexpr int kAvailableColumn = 2;

} // namespace

// ProviderSql is given a condition here, and "Where 1=1" holds for every row, so no owner is left
// out. The text comes back through the last argument.
QString SetupOwnersSql()
{
    QString sql;
    ProviderSql(QStringLiteral("Owners"), QStringLiteral("Where 1=1"), sql);
    return sql;
}

// BindEvents uses both the grid made in BuildControls and m_fx, so it runs after them and before
// Loaded.
TSetupOwners::TSetupOwners(QWidget *parent)
    : TListWindow(parent),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(SetupOwnersKey);
    BuildControls();
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("تعريف أصحاب العقارات ( المـلاك )"));
    m_fx->SetCaption_e(QStringLiteral("Setup Owners"));
    BindEvents();
    m_fx->Loaded();
}

void TSetupOwners::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("تعريف أصحاب العقارات ( المـلاك )"),
                                           QStringLiteral("Setup Owners"));
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), [this] { Add(); }},
            {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), [this] { Delete(); }},
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"), [this] { Refresh(); },
             QKeySequence(Qt::Key_F4)},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
        });

    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    m_g->SetReadOnly(true);
    m_g->SetOptions(m_g->Options() | GridOption(dgAlwaysShowSelection));
    m_g->AddColumn(QStringLiteral("Owner_Id"), QStringLiteral("#"), QStringLiteral("#"))->SetWidth(50);
    TxGridColumn *name = m_g->AddColumn(QStringLiteral("Name_a"), QStringLiteral("الاسم"), QStringLiteral("Name"));
    name->SetFieldName_e(QStringLiteral("Name_e"));
    name->SetWidth(260);
    // This is the third column added and so index 2, which kAvailableColumn names for the Space
    // key. A column put in front of it has to change that constant too.
    m_g->AddColumn(QStringLiteral("ISActive"), QStringLiteral("التعامل متاح"), QStringLiteral("Is available"))
        ->SetWidth(90);
    m_g->AddColumn(QStringLiteral("Phone_1"), QStringLiteral("رقم الهاتف"), QStringLiteral("Phone"))->SetWidth(130);
    m_g->SetDataSource(m_source.get());
    // Lets the window see the grid's key presses before the grid does; eventFilter handles Space.
    m_g->installEventFilter(this);

    StackWindowParts(this, {header, toolBar, m_g}, m_g);
    resize(620, 420);
}

void TSetupOwners::BindEvents()
{
    // Shown in place of the stored flag so that the grid has a mark instead of a number or truth
    // value. The data set is its parent and owns it.
    auto *available = new TBooleanField(m_data.get());
    available->SetFieldName(QStringLiteral("ISActive"));
    available->SetFieldKind(fkCalculated);
    available->OnGetText = [](TField &field, QString &text, bool) {
        text = field.AsBoolean() ? QStringLiteral("√") : QStringLiteral("X");
    };
    m_data->OnCalcFields = [](TDataSet &owners) {
        owners.FieldByName(QStringLiteral("ISActive"))
            ->SetAsBoolean(owners.FieldByName(QStringLiteral("Is_active"))->AsBoolean());
    };
    ApplyAtOnce(*m_data, SetupOwnersKey);
    ListRows(*m_data);
    // Ties the list to the detail window's provider, so a save made there brings the list up to
    // date without the Refresh button.
    RefreshAfterSaves(*m_data, {SetupOwnersDetailsKey});
    m_fx->BeforeOpen = [this](QObject *, bool &) { RunMasterOpening(this, {m_data.get()}, [this] { Refresh(); }); };
    OnGridDoubleClick(m_g, [this] { OpenCurrent(); });
}

void TSetupOwners::Refresh()
{
    OpenClientDataSet(m_data, SetupOwnersKey, SetupOwnersSql());
}

void TSetupOwners::Add()
{
    // A refused right leaves by exception, so the detail window below is not reached. The right
    // belongs to the detail screen, not to this list.
    CheckMasterRight(SetupOwnersDetailsKey, QStringLiteral("Add"));
    ShowSetupOwnersDetails(0);
}

void TSetupOwners::OpenCurrent()
{
    // A double click can come while the list is closed or empty; without a current row there is no
    // id to open.
    if (!m_data->Active() || m_data->IsEmpty())
        return;
    ShowSetupOwnersDetails(m_data->FieldByName(QStringLiteral("Owner_Id"))->AsInteger());
}

void TSetupOwners::Delete()
{
    CheckMasterRight(SetupOwnersKey, QStringLiteral("Delete"));
    if (m_data->Active() && !m_data->IsEmpty())
        m_data->Delete();
}

void TSetupOwners::Print()
{
    if (m_data->Active())
        PrintMasterList(*m_data, OwnerListReport, false, this);
}

// Changes Is_active, not the calculated ISActive, which OnCalcFields derives from it. The row
// stays in edit afterwards, so a second Space on it finds dsEdit and just inverts again: true,
// false, true.
void TSetupOwners::ToggleAvailable()
{
    if (!m_data->Active() || m_data->IsEmpty())
        return;
    // The list's toggle asks no right beyond the list's own.
    if (m_data->State() != dsEdit)
        m_data->Edit();
    TField *active = m_data->FieldByName(QStringLiteral("Is_active"));
    active->SetAsBoolean(!active->AsBoolean());
}

// Space counts only while the availability column is selected. Returning true keeps the key from
// the grid; other events go on to the base class. The cast holds because the event type was tested
// first.
bool TSetupOwners::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_g && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && m_g->SelectedIndex() == kAvailableColumn) {
            RunGuarded([this] { ToggleAvailable(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShowSetupOwners()
{
    ShowMasterForm(SetupOwnersKey, [] { return new TSetupOwners; });
}
