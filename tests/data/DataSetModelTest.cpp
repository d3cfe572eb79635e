/*
 * Checks the table model that shows a data set's rows: its cells and editing, the signals it sends
 * as rows change, and the link between a view's current row and the cursor. The fixture owns the
 * data set, the model and a Qt model tester; a test makes the model through Watch or OverDataSet,
 * then acts on one side and looks at the other. A message handler set for the length of each test
 * gathers the tester's complaints in a shared list, which has to be empty at the end. A wrong or
 * missing model signal can therefore fail a test that has no expectation about it.
 */
#include "data/DataSetModel.h"

#include "core/Pellix11.h"
#include "data/DataSource.h"
#include "tests/support/DataTestData.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace datatest;

namespace {

// Complaints of the model tester (it checks every signal and answer of the model).
QStringList g_modelWarnings;
// The handler in force before SetUp. Messages that are not the tester's go on to it, and TearDown
// puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Qt takes a plain function pointer here, so the handler cannot reach the fixture; that is why the
// list and the previous handler are globals.
void CollectModelWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, so it is tested before the comparison. A complaint caught here is
    // not printed; it shows up only when TearDown compares the list.
    if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
        g_modelWarnings << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Positions in the order of the table's fields, valid while every field is visible and no names
// are set. Hide Balance and column 2 is City, though ColBalance is still 2.
enum Column { ColId, ColName, ColBalance, ColCity };

class DataSetModelTest : public ::testing::Test
{
protected:
    // Declared first and so destroyed last: ds refers into it, and the model made by OverDataSet
    // points at its data set.
    Owners owners;
    TClientDataSet &ds = owners.Data;
    std::unique_ptr<TDataSetModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void SetUp() override
    {
        // The list is global and outlives a test, so a complaint left from the previous one would
        // be counted against this one.
        g_modelWarnings.clear();
        g_previousHandler = qInstallMessageHandler(CollectModelWarnings);
    }
    void TearDown() override
    {
        // The tester goes before the model it watches, and both go while the handler is still in
        // place, so a complaint made during their destruction is still gathered.
        tester.reset();
        model.reset();
        qInstallMessageHandler(g_previousHandler);
        EXPECT_EQ(g_modelWarnings, QStringList());
    }

    // Takes over the model and sets a tester on it at once; in Warning mode the tester logs its
    // failures under qt.modeltest instead of stopping the program. To call it again within one
    // test, reset the tester and the model first, because the assignment destroys the old model
    // while its tester still exists.
    TDataSetModel &Watch(std::unique_ptr<TDataSetModel> made)
    {
        model = std::move(made);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        return *model;
    }
    TDataSetModel &OverDataSet() { return Watch(std::make_unique<TDataSetModel>(&ds)); }

