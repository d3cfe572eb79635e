// The pick dialogs: the column-width arithmetic and the result of a row as tables, and both
// dialogs offscreen against a fake server: Enter, Esc, Ok and a double click, the name by
// language, an empty list, a null key or name, a key column the query lacks, and Cancel leaving
// the caller's values alone. With VH_SCREENSHOT_DIR set, both dialogs are saved there in each
// language.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "support/ClientTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------

TEST(PickerRules, ColumnsShareTheGridRoundedHalfToEven)
{
    const struct
    {
        const char *name;
        int gridWidth, columns, width;
    } cases[] = {
        {"three columns in 343 pixels", 343, 3, 109},
        {"an exact share", 300, 3, 95},
        {"a half rounds down to an even share", 250, 4, 57},
        {"a half rounds up to an even share", 270, 4, 63},
        {"more than a half rounds up", 101, 3, 29},
        {"one column takes the grid", 343, 1, 338},
        {"no columns", 343, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeneralSearchColumnWidth(c.gridWidth, c.columns), c.width);
    }
}

// The query dialog's columns are titled in the user's language, whatever letter case the
// engine gives the names in; a column outside the table keeps its name.
TEST(PickerRules, QueryColumnsAreTitledInBothLanguages)
{
    const struct
    {
        const char *name;
        QString field;
        TQueryColumnTitle title;
    } cases[] = {
        {"a key column", QStringLiteral("Owner_Id"), {QStringLiteral("رقم المالك"), QStringLiteral("Owner Id")}},
        {"folded to lower case",
         QStringLiteral("name_a"),
         {QStringLiteral("الاسم عربى"), QStringLiteral("Arabic name")}},
        {"a list item's number", QStringLiteral("ITEM_ID"), {QStringLiteral("#"), QStringLiteral("#")}},
        {"a column outside the table",
         QStringLiteral("Rental_val"),
         {QStringLiteral("Rental_val"), QStringLiteral("Rental_val")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueryColumnTitle(c.field), c.title);
    }
}

TEST(PickerRules, ARowGivesItsKeyAndTheTextToShow)
{
    const QVariant null;
    const struct
    {
        const char *name;
        QVariant id, nameA, nameE;
        bool rightToLeft;
        TPick pick;
    } lists[] = {
        {"Arabic takes Name_a",
         3,
         QStringLiteral("الأردن"),
         QStringLiteral("Jordan"),
         true,
         {3, QStringLiteral("الأردن")}},
        {"English takes Name_e",
         3,
         QStringLiteral("الأردن"),
         QStringLiteral("Jordan"),
         false,
         {3, QStringLiteral("Jordan")}},
        {"an empty list gives 0 and no name", null, null, null, false, {0, QString()}},
    };
    for (const auto &c : lists) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramListPick(c.id, c.nameA, c.nameE, c.rightToLeft), c.pick);
    }
    const struct
    {
        const char *name;
        QVariant key, display;
        TPick pick;
    } queries[] = {
        {"key and text", 12, QStringLiteral("Ahmad"), {12, QStringLiteral("Ahmad")}},
        {"a null text shows 0", 12, null, {12, QStringLiteral("0")}},
        {"a null key is 0", null, QStringLiteral("Ahmad"), {0, QStringLiteral("Ahmad")}},
        {"no row", null, null, {0, QStringLiteral("0")}},
        {"a numeric display column as text", 4, 250, {4, QStringLiteral("250")}},
    };
    for (const auto &c : queries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueryPick(c.key, c.display), c.pick);
    }
}

TEST(PickerRules, AProgramListIsReadByItsId)
{
    EXPECT_TRUE(ProgramListSql(9).endsWith(QStringLiteral("where List_id  = 9")));
    EXPECT_TRUE(ProgramListSql(9).contains(QStringLiteral("[Lists].[Name_e]")));
}

