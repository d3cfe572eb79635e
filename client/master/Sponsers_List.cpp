/*
 * Lists the sponsors in a grid that is edited in place, with one client data set, m_db, behind
 * both the grid and the toolbar. Rights, numbering and the name check hang on the events of m_db,
 * so they hold however a change is started. RefreshList reads the rows for the first opening and
 * again for the Refresh button. An added row passes the "Add" check, gets its number in
 * SponsersNewRecord and has its names checked in SponsersBeforePost before it is applied.
 */
#include "client/master/Sponsers_List.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Master_Rules.h"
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
#include <QVBoxLayout>

namespace {

// Item 1 of the form's table.
constexpr qint32 kNameRequired = 1;

const QString kScreenKey = QStringLiteral("Sponsers_List");
// RefreshList opens the rows under this name and ApplyAtOnce sends the changes under it, so the
// two stay in step.
const QString kProvider = QStringLiteral("Sponsers_List");

// The second argument of ProviderSql is the condition; none is given, so the list is not narrowed.
QString SponsersSql()
{
    QString sql;
    ProviderSql(QStringLiteral("Sponsers"), QString(), sql);
    return sql;
}

} // namespace

// The order of the calls matters: BuildTexts creates m_fx, which BindEvents and Loaded use, and
// BuildControls creates the grid that the error message of SponsersBeforePost refers to.
TSponserslist::TSponserslist(QWidget *parent)
    : TListWindow(parent),
      m_db(KeepDataSet()),
      m_source(KeepSource(m_db.get()))
{
    setObjectName(QStringLiteral("Sponserslist"));
    BuildControls();
    BuildTexts();
    BindEvents();
    KeepOpenOverUnsavedRows(this, *m_db, true);
    ListRows(*m_db);
    m_fx->Loaded();
}

void TSponserslist::BuildControls()
{
    // Add, Delete, Save and Cancel have an empty handler and an action code instead, and work on
    // the data set behind the given source. Exit, Print and Refresh bring their own handler and
    // shortcut.
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("إضافة"), QStringLiteral("Add"), {}, {}, atAdd},
            {"btnDelete", QStringLiteral("إلغاء"), QStringLiteral("Delete"), {}, {}, atDelete},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { PrintList(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnSave", QStringLiteral("تخزين"), QStringLiteral("Save"), {}, {}, atSave},
            {"btnCancel", QStringLiteral("تراجع"), QStringLiteral("Cancel"), {}, {}, atCancel},
            {"btnRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"), [this] { RefreshList(); },
             QKeySequence(Qt::Key_F4)},
        },
        {.source = m_source.get()});

    // The grid must exist before StackWindowParts, which takes m_g as one of the parts.
    BuildGrid();
    StackWindowParts(this, {toolBar, m_g}, m_g);
    resize(640, 420);
}

void TSponserslist::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    // The number is read-only in the grid because SponsersNewRecord assigns it.
    m_g->AddColumn(QStringLiteral("Sponser_id"), QStringLiteral("#"), QStringLiteral("#"))->SetReadOnly(true);
    m_g->AddColumn(QStringLiteral("Name_a"), QStringLiteral("الإسم العربي"), QStringLiteral("Arabic name"))
        ->SetAutoSize(true);
    m_g->AddColumn(QStringLiteral("Name_e"), QStringLiteral("الإسم الأجنبي"), QStringLiteral("English name"))
        ->SetAutoSize(true);
    m_g->horizontalHeader()->setMinimumSectionSize(30);
    // Columns are counted from 0 in the order they were added, so this is Sponser_id. A column
    // added in front of it would take the width instead.
    m_g->Column(0)->SetWidth(45);
    m_g->SetDataSource(m_source.get());
}

void TSponserslist::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("قائمة الكفلاء"));
    m_fx->SetCaption_e(QStringLiteral("Sponsers list"));
    // SponsersBeforePost fetches this text by the same number, in the user's language.
    m_fx->BiStrings().Add(kNameRequired, QStringLiteral("برجاء إدخال اسم الكفيل العربي أو الأجنبي."),
                          QStringLiteral("Please, enter sponser name."), TxAddPolicy::Replace);
}

void TSponserslist::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // BeforeInsert comes before OnNewRecord, so a user without the right is stopped before a
    // number is asked of the server.
    m_db->BeforeInsert = [](TDataSet &) { CheckMasterRight(kScreenKey, QStringLiteral("Add")); };
    m_db->BeforeEdit = [](TDataSet &) { CheckMasterRight(kScreenKey, QStringLiteral("Edit")); };
    m_db->BeforeDelete = [](TDataSet &) { CheckMasterRight(kScreenKey, QStringLiteral("Delete")); };
    m_db->OnNewRecord = [this](TDataSet &) { SponsersNewRecord(); };
    m_db->BeforePost = [this](TDataSet &) { SponsersBeforePost(); };
    ApplyAtOnce(*m_db, kProvider);
}

// A query the server cannot run is shown by OpenClientDataSet and leaves the grid empty.
void TSponserslist::FormOpen()
{
    RunMasterOpening(this, {m_db.get()}, [this] { RefreshList(); });
}

// The SQL is built anew and the data set opened again, so changes made by other users show up as
// well.
void TSponserslist::RefreshList()
{
    OpenClientDataSet(m_db, kProvider, SponsersSql());
}

void TSponserslist::SponsersNewRecord()
{
    QVariant next;
    ServerNextId(QStringLiteral("Sponsers"), QStringLiteral("Sponser_Id"), QString(), next);
    // With 12 as the highest Sponser_Id on the server, the new row gets 13. The value is set on
    // the field directly, which the grid's read-only column does not prevent.
    m_db->FieldByName(QStringLiteral("Sponser_id"))->SetAsInteger(next.toInt());
}

// Works on copies of the two names, since CompleteNames can change them. They are written back
// only after it has accepted them, so a refused row keeps exactly what the user typed.
void TSponserslist::SponsersBeforePost()
{
    TField *nameA = m_db->FieldByName(QStringLiteral("Name_a"));
    TField *nameE = m_db->FieldByName(QStringLiteral("Name_e"));
    QString arabic = nameA->AsString();
    QString english = nameE->AsString();
    // ShowErrorAbort leaves by an exception, which stops the post; the lines below run only for
    // accepted names.
    if (!CompleteNames(arabic, english))
        ShowErrorAbort(m_fx->GetText(kNameRequired), m_g);
    nameA->SetAsString(arabic);
    nameE->SetAsString(english);
}

// The list is printed as "SponsorList" in the user's language; a failure is shown.
void TSponserslist::PrintList()
{
    PrintMasterList(*m_db, QStringLiteral("SponsorList"), false, this);
}

// The key is the one the Add, Edit and Delete checks use, so all rights of this window are read
// for the same screen.
void ShowSponsersList()
{
    ShowMasterForm(kScreenKey, [] { return new TSponserslist; });
}