    // An invalid or null answer becomes an empty string, so an empty cell, a null field and a row
    // that is gone all read the same here.
    QString Cell(int row, int column, int role = Qt::DisplayRole)
    {
        return model->data(model->index(row, column), role).toString();
    }
    // Reads the names through the model, not the data set, so it shows what a view would show. It
    // needs Name at ColName and gives an empty list when there are no rows.
    QStringList NameColumn()
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << Cell(row, ColName);
        return names;
    }
    TField *Field(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// ---- Columns, roles and editing -----------------------------------------------------------------

TEST_F(DataSetModelTest, ColumnsAreTheVisibleFieldsWithTheirTexts)
{
    ds.Open();
    Field("Name")->SetDisplayLabel(QStringLiteral("Owner name"));
    Field("Balance")->SetDisplayFormat(QStringLiteral("0.00"));
    // The handler receives the text already made and may replace it. For Ali's 100.5 the display
    // text keeps the format and stays 100.50, while the edit text, made without the format,
    // becomes edit:100.5.
    Field("Balance")->OnGetText = [](TField &f, QString &text, bool displayText) {
        if (!displayText && !f.IsNull())
            text = QStringLiteral("edit:") + text;
    };
    OverDataSet();
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(ColName, Qt::Horizontal).toString(), QStringLiteral("Owner name"));
    EXPECT_EQ(model->headerData(ColCity, Qt::Horizontal).toString(), QStringLiteral("City"));
    EXPECT_EQ(Cell(0, ColBalance), QStringLiteral("100.50")) << "display text, with the format";
    EXPECT_EQ(Cell(0, ColBalance, Qt::EditRole), QStringLiteral("edit:100.5")) << "edit text";
    // Row 2 is Camil, whose balance is null: the format must not turn it into 0.00.
    EXPECT_EQ(Cell(2, ColBalance), QString()) << "null";
    EXPECT_EQ(NameColumn(), QStringList({"Ali", "badr", "Camil", "Dana"}));

    const int trailing = int(Qt::AlignTrailing | Qt::AlignVCenter);
    const int leading = int(Qt::AlignLeading | Qt::AlignVCenter);
    EXPECT_EQ(model->data(model->index(0, ColId), Qt::TextAlignmentRole).toInt(), trailing);
    EXPECT_EQ(model->data(model->index(0, ColBalance), Qt::TextAlignmentRole).toInt(), trailing);
    EXPECT_EQ(model->data(model->index(0, ColName), Qt::TextAlignmentRole).toInt(), leading);

    // Made after the model was built, so it counts only the reset that hiding the field causes.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    Field("Balance")->SetVisible(false);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->columnCount(), 3);
    // With Balance hidden the later columns move up by one, so position 2 now belongs to City.
    EXPECT_EQ(model->Field(ColBalance), Field("City"));
}

TEST_F(DataSetModelTest, SetDataEditsTheRowThroughTheFieldText)
{
    ds.Open();
    OverDataSet();
    EXPECT_TRUE(model->flags(model->index(1, ColName)) & Qt::ItemIsEditable);
    // One call does three things: it moves the cursor to the row, starts the edit and sets the
    // field's text. It does not post, so the new name is still pending in the checks below.
    ASSERT_TRUE(model->setData(model->index(1, ColName), QStringLiteral("Bader")));
    EXPECT_EQ(ds.RecNo(), 2) << "the row became current";
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(Cell(1, ColName), QStringLiteral("Bader"));
    EXPECT_TRUE(model->setData(model->index(1, ColBalance), QStringLiteral("12.5")));
    EXPECT_EQ(Field("Balance")->AsCurrency(), M("12.5"));

    // A text the field refuses raises and changes nothing.
    EXPECT_THROW(model->setData(model->index(1, ColName), QString(21, QLatin1Char('x'))), Exception);
    // Still the pending Bader and not the stored badr: a refused text leaves the edit in progress
    // as it was.
    EXPECT_EQ(Cell(1, ColName), QStringLiteral("Bader"));
    EXPECT_THROW(model->setData(model->index(1, ColBalance), QStringLiteral("abc")), Exception);

    // Editing another row posts this one first.
    ASSERT_TRUE(model->setData(model->index(3, ColCity), QStringLiteral("Taif")));
    EXPECT_EQ(ds.RecNo(), 4);
    // The one change counted is row 2, posted by the move to row 4. Taif is still pending until
    // the Post below.
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.Post();
    EXPECT_EQ(Cell(3, ColCity), QStringLiteral("Taif"));

    Field("Owner_id")->SetReadOnly(true);
    EXPECT_FALSE(model->flags(model->index(0, ColId)) & Qt::ItemIsEditable);
    // A read-only field raises here, whereas a column without a field, or a source that does not
    // allow the edit, makes setData return false.
    EXPECT_THROW(model->setData(model->index(0, ColId), QStringLiteral("9")), Exception);
}

TEST_F(DataSetModelTest, NamedColumnsInTheirOrderWithAnEmptyOneForAMissingName)
{
    OverDataSet();
    // Set while the data set is closed, so the names can only be matched to fields later, when it
    // opens. Case does not matter: city finds City.
    model->SetFieldNames({QStringLiteral("city"), QStringLiteral("Nickname"), QStringLiteral("Name")});
    EXPECT_EQ(model->columnCount(), 0) << "nothing while the data set is closed";
    ds.Open();
    ASSERT_EQ(model->columnCount(), 3) << "bound again when it opens";
    EXPECT_EQ(model->Field(0), Field("City"));
    // The unknown name keeps its place with no field behind it, so Name stays at column 2 and does
    // not slip to 1.
    EXPECT_EQ(model->Field(1), nullptr);
    EXPECT_EQ(Cell(0, 2), Field("Name")->AsString());
    EXPECT_EQ(Cell(0, 1), QString()) << "a name the data set lacks shows nothing";
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("x")));
    // The refused setData must not have put the data set into edit on its way.
    EXPECT_EQ(ds.State(), dsBrowse);

    // A value that is not a text goes to the field as it is.
    ASSERT_TRUE(model->setData(model->index(1, 0), QVariant(QStringLiteral("Taif"))));
    // The index is made after the column list has changed, so column 0 means Balance here and no
    // longer City.
    const QModelIndex balance = [&] {
        model->SetFieldNames({QStringLiteral("Balance")});
        return model->index(1, 0);
    }();
    ASSERT_TRUE(model->setData(balance, QVariant::fromValue(M("7.25"))));
    EXPECT_EQ(Field("Balance")->AsCurrency(), M("7.25"));

    model->SetFieldNames({});
    EXPECT_EQ(model->columnCount(), 4) << "an empty list: every visible field again";
}

