#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "widgets/Common_Types_Widgets.h"

#include <QApplication>
#include <QCloseEvent>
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
    bool refusesToClose;

protected:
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
    Shell() : window(std::make_unique<QMainWindow>())
    {
        window->setObjectName(QStringLiteral("MainForm"));
        area = new QMdiArea;
        window->setCentralWidget(area);
    }
    QPointer<QMdiSubWindow> open(const QString &name, bool refuses = false)
    {
        QMdiSubWindow *child = area->addSubWindow(new ChildForm(name, refuses));
        child->show();
        return child;
    }
    std::unique_ptr<QMainWindow> window;
    QMdiArea *area;
};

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

    dialog.reset();
    EXPECT_FALSE(IsFormOpen(QStringLiteral("CashBook")));
}

TEST(CloseAllChildForms, ClosesEveryChildAndReportsARefusal)
{
    Shell shell;
    QPointer<QMdiSubWindow> first = shell.open(QStringLiteral("Units"));
    QPointer<QMdiSubWindow> unsaved = shell.open(QStringLiteral("Tenants"), true);
    QPointer<QMdiSubWindow> last = shell.open(QStringLiteral("Owners"));

    EXPECT_FALSE(CloseAllChildForms(shell.area));
    EXPECT_TRUE(!first || first->isHidden());
    EXPECT_TRUE(!last || last->isHidden()) << "a refusal must not stop the children after it";
    ASSERT_TRUE(unsaved);
    EXPECT_FALSE(unsaved->isHidden());
    EXPECT_TRUE(IsFormOpen(QStringLiteral("tenants")));

    static_cast<ChildForm *>(unsaved->widget())->refusesToClose = false;
    EXPECT_TRUE(CloseAllChildForms(shell.area));
}

TEST(CloseAllChildForms, WithoutChildrenOrAreaThereIsNothingToClose)
{
    Shell shell;
    EXPECT_TRUE(CloseAllChildForms(shell.area));
    EXPECT_TRUE(CloseAllChildForms(nullptr));
}

TEST(CloseAllChildForms, FindsTheMainWindowsArea)
{
    Shell shell;
    QPointer<QMdiSubWindow> child = shell.open(QStringLiteral("Units"));
    EXPECT_TRUE(CloseAllChildForms());
    EXPECT_TRUE(!child || child->isHidden());
}

} // namespace
