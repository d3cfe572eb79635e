/*
 * Edits the program's lists in two linked grids, one with the list names and one with the items of
 * the current list. The work hangs on the dataset events set in BindEvents: moving to another list
 * first finishes an item being typed and then loads the new list's items. Each insert, edit, post
 * and delete of an item is checked before it happens, and posts and deletes are sent to the server
 * right after. The names are queried in FormOpen, which the form's controller calls through
 * BeforeOpen.
 */
#include "client/admin/Setup_List.h"

#include "client/Access_Fields.h"
#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/Server_Calls.h"
#include "client/admin/Setup_List_Rules.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"
#include "widgets/Window_Fit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Item 6 of the form's table.
constexpr qint32 kBandNameRequired = 6;

// Shared by the refused opening, where it is only shown, and by the item events, where raising it
// stops the change.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

struct TGridColumnTitles
{
    const char *field;
    QString arabic;
    QString english;
};

// Columns are numbered in the order given here, which the Column(0) to Column(2) calls in
// BuildControls rely on: 0 is the number, 1 and 2 are the names.
void AddColumns(Tx11dbGrid *grid, std::initializer_list<TGridColumnTitles> columns)
{
    for (const TGridColumnTitles &titles : columns)
        grid->AddColumn(QLatin1String(titles.field), titles.arabic, titles.english);
}

} // namespace

// The dataset and source members are references to pointers kept elsewhere, so this class frees
// none of them itself. The datasets come first because each source takes the raw pointer of its
// dataset.
TSetupList::TSetupList(QWidget *parent)
    : TListWindow(parent),
      m_listNames(KeepDataSet()),
      m_items(KeepDataSet()),
      m_listsSource(KeepSource(m_listNames.get())),
      m_itemsSource(KeepSource(m_items.get()))
{
    setObjectName(QStringLiteral("Setup_list_Form"));
    // The order matters: BindEvents sets a handler on m_fx, which BuildTexts creates, and Loaded
    // runs last, when controls, texts and events are all in place.
    BuildControls();
    BuildTexts();
    BindEvents();
    ListRows(*m_items);
    m_fx->Loaded();
}

void TSetupList::BuildControls()
{
    m_header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("اعداد قوائم البرنامج "),
                                       QStringLiteral("Setup programs lists"));

    // Exit has its own handler and the Esc key. The other four buttons name a dataset action
    // instead and are tied to the items' source, so Add and Delete act on items and not on lists.
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("اضافة"), QStringLiteral("Add"), {}, {}, atAdd},
            {"btnDelete", QStringLiteral("حذف"), QStringLiteral("Delete"), {}, {}, atDelete},
            {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), {}, {}, atSave},
            {"btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"), {}, {}, atCancel},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseForm(); },
             QKeySequence(Qt::Key_Escape)},
        },
        {.source = m_itemsSource.get()});

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_g = new Tx11dbGrid(m_splitter);
    m_g->setObjectName(QStringLiteral("G"));
    // Row selection without editing makes this grid a plain chooser, whose current row decides
    // which items the other grid shows.
    m_g->SetOptions((m_g->Options() | GridOption(dgRowSelect) | GridOption(dgAlwaysShowSelection))
                    & ~GridOption(dgEditing));
    m_g->SetReadOnly(true);
    AddColumns(m_g,
               {{"List_Id", QStringLiteral("#"), QStringLiteral("#")},
                {"Name_a", QStringLiteral("الاسم العربى"), QStringLiteral("Arabic name")},
                {"Name_e", QStringLiteral("الاسم الانجليزى"), QStringLiteral("English Name")}});
    // CurrentListId reads the id from the dataset and not from the grid, so the column can stay
    // hidden.
    m_g->Column(0)->SetVisible(false);
    m_g->SetDataSource(m_listsSource.get());

    m_g2 = new Tx11dbGrid(m_splitter);
    m_g2->setObjectName(QStringLiteral("G2"));
    AddColumns(m_g2,
               {{"Item_Id", QStringLiteral("#"), QStringLiteral("#")},
                {"Name_a", QStringLiteral("الاسم العربى"), QStringLiteral("Arabic Name")},
                {"Name_e", QStringLiteral("الاسم الانجليزى"), QStringLiteral("English Name")}});
    // ItemsNewRecord fills in the number, so the user does not type it.
    m_g2->Column(0)->SetReadOnly(true);
    m_g2->SetDataSource(m_itemsSource.get());
    // The header's own minimum (from its font) would widen the number column past the width the
    // names are shared out from, pushing the English names out of sight.
    m_g2->horizontalHeader()->setMinimumSectionSize(30);
    m_g2->Column(0)->SetWidth(45);
    // The names share what the grid's width leaves.
    for (Tx11dbGrid *grid : {m_g, m_g2}) {
        // Starts at 1 so that the number column keeps its fixed width.
        for (int column = 1; column < 3; ++column)
            grid->Column(column)->SetAutoSize(true);
    }
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(toolBar);
    layout->addWidget(m_splitter, 1);
    resize(820, 460);
}