TEST_F(DataSetModelTest, OverASourceWithoutAutoEditCellsAreNotEditableUntilEditing)
{
    ds.Open();
    // A local of the test, so it is destroyed before the model, which lives until TearDown; the
    // model has to outlast its source.
    TDataSource source(&ds);
    source.SetAutoEdit(false);
    Watch(std::make_unique<TDataSetModel>(&source));
    EXPECT_FALSE(model->flags(model->index(0, ColName)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(0, ColName), QStringLiteral("Zed")));
    EXPECT_EQ(ds.State(), dsBrowse);
    // Edit is called on the data set itself, which the source's AutoEdit setting does not stop.
    // Once the data set is editing, the model accepts changes to the current row.
    ds.Edit();
    EXPECT_TRUE(model->flags(model->index(0, ColName)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(model->index(0, ColName), QStringLiteral("Zed")));
    EXPECT_EQ(Cell(0, ColName), QStringLiteral("Zed"));
}

// ---- Following the data set ---------------------------------------------------------------------

TEST_F(DataSetModelTest, EditOfTheCurrentRecordChangesItsRowAtOnce)
{
    ds.Open();
    // Camil, record 3 and so row 2 of the model. His City is null, which is why the cell is empty
    // again after Cancel.
    ds.SetRecNo(3);
    OverDataSet();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    ds.Edit();
    EXPECT_EQ(changed.count(), 0) << "entering edit changes no value";
    Field("City")->SetAsString(QStringLiteral("Dammam"));
    ASSERT_EQ(changed.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index; equal rows
    // mean that one row alone was named.
    const QModelIndex from = changed[0][0].value<QModelIndex>();
    const QModelIndex to = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(from.row(), 2);
    EXPECT_EQ(to.row(), 2);
    EXPECT_EQ(Cell(2, ColCity), QStringLiteral("Dammam")) << "the pending edit is shown";
    ds.Cancel();
    EXPECT_EQ(Cell(2, ColCity), QString());
}

TEST_F(DataSetModelTest, InsertedAndDeletedRowsAreAnnouncedWhereTheyAre)
{
    ds.Open();
    ds.SetRecNo(2);
    OverDataSet();
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    ds.Insert();
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row, counted from 0: the cursor stood on record
    // 2, which is row 1.
    EXPECT_EQ(inserted[0][1].toInt(), 1) << "before the current row";
    EXPECT_EQ(model->rowCount(), 5) << "the unposted row is shown";
    Field("Name")->SetAsString(QStringLiteral("Eman"));
    EXPECT_EQ(Cell(1, ColName), QStringLiteral("Eman"));
    ds.Post();
    EXPECT_EQ(NameColumn(), QStringList({"Ali", "Eman", "badr", "Camil", "Dana"}));

    ds.Append();
    // Two in all, one for Insert and one for Append: the Post between them announced no second
    // insertion of a row already shown.
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 5);
    ds.Cancel();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 5);

    ds.SetRecNo(3);
    ds.Delete();
    ASSERT_EQ(removed.count(), 2);
    // Record 3 is badr by now, because Eman was put in front of him; that is row 2.
    EXPECT_EQ(removed[1][1].toInt(), 2);
    EXPECT_EQ(NameColumn(), QStringList({"Ali", "Eman", "Camil", "Dana"}));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(DataSetModelTest, PostedRowMovesToItsPlaceInTheSortOrder)
{
    ds.SetIndexFieldNames(QStringLiteral("Name"));
    ds.Open();
    OverDataSet();
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    ds.Edit();
    Field("Name")->SetAsString(QStringLiteral("Eve"));
    ds.Post();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][1].toInt(), 0);
    // Qt counts the destination as it was before the move. Ali leaves row 0 and ends in row 3 of
    // four, which is announced as row 4, meaning behind the last row.
    EXPECT_EQ(moved[0][4].toInt(), 4);
    EXPECT_EQ(NameColumn(), QStringList({"badr", "Camil", "Dana", "Eve"}));

    ds.Last();
    ds.Edit();
    Field("Name")->SetAsString(QStringLiteral("Aaron"));
    ds.Post();
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(NameColumn(), QStringList({"Aaron", "badr", "Camil", "Dana"}));
}

