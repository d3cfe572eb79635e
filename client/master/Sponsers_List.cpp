#include "client/master/Sponsers_List.h"

#include "client/Access_Fields.h"
#include "client/Common_Client_Style.h"
#include "client/Server_Calls.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {

// Item 1 of the form's table.
constexpr qint32 kNameRequired = 1;

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kScreenKey = QStringLiteral("Sponsers_List");
const QString kProvider = QStringLiteral("Sponsers_List");

TsDBSpeedButtonMod *NewActionButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                                    TxActionType action, TDataSource *source)
{
    auto *button = NewBiControl<TsDBSpeedButtonMod>(parent, name, arabic, english);
    button->SetDataAction(action);
    button->SetDataSource(source);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->Loaded();
    return button;
}

QString SponsersSql()
{
    QString sql;
    ProviderSql(QStringLiteral("Sponsers"), QString(), sql);
    return sql;
}

} // namespace

TSponserslist::TSponserslist(QWidget *parent)
    : QWidget(parent),
      m_db(std::make_unique<TClientDataSet>()),
      m_source(std::make_unique<TDataSource>(m_db.get()))
{
    setObjectName(QStringLiteral("Sponserslist"));
    BuildControls();
    BuildTexts();
    BindEvents();
    m_fx->Loaded();
}

TSponserslist::~TSponserslist()
{
    // The grid and buttons go before the data set they show.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void TSponserslist::BuildControls()
{
    auto *toolBar = new TsGradientPanelMod(this);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 2, 2, 2);
    auto *exit = NewBiControl<TsSpeedButtonMod>(toolBar, "btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"));
    exit->SetHotKey(QKeySequence(Qt::Key_Escape));
    auto *print = NewBiControl<TsSpeedButtonMod>(toolBar, "btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"));
    print->SetHotKey(QKeySequence(Qt::CTRL | Qt::Key_P));
    auto *refresh = NewBiControl<TsSpeedButtonMod>(toolBar, "btnRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"));
    refresh->SetHotKey(QKeySequence(Qt::Key_F4));
    for (QWidget *button : std::initializer_list<QWidget *>{
             NewActionButton(toolBar, "btnAdd", QStringLiteral("إضافة"), QStringLiteral("Add"), atAdd, m_source.get()),
             NewActionButton(toolBar, "btnDelete", QStringLiteral("إلغاء"), QStringLiteral("Delete"), atDelete,
                             m_source.get()),
             exit, print,
             NewActionButton(toolBar, "btnSave", QStringLiteral("تخزين"), QStringLiteral("Save"), atSave, m_source.get()),
             NewActionButton(toolBar, "btnCancel", QStringLiteral("تراجع"), QStringLiteral("Cancel"), atCancel,
                             m_source.get()),
             refresh})
        tools->addWidget(button);
    tools->addStretch();
    connect(exit, &QAbstractButton::clicked, this, &TSponserslist::CloseForm);
    connect(print, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { PrintList(); }); });
    connect(refresh, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { RefreshList(); }); });

    BuildGrid();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_g, 1);
    resize(640, 420);
}

void TSponserslist::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    m_g->AddColumn(QStringLiteral("Sponser_id"), QStringLiteral("#"), QStringLiteral("#"))->SetReadOnly(true);
    m_g->AddColumn(QStringLiteral("Name_a"), QStringLiteral("الإسم العربي"), QStringLiteral("Arabic name"))
        ->SetAutoSize(true);
    m_g->AddColumn(QStringLiteral("Name_e"), QStringLiteral("الإسم الأجنبي"), QStringLiteral("English name"))
        ->SetAutoSize(true);
    m_g->horizontalHeader()->setMinimumSectionSize(30);
    m_g->Column(0)->SetWidth(45);
    m_g->SetDataSource(m_source.get());
}

void TSponserslist::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("قائمة الكفلاء"));
    m_fx->SetCaption_e(QStringLiteral("Sponsers list"));
    m_fx->BiStrings().Add(kNameRequired, QStringLiteral("برجاء إدخال اسم الكفيل العربي أو الأجنبي."),
                          QStringLiteral("Please, enter sponser name."), TxAddPolicy::Replace);
}

void TSponserslist::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    m_db->BeforeInsert = [this](TDataSet &) { CheckRight(QStringLiteral("Add")); };
    m_db->BeforeEdit = [this](TDataSet &) { CheckRight(QStringLiteral("Edit")); };
    m_db->BeforeDelete = [this](TDataSet &) { CheckRight(QStringLiteral("Delete")); };
    m_db->OnNewRecord = [this](TDataSet &) { SponsersNewRecord(); };
    m_db->BeforePost = [this](TDataSet &) { SponsersBeforePost(); };
    m_db->AfterPost = [this](TDataSet &) { ApplyProviderUpdates(*m_db, kProvider, true); };
    m_db->AfterDelete = [this](TDataSet &) { ApplyDelete(); };
}

// A query the server cannot run is shown by OpenClientDataSet and leaves the grid empty.
void TSponserslist::FormOpen()
{
    ConvertFieldsForAccess({m_db.get()});
    ApplyFormStyle(this, false);
    OpenClientDataSet(m_db, kProvider, SponsersSql());
}

void TSponserslist::RefreshList()
{
    OpenClientDataSet(m_db, kProvider, SponsersSql());
}

void TSponserslist::CheckRight(const QString &right) const
{
    if (!CheckScreenRight(kScreenKey, right))
        RaiseLangError(kNoPermission);
}

void TSponserslist::SponsersNewRecord()
{
    QVariant next;
    ServerNextId(QStringLiteral("Sponsers"), QStringLiteral("Sponser_Id"), QString(), next);
    m_db->FieldByName(QStringLiteral("Sponser_id"))->SetAsInteger(next.toInt());
}

void TSponserslist::SponsersBeforePost()
{
    TField *nameA = m_db->FieldByName(QStringLiteral("Name_a"));
    TField *nameE = m_db->FieldByName(QStringLiteral("Name_e"));
    const QString arabic = nameA->AsString();
    const QString english = nameE->AsString();
    if (arabic.isEmpty() && english.isEmpty())
        ShowErrorAbort(m_fx->GetText(kNameRequired), m_g);
    nameA->SetAsString(arabic.isEmpty() ? english : arabic);
    nameE->SetAsString(english.isEmpty() ? arabic : english);
}

// A sponsor the server will not delete (a lease names it) comes back.
void TSponserslist::ApplyDelete()
{
    if (!ApplyProviderUpdates(*m_db, kProvider, true))
        m_db->CancelUpdates();
}

void TSponserslist::PrintList()
{
}

void TSponserslist::CloseForm()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void ShowSponsersList()
{
    if (!CheckScreenRight(kScreenKey, QStringLiteral("Open")))
        return;
    auto *form = new TSponserslist;
    if (QMdiArea *area = MainMdiArea()) {
        form->Fx()->SetOptions(FoSavePosition | FoSaveSize);
        area->addSubWindow(form)->show();
        return;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}