void TSetupList::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("اعداد قوائم البرنامج "));
    m_fx->SetCaption_e(QStringLiteral("Setup programs lists"));
    // ItemsBeforePost fetches this text by the same number.
    m_fx->BiStrings().Add(kBandNameRequired, QStringLiteral("مطلوب اسم البند"), QStringLiteral("Band Name required"),
                          TxAddPolicy::Replace);
}

void TSetupList::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // These two events link the grids. BeforeScroll can still stop the move by raising, while
    // AfterScroll already sees the new current list.
    m_listNames->BeforeScroll = [this](TDataSet &) { ListsBeforeScroll(); };
    m_listNames->AfterScroll = [this](TDataSet &) { ListsAfterScroll(); };
    m_items->BeforeInsert = [this](TDataSet &) { ItemsBeforeChange(); };
    m_items->BeforeEdit = [this](TDataSet &) { ItemsBeforeChange(); };
    m_items->OnNewRecord = [this](TDataSet &) { ItemsNewRecord(); };
    m_items->BeforePost = [this](TDataSet &) { ItemsBeforePost(); };
    m_items->AfterPost = [this](TDataSet &) { ApplyItemsPost(); };
    m_items->BeforeDelete = [this](TDataSet &) { ItemsBeforeDelete(); };
    m_items->AfterDelete = [this](TDataSet &) { ApplyItemsDelete(); };
}

// A step that raises is shown by the form's controller, which closes the window again; a list
// query the server cannot run is shown by OpenClientDataSet and leaves the grid empty.
void TSetupList::FormOpen()
{
    ConvertFieldsForAccess({m_listNames.get(), m_items.get()});
    ApplyFormStyle(this, false);
    // The name fields are added before any query runs. Only the names are opened here;
    // ListsAfterScroll opens the items.
    AddNameFields(*m_listNames);
    AddNameFields(*m_items);
    OpenClientDataSet(m_listNames, SetupListNamesProvider, SetupListNamesSql());
}

void TSetupList::AddNameFields(TClientDataSet &dataSet)
{
    for (const QString &name : {QStringLiteral("Name_a"), QStringLiteral("Name_e")}) {
        // The test keeps a field that is already present from being added twice.
        if (!dataSet.FindField(name))
            AddPersistentField(dataSet, name, QStringLiteral("TWideStringField"), QStringLiteral("TStringField"), 50);
    }
}

int TSetupList::CurrentListId() const
{
    // 0 stands for "no current list", with the names closed or empty; ListsAfterScroll then closes
    // the items instead of querying them.
    if (!m_listNames->Active() || m_listNames->IsEmpty())
        return 0;
    return m_listNames->FieldByName(QStringLiteral("List_Id"))->AsInteger();
}