struct WholeSetCase
{
    const char *name;
    std::function<void(TClientDataSet &)> action;
    QStringList names;
};

TEST_F(DataSetModelTest, WholeSetChangesResetTheModel)
{
    ds.Open();
    OverDataSet();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    // The cases run in this order on one data set, and each starts from what the one before it
    // left. The sort by City, for instance, still holds through refresh, close and open.
    const WholeSetCase cases[] = {
        {"filter",
         [](TClientDataSet &d) {
             // Two calls but one reset: setting a filter text while Filtered is off changes none
             // of the rows shown.
             d.SetFilter("Owner_id = 1 OR Owner_id = 3");
             d.SetFiltered(true);
         },
         {"Ali", "Camil"}},
        {"filter off", [](TClientDataSet &d) { d.SetFiltered(false); }, {"Ali", "badr", "Camil", "Dana"}},
        {"sort order", [](TClientDataSet &d) { d.SetIndexFieldNames("City"); }, {"Camil", "badr", "Ali", "Dana"}},
        {"refresh", [](TClientDataSet &d) { d.Refresh(); }, {"Camil", "badr", "Ali", "Dana"}},
        {"close", [](TClientDataSet &d) { d.Close(); }, {}},
        {"open", [](TClientDataSet &d) { d.Open(); }, {"Camil", "badr", "Ali", "Dana"}},
    };
    for (const WholeSetCase &c : cases) {
        SCOPED_TRACE(c.name);
        resets.clear();
        c.action(ds);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(NameColumn(), c.names);
    }
    EXPECT_EQ(model->columnCount(), 4);
}

TEST_F(DataSetModelTest, ModelFollowsItsSourceAndSurvivesItsDataSet)
{
    auto local = std::make_unique<Owners>();
    local->Data.Open();
    TDataSource source(&local->Data);
    Watch(std::make_unique<TDataSetModel>(&source));
    EXPECT_EQ(model->rowCount(), 4);
    // A disabled source makes the model look closed, without rows or columns, although the data
    // set behind it stays open.
    source.SetEnabled(false);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    source.SetEnabled(true);
    EXPECT_EQ(model->rowCount(), 4);
    // Destroys the data set while both the source and the model still refer to it; from here on
    // the model must answer without touching it.
    local.reset();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->DataSet(), nullptr);
}

TEST_F(DataSetModelTest, ModelOverADataSetSurvivesItsDestruction)
{
    auto local = std::make_unique<Owners>();
    local->Data.Open();
    Watch(std::make_unique<TDataSetModel>(&local->Data));
    EXPECT_EQ(model->rowCount(), 4);
    local.reset();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->CursorRow(), -1);
}

