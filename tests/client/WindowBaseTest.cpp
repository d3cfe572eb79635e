// The frame of the client's windows: a toolbar made from its table, the order in which a window's
// widgets and kept objects go, and what the list and detail windows say and when they stop
// listening, against a fake server.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/Window_Base.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Edits.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

const QString kOwners = QStringLiteral("Owners");

// A list of the owners, read again when an owners window saves.
class TOwnersList : public TListWindow
{
public:
    TOwnersList() : m_rows(KeepDataSet()), m_source(KeepSource(m_rows.get()))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        ListRows(*m_rows);
        RefreshAfterSaves(*m_rows, {kOwners});
        OpenClientDataSet(m_rows, kOwners, QStringLiteral("Select * From Owners"));
    }
    TClientDataSet &Rows() const { return *m_rows; }

private:
    std::unique_ptr<TClientDataSet> &m_rows;
    std::unique_ptr<TDataSource> &m_source;
};

// An editor of the owners that says when an owners window has saved.
class TOwnerEditor : public TDetailWindow
{
public:
    TOwnerEditor() { SaysSaved({kOwners}); }
};

class WindowBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &) {});
        rpctest::FillOwners(server.Link().Fake);
        ASSERT_TRUE(DM().ConnectToServer());
        server.Link().Recorder.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{true}; };
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // Another window's save of the first owner's name: applied, then announced.
    void SaveOwnerElsewhere(const QString &name)
    {
        std::unique_ptr<TClientDataSet> other;
        OpenClientDataSet(other, kOwners, QStringLiteral("Select * From Owners"));
        ASSERT_TRUE(other && other->Active());
        other->Edit();
        other->FieldByName(QStringLiteral("Name"))->SetAsString(name);
        other->Post();
        ASSERT_TRUE(ApplyProviderUpdates(*other, kOwners, true));
    }

    static QString FirstName(TClientDataSet &rows)
    {
        rows.First();
        return rows.FieldByName(QStringLiteral("Name"))->AsString();
    }

    // The queued reactions, but not the deletions the closes asked for (as in a dialog's own loop).
    static void DeliverReactions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    vhtest::TraceLogScope folder;
    FakeServerScope server;
};

// Open lists read their rows again when another window saves; a closed one that waits for its
// deletion reads nothing and says nothing more.
TEST_F(WindowBase, AClosedListNoLongerReactsToOtherWindowsSaves)
{
    auto *open = new TOwnersList;
    auto *closed = new TOwnersList;
    QSignalSpy openRefreshed(open, &TListWindow::Refreshed);
    QSignalSpy closedRefreshed(closed, &TListWindow::Refreshed);
    open->show();
    closed->show();
    const QString before = FirstName(closed->Rows());
    QPointer<TOwnersList> waiting(closed);

    ASSERT_TRUE(closed->close());
    SaveOwnerElsewhere(QStringLiteral("Saved elsewhere"));
    DeliverReactions();

    ASSERT_FALSE(waiting.isNull()) << "the closed window is still waiting for its deletion";
    EXPECT_EQ(closedRefreshed.count(), 0);
    EXPECT_EQ(FirstName(closed->Rows()), before);
    EXPECT_EQ(openRefreshed.count(), 1);
    EXPECT_EQ(FirstName(open->Rows()), QStringLiteral("Saved elsewhere"));
    delete closed;
    delete open;
}

// A list says Refreshed when its rows are opened and each time they are read again; an editor
// says EditorShown once it is shown and Saved for its providers' saves only.
TEST_F(WindowBase, TheWindowsSayWhenTheirRowsAreReadShownAndSaved)
{
    auto list = std::make_unique<TOwnersList>();
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy refreshed(list.get(), &TListWindow::Refreshed);
    list->Rows().Refresh();
    EXPECT_EQ(refreshed.count(), 1);

    TOwnerEditor editor;
    QSignalSpy shown(&editor, &TDetailWindow::EditorShown);
    QSignalSpy saved(&editor, &TDetailWindow::Saved);
    editor.show();
    EXPECT_FALSE(editor.property("editorShown").toBool());
    EXPECT_TRUE(shown.wait(5000)) << "a hang guard: the editor never said it was shown";
    EXPECT_TRUE(editor.property("editorShown").toBool()) << "what comes to wait later reads it";
    editor.hide();
    editor.show();
    DeliverReactions();
    EXPECT_EQ(shown.count(), 1);

    AnnounceLeaseFigures();
    DeliverReactions();
    EXPECT_EQ(saved.count(), 0);
    SaveOwnerElsewhere(QStringLiteral("Saved"));
    DeliverReactions();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(refreshed.count(), 2);
}

