/*
 * Lets the user pick one row from a program list or from a caller's query and hands back an
 * integer key and a text. SelectFromProgramList and SelectFromQuery first try a replaceable
 * picker, and otherwise run a modal dialog. The dialog's controller calls OpenRows before it
 * opens; Confirm then has TakeRow store the row in m_pick, which the function copies to the caller
 * after acceptance. The shared base builds the grid and buttons, and the derived dialogs supply
 * the rows, the columns and the reading of a row.
 */
#include "client/master/Select_Lists.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both pickers live in function-local statics, empty until set, so the setters and the select
// functions share one object for each.
TProgramListPicker &programListPicker()
{
    static TProgramListPicker picker;
    return picker;
}

TQueryPicker &queryPicker()
{
    static TQueryPicker picker;
    return picker;
}

} // namespace

// ---- Rules ------------------------------------------------------------------------------------

QString ProgramListSql(int listId)
{
    QString sql;
    ProviderSql(QStringLiteral("Lists"), QString::number(listId), sql);
    return sql;
}

TQueryColumnTitle QueryColumnTitle(const QString &fieldName)
{
    // The Arabic titles are UTF-16 literals, while field names and English titles are read as
    // Latin-1. A new row needs the u prefix on its Arabic text and no character beyond Latin-1 in
    // the other two.
    static const struct
    {
        const char *field;
        const char16_t *arabic;
        const char *english;
    } kTitles[] = {
        {"Item_Id", u"#", "#"},
        {"Owner_Id", u"رقم المالك", "Owner Id"},
        {"Tenant_id", u"رقم المستأجر", "Tenant ID"},
        {"Sponser_id", u"رقم الكفيل", "Sponsor ID"},
        {"Estate_id", u"رقم العقار", "Estate ID"},
        {"Unit_id", u"رقم الوحدة", "Unit ID"},
        {"Lease_id", u"رقم العقد", "Lease ID"},
        {"Type_Id", u"رقم التصنيف", "Type ID"},
        {"Area_id", u"رقم المنطقة", "Area ID"},
        {"Area_Code", u"كود المنطقة", "Area Code"},
        {"User_id", u"رقم المستخدم", "User ID"},
        {"User_name", u"المستخدم", "User Name"},
        {"Pay_method", u"طريقة الدفع", "Pay method"},
        {"Name_a", u"الاسم عربى", "Arabic name"},
        {"Name_e", u"الاسم اجنبى", "English name"},
        {"Section", u"الحى", "Section"},
        {"Address", u"العنوان", "Address"},
        {"Floor_id", u"رقم الدور", "Floor id"},
        {"Rooms", u"عدد الغرف", "Rooms"},
        {"Rent_price", u"سعر التأجير", "Rent price"},
    };
    for (const auto &title : kTitles) {
        // The first match wins and the whole name must agree: "owner_id" finds "Owner_Id", but
        // "Owner_Id2" falls through to its own name.
        if (fieldName.compare(QLatin1String(title.field), Qt::CaseInsensitive) == 0)
            return {QString::fromUtf16(title.arabic), QString::fromLatin1(title.english)};
    }
    return {fieldName, fieldName};
}

int GeneralSearchColumnWidth(int gridWidth, int columnCount)
{
    if (columnCount <= 0)
        return 0;
    int share = gridWidth / columnCount;
    const int twiceRest = 2 * (gridWidth % columnCount);
    // Integer rounding with halves to even. For 10 columns, a width of 407 leaves a rest of 7, so
    // 40 becomes 41 and the result is 36. A width of 405 is an exact half and 40 is even, so it
    // stays and gives 35; 415 is a half with an odd 41, which becomes 42 and gives 37.
    if (twiceRest > columnCount || (twiceRest == columnCount && share % 2 != 0))
        ++share;
    // Very narrow grids give a negative number, such as 20 over 10 columns: 2 - 5 = -3.
    // ShowAllColumns takes the larger of this and the column's own width.
    return share - 5;
}

TPick ProgramListPick(const QVariant &itemId, const QVariant &nameA, const QVariant &nameE, bool rightToLeft)
{
    // Only the name of the reading order is looked at. When it is null the text is empty, even if
    // the other language has a name.
    const QVariant &name = rightToLeft ? nameA : nameE;
    return {itemId.isNull() ? 0 : itemId.toInt(), name.isNull() ? QString() : name.toString()};
}