TEST_F(DataSetModelTest, ChangesWhileControlsAreDisabledAreShownAfterwards)
{
    ds.Open();
    OverDataSet();
    ds.DisableControls();
    ds.Last();
    ds.Delete();
    ds.First();
    ds.Delete();
    EXPECT_EQ(model->rowCount(), 4) << "not told yet";
    // The data set has two rows left while the model still reports four, so a view may ask for row
    // 3 before it is told. The model has to check the row against the data set on each read.
    EXPECT_EQ(Cell(3, ColName), QString()) << "a row that is gone reads as nothing";
    ds.EnableControls();
    EXPECT_EQ(NameColumn(), QStringList({"badr", "Camil"}));
}

// One change of the rows is followed by its row alone: no reset, and a dataChanged of that row only
// (an edit of one row in a long list must not touch the others). The model over a source follows
// the same way.
TEST_F(DataSetModelTest, OneChangeIsFollowedByItsRowAlone)
{
    struct Case
    {
        const char *name;
        std::function<void(TClientDataSet &)> change;
        QStringList names;
        int changedRow; // the one row dataChanged names (-1: none)
        // Signals over the whole case. An insert that is then posted counts one, from Insert
        // itself; the post appears only as dataChanged.
        int inserted, removed;
    };
    const Case cases[] = {
        {"an edit posted",
         [](TClientDataSet &d) {
             d.SetRecNo(3);
             d.Edit();
             d.FieldByName("Name")->SetAsString("Cora");
             d.Post();
         },
         {"Ali", "badr", "Cora", "Dana"},
         2,
         0,
         0},
        {"an edit cancelled",
         [](TClientDataSet &d) {
             d.SetRecNo(2);
             d.Edit();
             d.FieldByName("Name")->SetAsString("Bo");
             d.Cancel();
         },
         {"Ali", "badr", "Camil", "Dana"},
         1,
         0,
         0},
        {"an insert posted",
         [](TClientDataSet &d) {
             d.SetRecNo(2);
             d.Insert();
             d.FieldByName("Name")->SetAsString("Eman");
             d.Post();
         },
         {"Ali", "Eman", "badr", "Camil", "Dana"},
         1,
         1,
         0},
        {"a delete",
         [](TClientDataSet &d) {
             d.SetRecNo(2);
             d.Delete();
         },
         {"Ali", "Camil", "Dana"},
         -1,
         0,
         1},
    };
    for (const bool overSource : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overSource ? " (over a source)" : ""));
            // The old model goes before Close, so neither the tester nor the model has to follow
            // the closing and opening between cases.
            tester.reset();
            model.reset();
            // Opening again reads the rows afresh, so what the previous case posted is gone and
            // each case starts from Ali, badr, Camil and Dana.
            ds.Close();
            ds.Open();
            TDataSource source(&ds);
            if (overSource)
                Watch(std::make_unique<TDataSetModel>(&source));
            else
                OverDataSet();
            QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
            QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
            QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
            c.change(ds);
            EXPECT_EQ(NameColumn(), c.names);
            EXPECT_EQ(resets.count(), 0);
            EXPECT_EQ(inserted.count(), c.inserted);
            EXPECT_EQ(removed.count(), c.removed);
            for (const QList<QVariant> &signal : std::as_const(changed)) {
                const QModelIndex from = signal[0].value<QModelIndex>();
                const QModelIndex to = signal[1].value<QModelIndex>();
                EXPECT_EQ(from.row(), to.row()) << "one row at a time";
                if (c.changedRow >= 0) {
                    EXPECT_EQ(from.row(), c.changedRow);
                }
            }
            // An edit may be told more than once, when the field is set and again when it is
            // posted or cancelled, so only a lower bound is checked; a delete must send none.
            if (c.changedRow < 0)
                EXPECT_EQ(changed.count(), 0);
            else
                EXPECT_GE(changed.count(), 1);
            // The source dies at the end of this pass, so the model over it is destroyed first.
            tester.reset();
            model.reset();
        }
    }
    ds.Close();
}