// An item being typed is saved (or, refused, keeps the list where it is) before another list
// replaces the items.
void TSetupList::ListsBeforeScroll()
{
    if (m_items->Active())
        m_items->CheckBrowseMode();
}

void TSetupList::ListsAfterScroll()
{
    if (CurrentListId() == 0) {
        m_items->Close();
        return;
    }
    // The items are queried anew for each list: for list 3 the SQL ends in List_ID=3.
    OpenClientDataSet(m_items, SetupListItemsProvider, SetupListItemsSql(CurrentListId()));
}

void TSetupList::ItemsBeforeChange()
{
    // Raising in a Before event ends the insert or edit before the dataset leaves its browsing
    // state.
    if (!CanChangeItem(CheckScreenRight(SetupListScreenKey, QStringLiteral("Add")),
                       CheckScreenRight(SetupListScreenKey, QStringLiteral("Edit"))))
        RaiseLangError(kNoPermission);
}

void TSetupList::ItemsNewRecord()
{
    // The new item joins the list that is current in the other grid, and its number is asked for
    // within that list alone: for list 3 the condition is List_Id=3, so items of other lists have
    // no influence on it.
    const int listId = CurrentListId();
    m_items->FieldByName(QStringLiteral("List_Id"))->SetAsInteger(listId);
    QVariant next;
    ServerNextId(QStringLiteral("Lists"), QStringLiteral("Item_Id"), NextItemCondition(listId), next);
    m_items->FieldByName(QStringLiteral("Item_Id"))->SetAsInteger(next.toInt());
}

void TSetupList::ItemsBeforePost()
{
    TField *nameA = m_items->FieldByName(QStringLiteral("Name_a"));
    TField *nameE = m_items->FieldByName(QStringLiteral("Name_e"));
    QString arabic = nameA->AsString();
    QString english = nameE->AsString();
    // The names are completed in local copies, and the fields are written only once the item is
    // accepted. With both names empty the post is aborted here and the focus goes to the items
    // grid.
    if (!CompleteItemNames(arabic, english))
        ShowErrorAbort(m_fx->GetText(kBandNameRequired), m_g2);
    nameA->SetAsString(arabic);
    nameE->SetAsString(english);
}

void TSetupList::ItemsBeforeDelete()
{
    // The list id comes from the item's own row and not from the names grid. A fixed list and a
    // missing right both end in the same message.
    const int listId = m_items->FieldByName(QStringLiteral("List_Id"))->AsInteger();
    if (CheckItemDelete(listId, CheckScreenRight(SetupListScreenKey, QStringLiteral("Delete"))) != TItemDelete::Allowed)
        RaiseLangError(kNoPermission);
}

// A refused save keeps the posted item and its change in the grid, so nothing the user typed is
// lost; the next save sends it again.
void TSetupList::ApplyItemsPost()
{
    ApplyProviderUpdates(*m_items, SetupListItemsProvider, true);
}

// A refused delete (an item still in use) brings the item back.
void TSetupList::ApplyItemsDelete()
{
    // Without the undo the item would be missing from the grid although the server still has it.
    if (!ApplyProviderUpdates(*m_items, SetupListItemsProvider, true))
        m_items->CancelUpdates();
}

void TSetupList::CloseForm()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void ShowSetupList()
{
    if (!CheckScreenRight(SetupListScreenKey, QStringLiteral("Open"))) {
        ShowError(LangErrorText(kNoPermission));
        return;
    }
    auto *form = new TSetupList;
    if (QMdiArea *area = MainMdiArea()) {
        // Saving position and size is switched on only for a window inside the main form's area,
        // and before it is shown.
        form->Fx()->SetOptions(FoSavePosition | FoSaveSize);
        const QSize built = form->size();
        QMdiSubWindow *frame = area->addSubWindow(form);
        SizeSubWindowToForm(frame, built);
        frame->show();
        FitWindowIntoArea(frame);
        return;
    }
    // No frame holds this window, so it has to delete itself when closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}