// What a window keeps goes after its widgets, the last kept first.
TEST_F(WindowBase, TheWidgetsGoBeforeWhatTheWindowKeeps)
{
    struct TEnd
    {
        TEnd(QWidget *window, QStringList *ends, const QString &name) : window(window), ends(ends), name(name) {}
        ~TEnd()
        {
            ends->append(name + QStringLiteral(" with %1 widgets").arg(window->findChildren<QWidget *>().size()));
        }
        TEnd(const TEnd &) = delete;
        TEnd &operator=(const TEnd &) = delete;
        QWidget *window;
        QStringList *ends;
        QString name;
    };
    struct TKeeping : QWidget, TWindowKeep
    {
        explicit TKeeping(QStringList *ends) : TWindowKeep(this)
        {
            Keep(std::make_unique<TEnd>(this, ends, QStringLiteral("first")));
            new QLineEdit(this);
            Keep(std::make_unique<TEnd>(this, ends, QStringLiteral("second")));
        }
    };
    QStringList ends;
    delete new TKeeping(&ends);
    EXPECT_EQ(ends, (QStringList{QStringLiteral("second with 0 widgets"), QStringLiteral("first with 0 widgets")}));
}

// The toolbar has the table's buttons in its order, with their captions in the window's
// language, their hot keys and their commands; a data button follows its source; a break starts
// a line, and a number of columns lays the buttons in a grid.
TEST_F(WindowBase, TheToolBarIsItsTable)
{
    std::unique_ptr<TClientDataSet> rows;
    OpenClientDataSet(rows, kOwners, QStringLiteral("Select * From Owners"));
    ASSERT_TRUE(rows && rows->Active());
    TDataSource source(rows.get());
    QWidget window;
    auto *edit = new QLineEdit(&window);
    QStringList ran;
    TsSpeedButtonMod *kept = nullptr;
    TsGradientPanelMod *toolBar = NewToolBar(
        &window,
        {
            {"btnFirst",
             QStringLiteral("أول"),
             QStringLiteral("First"),
             [&ran] { ran << QStringLiteral("first"); },
             QKeySequence(Qt::Key_F4),
             {},
             {},
             &kept},
            {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), {}, {}, atSave},
            ToolBarLineBreak(),
            {"btnLast", QStringLiteral("آخر"), QStringLiteral("Last"), [&ran] { ran << QStringLiteral("last"); }},
        },
        {.name = QStringLiteral("Bar"), .source = &source, .namePrefix = QStringLiteral("x")});
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(toolBar);
    layout->addWidget(edit);
    window.show();

    EXPECT_EQ(toolBar->objectName(), QStringLiteral("Bar"));
    QStringList names;
    for (auto *button : toolBar->findChildren<TsSpeedButtonMod *>())
        names << button->objectName();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("xbtnFirst"), QStringLiteral("xbtnSave"), QStringLiteral("xbtnLast")}));
    auto *first = toolBar->findChild<TsSpeedButtonMod *>(QStringLiteral("xbtnFirst"));
    auto *save = toolBar->findChild<TsSpeedButtonMod *>(QStringLiteral("xbtnSave"));
    auto *last = toolBar->findChild<TsSpeedButtonMod *>(QStringLiteral("xbtnLast"));
    ASSERT_TRUE(first && save && last);
    EXPECT_EQ(kept, first);
    EXPECT_EQ(first->text(), IsRightToLeft() ? QStringLiteral("أول") : QStringLiteral("First"));
    // Two lines: the break put the last button below the first two.
    EXPECT_GT(last->mapTo(&window, QPoint()).y(), first->mapTo(&window, QPoint()).y());

    QTest::mouseClick(last, Qt::LeftButton);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("last"), QStringLiteral("first")}));
    EXPECT_FALSE(save->isEnabled()) << "nothing to save while the rows are browsed";
    rows->Edit();
    EXPECT_TRUE(save->isEnabled());
    rows->Cancel();

    TsGradientPanelMod *grid = NewToolBar(&window,
                                          {
                                              {"a", QStringLiteral("أ"), QStringLiteral("A"), [] {}},
                                              {"b", QStringLiteral("ب"), QStringLiteral("B"), [] {}},
                                              {"c", QStringLiteral("ج"), QStringLiteral("C"), [] {}},
                                          },
                                          {.columns = 2});
    auto *cells = qobject_cast<QGridLayout *>(grid->layout());
    ASSERT_NE(cells, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    cells->getItemPosition(cells->indexOf(grid->findChild<QWidget *>(QStringLiteral("c"))), &row, &column, &rowSpan,
                           &columnSpan);
    EXPECT_EQ(std::pair(row, column), std::pair(1, 0));
}

} // namespace