// ---------------------------------------------------------------------------------------------
// Dialogs against a fake server
// ---------------------------------------------------------------------------------------------

// Answers the pick dialogs of type D as they come up modally: each is handed to the action once,
// from a timer of its own, so that the message boxes the action causes are answered (their
// texts kept) by another timer meanwhile. Nothing else is closed.
template <class D>
class PickScript
{
public:
    explicit PickScript(std::function<void(D *)> action) : m_action(std::move(action))
    {
        m_dialogs.setInterval(0);
        QObject::connect(&m_dialogs, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last)
                return;
            m_last = dialog;
            ++dialogs;
            m_action(dialog);
        });
        m_dialogs.start();
        m_boxes.setInterval(0);
        QObject::connect(&m_boxes, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<TPellix11FormMsg *>(QApplication::activeModalWidget())) {
                messages << box->InfoLabel()->text();
                box->OkButton()->click();
            }
        });
        m_boxes.start();
    }

    QStringList messages;
    int dialogs = 0;

private:
    std::function<void(D *)> m_action;
    QTimer m_dialogs;
    QTimer m_boxes;
    QPointer<QWidget> m_last;
};

// A connected fake server whose "Lists_Search" provider holds three items of one list and whose
// "GeneralSearch" provider holds owners, one without an English name.
class Pickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        server.Link().Recorder.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{true}; };
        TFieldDefs items;
        items.Add(QStringLiteral("List_Id"), ftInteger);
        items.Add(QStringLiteral("Item_Id"), ftInteger);
        items.Add(QStringLiteral("Name_a"), ftString, 50);
        items.Add(QStringLiteral("Name_e"), ftString, 50);
        items.Add(QStringLiteral("Can_Del"), ftBoolean);
        items.Add(QStringLiteral("Can_Edit"), ftBoolean);
        server.Link().Fake.SetTable(QStringLiteral("Lists_Search"), items,
                                    {{3, 1, QStringLiteral("السعودية"), QStringLiteral("Saudi Arabia"), true, true},
                                     {3, 2, QStringLiteral("الأردن"), QStringLiteral("Jordan"), true, true},
                                     {3, 5, QStringLiteral("مصر"), QStringLiteral("Egypt"), true, true}});
        TFieldDefs owners;
        owners.Add(QStringLiteral("Owner_Id"), ftInteger);
        owners.Add(QStringLiteral("Name_a"), ftString, 50);
        owners.Add(QStringLiteral("Name_e"), ftString, 50);
        server.Link().Fake.SetTable(
            QStringLiteral("GeneralSearch"), owners,
            {{7, QStringLiteral("سالم"), QStringLiteral("Salem")}, {9, QStringLiteral("خالد"), QVariant()}});
        server.Link().Recorder.Calls.clear();
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // The SQL texts the providers were pointed at.
    QStringList sent()
    {
        QStringList sql;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QLatin1String("TMethodAdmin.SetProviderSQLEncr"))
                sql << DecodeFreeText(call.Params.at(1).toString());
        }
        return sql;
    }

    // The dialog opened its rows before it was shown. (A script must not wait in an event
    // loop of its own: the answering loop would close the dialog meanwhile.)
    static void WaitOpen(TSearchDialog *dialog) { EXPECT_TRUE(dialog->DataSet()->Active()); }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
};