// ---- Keeping a view's current row and the cursor in step ------------------------------------------

class CursorSyncTest : public DataSetModelTest
{
protected:
    QItemSelectionModel *selection = nullptr; // a child of the model
    int scrolls = 0;

    void Start()
    {
        ds.Open();
        // Set after Open, which runs AfterScroll itself, so that the count starts at 0 for the
        // test.
        ds.AfterScroll = [this](TDataSet &) { ++scrolls; };
        OverDataSet();
        selection = new QItemSelectionModel(model.get());
        new TDataSetCursorSync(model.get(), selection);
    }
    // Gives -1 when the view has no current index, as an invalid QModelIndex has row -1.
    int ViewRow() const { return selection->currentIndex().row(); }
    void Click(int row) { selection->setCurrentIndex(model->index(row, ColName), QItemSelectionModel::ClearAndSelect); }
};

TEST_F(CursorSyncTest, ViewAndDataSetFollowEachOther)
{
    Start();
    EXPECT_EQ(ViewRow(), 0) << "the view starts on the current row";

    Click(2);
    EXPECT_EQ(ds.RecNo(), 3);
    // If the view's answer to the data set's move were sent back as another move, this would be 2.
    EXPECT_EQ(scrolls, 1) << "one move, no echo";
    EXPECT_EQ(selection->currentIndex().column(), ColName);

    ds.Next();
    EXPECT_EQ(ViewRow(), 3);
    EXPECT_EQ(scrolls, 2);
    EXPECT_TRUE(selection->isRowSelected(3, QModelIndex()));

    ds.SetRecNo(2);
    ds.Insert();
    EXPECT_EQ(ViewRow(), 1) << "the new row is current";
    ds.Cancel();
    EXPECT_EQ(ViewRow(), 1);
    EXPECT_EQ(ds.RecNo(), 2);

    ds.Delete();
    // The row after the deleted one moves up into its place, so the comparison is with RecNo less
    // one and not with a fixed row.
    EXPECT_EQ(ViewRow(), ds.RecNo() - 1);
    ds.SetIndexFieldNames(QStringLiteral("City"));
    EXPECT_EQ(ViewRow(), ds.RecNo() - 1) << "after a reset too";
    ds.Close();
    EXPECT_FALSE(selection->currentIndex().isValid());
}

TEST_F(CursorSyncTest, RefusedMoveRaisesAndPutsTheViewBack)
{
    Start();
    ds.Append();
    Field("City")->SetAsString(QStringLiteral("Taif")); // a change, but the required name is missing
    ASSERT_EQ(ViewRow(), 4);
    // The click first has to post the pending insert, which fails. The exception comes out through
    // setCurrentIndex to the caller of Click.
    try {
        Click(0);
        FAIL() << "the move was not refused";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'Name' must have a value"));
    }
    EXPECT_EQ(ds.State(), dsInsert);
    // The selection had already gone to row 0 when the post failed. Left there, the view would
    // show a current row that the data set is not on.
    EXPECT_EQ(ViewRow(), 4) << "the view is back on the row being inserted";

    Field("Name")->SetAsString(QStringLiteral("Eman"));
    Click(0);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ViewRow(), 0);
}

TEST_F(CursorSyncTest, ClickedRowStaysCurrentWhenThePostOnTheWayReordersTheRows)
{
    ds.SetIndexFieldNames(QStringLiteral("Name"));
    Start();
    ds.Edit();
    Field("Name")->SetAsString(QStringLiteral("Zed")); // Ali goes last when posted
    Click(1); // posts first: badr is row 0 by then
    // Before the post the rows are Ali, badr, Camil, Dana and the click names row 1. After it they
    // are badr, Camil, Dana, Zed, where row 1 is Camil: the clicked record must be kept, not its
    // number.
    EXPECT_EQ(owners.Name(), QStringLiteral("badr"));
    EXPECT_EQ(ViewRow(), ds.RecNo() - 1);
}

} // namespace