TPick QueryPick(const QVariant &key, const QVariant &display)
{
    return {key.isNull() ? 0 : key.toInt(), display.isNull() ? QStringLiteral("0") : display.toString()};
}

// ---- TSearchDialog ----------------------------------------------------------------------------

TSearchDialog::TSearchDialog(const QString &name, const QString &headerArabic, const QString &headerEnglish,
                             const QString &captionArabic, const QString &captionEnglish, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_data(std::make_unique<TClientDataSet>()),
      m_source(std::make_unique<TDataSource>(m_data.get()))
{
    // The constructor builds what both dialogs have in common; the grid has no columns yet, since
    // those differ between the derived classes.
    setObjectName(name);
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", headerArabic, headerEnglish);

    m_grid = new Tx11dbGrid(this);
    m_grid->setObjectName(QStringLiteral("GValueList"));
    m_grid->SetReadOnly(true);
    m_grid->SetOptions(m_grid->Options() | GridOption(dgRowSelect) | GridOption(dgAlwaysShowSelection));
    m_grid->SetDataSource(m_source.get());
    OnGridDoubleClick(m_grid, [this] { Confirm(); });

    auto *bottom = new Tx11Panel(this);
    bottom->setObjectName(QStringLiteral("PBottom"));
    bottom->SetShowCaption(false);
    auto *buttons = new QHBoxLayout(bottom);
    m_ok = NewBiControl<Tx11BitBtn>(bottom, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_cancel = NewBiControl<Tx11BitBtn>(bottom, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    connect(m_ok, &QAbstractButton::clicked, this, &TSearchDialog::Confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_grid, 1);
    layout->addWidget(bottom);
    // A dialog opened for the first time takes its minimum size (FoSaveSize).
    setMinimumSize(360, 400);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(captionArabic);
    m_fx->SetCaption_e(captionEnglish);
    m_fx->SetOptions(FoAutoCenter | FoSavePosition | FoSaveSize);
    // OpenRows is pure virtual here, and while this constructor runs the derived part does not
    // exist yet. Wrapping the call in a handler leaves it to the opening, when m_listId or m_sql
    // has its value.
    m_fx->BeforeOpen = [this](QObject *, bool &) { RunMasterOpening(this, {m_data.get()}, [this] { OpenRows(); }); };
    // The keys join the form's registry once the controller is there.
    m_ok->SetHotKey(QKeySequence(Qt::Key_Return));
    m_cancel->SetHotKey(QKeySequence(Qt::Key_Escape));
    // Comes after the captions, options, opening handler and hot keys, so the controller has them
    // all by then.
    m_fx->Loaded();
}

TSearchDialog::~TSearchDialog()
{
    // The grid is a child widget, deleted by the QWidget base only after the members m_source and
    // m_data are gone. Detaching it first keeps it from holding a pointer to a destroyed source.
    m_grid->SetDataSource(nullptr);
}

void TSearchDialog::Confirm()
{
    // Accepts only when TakeRow ended without an error. Both TakeRow versions read their fields
    // before assigning m_pick, so a failed read leaves the earlier pick whole.
    if (RunGuarded([this] { TakeRow(); }))
        accept();
}

// ---- TListsSearch -----------------------------------------------------------------------------

TListsSearch::TListsSearch(int listId, QWidget *parent)
    : TSearchDialog(QStringLiteral("ListsSearch"), QStringLiteral("بحث فى قوائم البرنامج"),
                    QStringLiteral("Search program lists"), QStringLiteral("بحث فى قوائم البرنامج"),
                    QStringLiteral("Setup program lists search"), parent),
      m_listId(listId)
{
    // The header's own minimum (from its font) would widen the number column past its width.
    m_grid->horizontalHeader()->setMinimumSectionSize(30);
    m_grid->AddColumn(QStringLiteral("Item_Id"), QStringLiteral("#"), QStringLiteral("#"))->SetWidth(45);
    TxGridColumn *name = m_grid->AddColumn(QStringLiteral("Name_a"), QStringLiteral("الاسم"), QStringLiteral("Name"));
    // One column serves both languages: it is added on Name_a and given Name_e as its English
    // field.
    name->SetFieldName_e(QStringLiteral("Name_e"));
    // The name takes what the number leaves.
    name->SetAutoSize(true);
}

void TListsSearch::OpenRows()
{
    OpenClientDataSet(m_data, QStringLiteral("Lists_Search"), ProgramListSql(m_listId));
}

void TListsSearch::TakeRow()
{
    // Both names are read whatever the reading order, so the list's SQL must return Name_a and
    // Name_e as well as Item_Id.
    m_pick = ProgramListPick(m_data->FieldByName(QStringLiteral("Item_Id"))->Value(),
                             m_data->FieldByName(QStringLiteral("Name_a"))->Value(),
                             m_data->FieldByName(QStringLiteral("Name_e"))->Value(), IsRightToLeft());
}

// ---- TGeneralSearch ---------------------------------------------------------------------------

TGeneralSearch::TGeneralSearch(const QString &sql, const QString &keyField, const QString &displayField,
                               QWidget *parent)
    : TSearchDialog(QStringLiteral("GeneralSearch"), QStringLiteral("شاشة البحث"), QStringLiteral("General search"),
                    QStringLiteral("شاشة البحث"), QStringLiteral("General search"), parent),
      m_sql(sql),
      m_keyField(keyField),
      m_displayField(displayField)
{}

void TGeneralSearch::OpenRows()
{
    OpenClientDataSet(m_data, QStringLiteral("GeneralSearch"), m_sql);
    // The columns come from the fields the query returned, so they can be built only after a
    // successful opening. If the data set is not active, the grid stays without columns.
    if (m_data->Active())
        ShowAllColumns();
}

void TGeneralSearch::ShowAllColumns()
{
    // Columns are added and never cleared, so this counts on running once for a dialog.
    for (TField *field : m_data->Fields()) {
        const TQueryColumnTitle title = QueryColumnTitle(field->FieldName());
        m_grid->AddColumn(field->FieldName(), title.arabic, title.english);
    }
    // Worked out after the loop, because the share depends on the final number of columns.
    const int width = GeneralSearchColumnWidth(m_grid->width(), m_grid->ColumnCount());
    // Each column gets its share, or more where its texts need it: a name is shown whole ("Under
    // maintenance" was cut to "Under maintenar"), the grid scrolling sideways when they pass it.
    for (int column = 0; column < m_grid->ColumnCount(); ++column) {
        m_grid->resizeColumnToContents(column);
        // The resize above has just set columnWidth to what the contents need. With a share of 95,
        // a column needing 140 gets 140 and one needing 60 gets 95.
        m_grid->Column(column)->SetWidth(std::max(width, m_grid->columnWidth(column)));
    }
}

void TGeneralSearch::TakeRow()
{
    // The two field names come from the caller and must be columns of its query; a wrong one
    // surfaces here, when the user confirms, not when the dialog opens.
    m_pick = QueryPick(m_data->FieldByName(m_keyField)->Value(), m_data->FieldByName(m_displayField)->Value());
}

// ---- The functions ----------------------------------------------------------------------------

bool SelectFromProgramList(int listId, int &itemId, QString &name)
{
    // A set picker replaces the dialog entirely: it writes the caller's variables itself and its
    // result is returned unchanged.
    if (programListPicker())
        return programListPicker()(listId, itemId, name);
    TListsSearch dialog(listId, QApplication::activeWindow());
    // Leaves before either reference is written, which is what keeps the caller's values on
    // Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    itemId = dialog.ItemId();
    name = dialog.Name();
    return true;
}

bool SelectFromQuery(const QString &sql, const QString &keyField, const QString &displayField, QString &displayText,
                     int &key)
{
    // The text comes before the key in this signature, the reverse of SelectFromProgramList, and
    // the picker takes its arguments in the same order.
    if (queryPicker())
        return queryPicker()(sql, keyField, displayField, displayText, key);
    TGeneralSearch dialog(sql, keyField, displayField, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Copied out now, because the dialog and its m_pick are destroyed on return.
    key = dialog.Key();
    displayText = dialog.DisplayText();
    return true;
}

void SetProgramListPicker(TProgramListPicker picker)
{
    programListPicker() = std::move(picker);
}

void SetQueryPicker(TQueryPicker picker)
{
    queryPicker() = std::move(picker);
}
