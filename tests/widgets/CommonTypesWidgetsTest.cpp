/*
 * Checks the helpers that find, close and activate child forms in an MDI area, using a small main
 * window in place of the real one. Forms are told apart by object name, which the tests set and
 * read back. Closing and activation may finish only when events are processed, so pointers to
 * child windows are guarded ones and several checks wait instead of looking once. The tests that
 * depend on which window is active show the main window first; the others work on a hidden one.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "widgets/Common_Types_Widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

namespace {

// A child form that refuses to close while it holds unsaved changes.
class ChildForm : public QWidget
{
public:
    explicit ChildForm(const QString &name, bool refuses = false) : refusesToClose(refuses) { setObjectName(name); }
    // Public so that a test can lift the refusal later and close the same form again.
    bool refusesToClose;

protected:
    // The MDI frame asks its inner widget to close and stays open if that is refused, so ignoring
    // the event here keeps the whole child window.
    void closeEvent(QCloseEvent *event) override
    {
        if (refusesToClose)
            event->ignore();
        else
            event->accept();
    }
};

// A main window with an MDI area, as the client's shell has.
struct Shell
{
    // The main window becomes the owner of the area, so the plain pointer to it is good for as
    // long as the window lives.
    Shell() : window(std::make_unique<QMainWindow>())
    {
        window->setObjectName(QStringLiteral("MainForm"));
        area = new QMdiArea;
        window->setCentralWidget(area);
    }
    // The frame that addSubWindow makes is deleted once closed, so the caller gets a guarded
    // pointer that turns null then.
    QPointer<QMdiSubWindow> open(const QString &name, bool refuses = false)
    {
        QMdiSubWindow *child = area->addSubWindow(new ChildForm(name, refuses));
        child->show();
        return child;
    }
    std::unique_ptr<QMainWindow> window;
    QMdiArea *area;
};

// The whole name must match, in any letter case: "Lease" does not find "LeaseDetails", and an
// empty name finds nothing. The main window itself counts as an open form too.
TEST(IsFormOpen, FindsTopLevelAndChildFormsByNameInAnyLetterCase)
{
    Shell shell;
    shell.open(QStringLiteral("LeaseDetails"));
    auto dialog = std::make_unique<QWidget>();
    dialog->setObjectName(QStringLiteral("CashBook"));

    const struct
    {
        const char *asked;
        bool open;
    } cases[] = {
        {"LeaseDetails", true},
        {"leasedetails", true},
        {"LEASEDETAILS", true},
        {"cashbook", true},
        {"mainform", true},
        {"Lease", false},
        {"", false},
        {"TenantDetails", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(IsFormOpen(QString::fromUtf8(c.asked)), c.open);
    }

    // A form that has been destroyed no longer counts as open.
    dialog.reset();
    EXPECT_FALSE(IsFormOpen(QStringLiteral("CashBook")));
}

// The refusing form stands between two willing ones, which shows that the loop goes on after a
// refusal and still returns false at the end.
TEST(CloseAllChildForms, ClosesEveryChildAndReportsARefusal)
{
    Shell shell;
    QPointer<QMdiSubWindow> first = shell.open(QStringLiteral("Units"));
    QPointer<QMdiSubWindow> unsaved = shell.open(QStringLiteral("Tenants"), true);
    QPointer<QMdiSubWindow> last = shell.open(QStringLiteral("Owners"));

    EXPECT_FALSE(CloseAllChildForms(shell.area));
    // A closed child is either deleted already or hidden and waiting for it, so both count as
    // closed.
    EXPECT_TRUE(!first || first->isHidden());
    EXPECT_TRUE(!last || last->isHidden()) << "a refusal must not stop the children after it";
    ASSERT_TRUE(unsaved);
    EXPECT_FALSE(unsaved->isHidden());
    EXPECT_TRUE(IsFormOpen(QStringLiteral("tenants")));

    // With the refusal lifted, the same call closes the one child left and reports success.
    static_cast<ChildForm *>(unsaved->widget())->refusesToClose = false;
    EXPECT_TRUE(CloseAllChildForms(shell.area));
}

// Nothing to close counts as success, for an empty area as for a null one.
TEST(CloseAllChildForms, WithoutChildrenOrAreaThereIsNothingToClose)
{
    Shell shell;
    EXPECT_TRUE(CloseAllChildForms(shell.area));
    EXPECT_TRUE(CloseAllChildForms(nullptr));
}

// Called without an area, the function has to find it through the application's windows, here in a
// main window that is not shown.
TEST(CloseAllChildForms, FindsTheMainWindowsArea)
{
    Shell shell;
    QPointer<QMdiSubWindow> child = shell.open(QStringLiteral("Units"));
    EXPECT_TRUE(CloseAllChildForms());
    EXPECT_TRUE(!child || child->isHidden());
}

} // namespace

namespace {

// A child form with an edit that holds the keyboard, as every screen has.
QPointer<QMdiSubWindow> OpenWithEdit(QMdiArea *area, const QString &name)
{
    auto *form = new QWidget;
    form->setObjectName(name);
    auto *edit = new QLineEdit(form);
    edit->setFocusPolicy(Qt::StrongFocus);
    QMdiSubWindow *child = area->addSubWindow(form);
    // Closing then really destroys the window, as opposed to leaving a hidden one in the area.
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
    area->setActiveSubWindow(child);
    edit->setFocus();
    // Lets activation and focus settle, so that the next window is opened over one that is really
    // in front.
    QCoreApplication::processEvents();
    return child;
}

// Empty when no child window is active or the active one has no form in it, so a comparison with a
// name simply fails.
QString ActiveName(const QMdiArea *area)
{
    const QMdiSubWindow *active = area->activeSubWindow();
    return active && active->widget() ? active->widget()->objectName() : QString();
}

} // namespace

// A list, the editor it opened, and an editor or a settings window opened over that: closing the
// window in front gives the window that was in front before it back, not the one made first.
TEST(ReturnToPreviousWindowOnClose, TheWindowActiveBeforeComesBack)
{
    Shell shell;
    ReturnToPreviousWindowOnClose(shell.area);
    ReturnToPreviousWindowOnClose(shell.area); // once per area
    shell.window->resize(900, 700);
    shell.window->show();
    QPointer<QMdiSubWindow> list = OpenWithEdit(shell.area, QStringLiteral("Leases_List"));
    QPointer<QMdiSubWindow> editor = OpenWithEdit(shell.area, QStringLiteral("Lease_Details"));
    QPointer<QMdiSubWindow> damage = OpenWithEdit(shell.area, QStringLiteral("Damages_Details"));
    ASSERT_EQ(ActiveName(shell.area), QStringLiteral("Damages_Details"));

    // The windows were in front in the order list, editor, damages. Closing the last must give the
    // editor; the list, made first, would be wrong.
    damage->close();
    // The earlier window may come back only after the close has been worked through, so this
    // polls.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return ActiveName(shell.area) == QStringLiteral("Lease_Details"); }))
        << ActiveName(shell.area).toStdString();

    // The list taken to the front and a settings window opened from there: the list comes back.
    shell.area->setActiveSubWindow(list);
    QPointer<QMdiSubWindow> settings = OpenWithEdit(shell.area, QStringLiteral("Settings"));
    settings->close();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return ActiveName(shell.area) == QStringLiteral("Leases_List"); }))
        << ActiveName(shell.area).toStdString();

    // A window closed behind the active one changes nothing.
    shell.area->setActiveSubWindow(editor);
    QPointer<QMdiSubWindow> other = OpenWithEdit(shell.area, QStringLiteral("Other"));
    // Puts the editor in front again, so that the window closed next is not the active one.
    shell.area->setActiveSubWindow(editor);
    other->close();
    // Gives a late change of window the chance to happen before the check that there is none.
    QCoreApplication::processEvents();
    EXPECT_EQ(ActiveName(shell.area), QStringLiteral("Lease_Details"));
}

// The editor maximized and restored (its frame hidden and shown again on the way) is still the
// window that comes back when a window opened over it closes.
TEST(ReturnToPreviousWindowOnClose, AWindowMaximizedAndRestoredComesBack)
{
    Shell shell;
    ReturnToPreviousWindowOnClose(shell.area);
    shell.window->resize(900, 700);
    shell.window->show();
    QPointer<QMdiSubWindow> list = OpenWithEdit(shell.area, QStringLiteral("Leases_List"));
    QPointer<QMdiSubWindow> editor = OpenWithEdit(shell.area, QStringLiteral("Lease_Details"));
    editor->showMaximized();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return editor->isMaximized(); }));
    editor->showNormal();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return !editor->isMaximized(); }));
    // Makes sure that maximizing and restoring left the editor in front, as otherwise the settings
    // window would open over another one.
    ASSERT_EQ(ActiveName(shell.area), QStringLiteral("Lease_Details"));

    QPointer<QMdiSubWindow> settings = OpenWithEdit(shell.area, QStringLiteral("Settings"));
    settings->close();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return ActiveName(shell.area) == QStringLiteral("Lease_Details"); }))
        << ActiveName(shell.area).toStdString();
}

// The window is chosen by a test on its form, not by its frame. The result says whether one
// matched, and no match or a null area gives false.
TEST(BringSubWindowToFront, ActivatesTheMatchingOpenWindowAndShowsAMinimizedOne)
{
    Shell shell;
    shell.window->resize(900, 700);
    shell.window->show();
    QPointer<QMdiSubWindow> editor = OpenWithEdit(shell.area, QStringLiteral("Lease_Details"));
    QPointer<QMdiSubWindow> list = OpenWithEdit(shell.area, QStringLiteral("Leases_List"));
    // The editor is minimized with the list opened after it, so the call has to restore the editor
    // as well as activate it.
    editor->showMinimized();
    // The inner function keeps its own copy of the name, since the string passed in may be gone
    // when it is called.
    const auto named = [](const QString &name) { return [name](QWidget *form) { return form->objectName() == name; }; };

    EXPECT_TRUE(BringSubWindowToFront(shell.area, named(QStringLiteral("Lease_Details"))));
    EXPECT_EQ(shell.area->activeSubWindow(), editor.data());
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_FALSE(BringSubWindowToFront(shell.area, named(QStringLiteral("Tenants"))));
    EXPECT_FALSE(BringSubWindowToFront(nullptr, named(QStringLiteral("Lease_Details"))));
    list->close();
    // Lets the closed list be cleared away, after which its name must find nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(BringSubWindowToFront(shell.area, named(QStringLiteral("Leases_List"))));
}