// Each way of confirming returns the current row; Esc and Cancel return false and leave the
// caller's values as they were.
TEST_F(Pickers, ProgramListConfirmsByEnterOkOrDoubleClickAndCancelsByEsc)
{
    const struct
    {
        const char *name;
        std::function<void(TListsSearch *)> act;
        bool confirmed;
    } cases[] = {
        {"Enter", [](TListsSearch *d) { QTest::keyClick(d->Grid(), Qt::Key_Return); }, true},
        {"Ok", [](TListsSearch *d) { d->OkButton()->click(); }, true},
        {"double click",
         [](TListsSearch *d) {
             const QRect cell = d->Grid()->visualRect(d->Grid()->model()->index(1, 1));
             QTest::mouseDClick(d->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
         },
         true},
        {"Esc", [](TListsSearch *d) { QTest::keyClick(d->Grid(), Qt::Key_Escape); }, false},
        {"Cancel", [](TListsSearch *d) { d->CancelButton()->click(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::AppLanguage english(false);
        PickScript<TListsSearch> script([&](TListsSearch *dialog) {
            WaitOpen(dialog);
            dialog->DataSet()->SetRecNo(2);
            c.act(dialog);
        });
        int itemId = -1;
        QString name = QStringLiteral("untouched");
        EXPECT_EQ(SelectFromProgramList(3, itemId, name), c.confirmed);
        EXPECT_EQ(itemId, c.confirmed ? 2 : -1);
        EXPECT_EQ(name, c.confirmed ? QStringLiteral("Jordan") : QStringLiteral("untouched"));
        EXPECT_TRUE(script.messages.isEmpty());
    }
    ASSERT_FALSE(sent().isEmpty());
    EXPECT_EQ(sent().first(), ProgramListSql(3));
}

TEST_F(Pickers, ProgramListNameFollowsTheLanguageAndAnEmptyListGivesNothing)
{
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        PickScript<TListsSearch> script([](TListsSearch *dialog) {
            WaitOpen(dialog);
            dialog->DataSet()->SetRecNo(3);
            dialog->OkButton()->click();
        });
        int itemId = 0;
        QString name;
        EXPECT_TRUE(SelectFromProgramList(3, itemId, name));
        EXPECT_EQ(itemId, 5);
        EXPECT_EQ(name, arabic ? QStringLiteral("مصر") : QStringLiteral("Egypt"));
    }

    TFieldDefs items;
    items.Add(QStringLiteral("Item_Id"), ftInteger);
    items.Add(QStringLiteral("Name_a"), ftString, 50);
    items.Add(QStringLiteral("Name_e"), ftString, 50);
    server.Link().Fake.SetTable(QStringLiteral("Lists_Search"), items, {});
    PickScript<TListsSearch> script([](TListsSearch *dialog) {
        WaitOpen(dialog);
        dialog->OkButton()->click();
    });
    int itemId = 8;
    QString name = QStringLiteral("old");
    EXPECT_TRUE(SelectFromProgramList(12, itemId, name));
    EXPECT_EQ(itemId, 0);
    EXPECT_EQ(name, QString());
}

// The query runs as the caller wrote it; its columns share the grid; a null name gives "0".
TEST_F(Pickers, QueryReturnsTheKeyAndDisplayColumnsOfThePickedRow)
{
    const QString sql = QStringLiteral("Select  [Owners].[Owner_Id] , [Owners].[Name_a] , [Owners].[Name_e] From "
                                       "[Owners] where [Owners].[Is_active]=1");
    const struct
    {
        const char *name;
        int row;
        QString display;
        int key;
        QString text;
    } cases[] = {
        {"English name", 1, QStringLiteral("Name_e"), 7, QStringLiteral("Salem")},
        {"Arabic name", 2, QStringLiteral("Name_a"), 9, QStringLiteral("خالد")},
        {"a null name shows 0", 2, QStringLiteral("Name_e"), 9, QStringLiteral("0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> widths;
        QStringList titles;
        PickScript<TGeneralSearch> script([&](TGeneralSearch *dialog) {
            WaitOpen(dialog);
            for (int column = 0; column < dialog->Grid()->ColumnCount(); ++column) {
                widths << dialog->Grid()->Column(column)->Width();
                titles << dialog->Grid()->Column(column)->Title().Caption;
            }
            dialog->DataSet()->SetRecNo(c.row);
            QTest::keyClick(dialog->Grid(), Qt::Key_Return);
        });
        QString text;
        int key = -1;
        EXPECT_TRUE(SelectFromQuery(sql, QStringLiteral("Owner_Id"), c.display, text, key));
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(
            titles,
            (QStringList{QStringLiteral("Owner Id"), QStringLiteral("Arabic name"), QStringLiteral("English name")}));
        ASSERT_EQ(widths.size(), 3);
        EXPECT_EQ(widths[0], widths[1]);
        EXPECT_EQ(widths[1], widths[2]);
        ASSERT_FALSE(sent().isEmpty());
        EXPECT_EQ(sent().last(), sql);
    }
}

// A key column the query does not return is the data set's error when confirming; the dialog
// stays open, and Cancel then leaves the caller's values alone.
TEST_F(Pickers, AKeyColumnTheQueryLacksIsShownAndTheDialogStays)
{
    bool openAfterError = false;
    PickScript<TGeneralSearch> script([&](TGeneralSearch *dialog) {
        WaitOpen(dialog);
        dialog->OkButton()->click();
        openAfterError = dialog->isVisible() && dialog->result() == 0;
        dialog->CancelButton()->click();
    });
    QString text = QStringLiteral("kept");
    int key = 4;
    EXPECT_FALSE(SelectFromQuery(QStringLiteral("Select Owner_Id, Name_a From Owners"), QStringLiteral("Tenant_id"),
                                 QStringLiteral("Name_a"), text, key));
    EXPECT_TRUE(openAfterError);
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages.first().contains(QStringLiteral("Tenant_id")));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(key, 4);
}

// The code filter edits of the list windows take digits only, typed or pasted, start at "0"
// (any), and fill from their picker through the "..." button.
TEST_F(Pickers, CodeFilterEditTakesOnlyDigitsAndFillsFromItsPicker)
{
    QWidget panel;
    int picks = 0;
    Tx11EditButton *edit = NewCodeFilterEdit(&panel, "edNation", [&](Tx11EditButton *picked) {
        int itemId = 0;
        QString name;
        if (SelectFromProgramList(3, itemId, name))
            picked->setText(QString::number(itemId));
        ++picks;
    });
    panel.show();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    const struct
    {
        const char *name;
        QString typed;
        QString shown;
        QString pasted;
    } cases[] = {
        {"digits", QStringLiteral("12"), QStringLiteral("12"), QStringLiteral("12")},
        {"letters are refused", QStringLiteral("1a2"), QStringLiteral("12"), QString()},
        {"a quote is refused", QStringLiteral("1'"), QStringLiteral("1"), QString()},
        {"a sign is refused", QStringLiteral("-3"), QStringLiteral("3"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown);
        edit->clear();
        edit->insert(c.typed);
        EXPECT_EQ(edit->text(), c.pasted);
    }
    SetProgramListPicker([](int listId, int &itemId, QString &name) {
        itemId = listId + 2;
        name = QStringLiteral("Egypt");
        return true;
    });
    edit->ButtonClick();
    SetProgramListPicker(nullptr);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
}

TEST_F(Pickers, ScreenshotsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        const QString suffix = arabic ? QStringLiteral("-ar.png") : QStringLiteral("-en.png");
        PickScript<TSearchDialog> script([&](TSearchDialog *dialog) {
            WaitOpen(dialog);
            EXPECT_EQ(dialog->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_GT(dialog->Grid()->model()->rowCount(), 0);
            if (!shots.isEmpty()) {
                EXPECT_TRUE(dialog->grab().save(QDir(shots).filePath(dialog->objectName() + suffix)));
            }
            dialog->CancelButton()->click();
        });
        int itemId = 0;
        QString name;
        SelectFromProgramList(3, itemId, name);
        SelectFromQuery(QStringLiteral("Select Owner_Id, Name_a, Name_e From Owners"), QStringLiteral("Owner_Id"),
                        QStringLiteral("Name_a"), name, itemId);
        EXPECT_EQ(script.dialogs, 2);
    }
}

} // namespace
