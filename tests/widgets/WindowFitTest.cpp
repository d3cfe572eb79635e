#include "widgets/Window_Fit.h"

#include "core/Pellix11_IniFile.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(FitWindowBounds, Table)
{
    struct Case
    {
        const char *name;
        QRect bounds;
        QSize whole;
        bool fixedSize;
        QRect expected;
    };
    const QRect area(0, 0, 1366, 728);
    const Case cases[] = {
        {"inside already: unchanged", QRect(100, 50, 640, 420), QSize(300, 200), false, QRect(100, 50, 640, 420)},
        {"taller than the area: as tall as the area, at its top", QRect(108, -10, 1150, 800), QSize(900, 600), false,
         QRect(108, 0, 1150, 728)},
        {"wider and taller: the whole area", QRect(-200, -100, 2000, 900), QSize(100, 100), false, area},
        {"past the right and bottom edges: moved back inside", QRect(1000, 600, 500, 300), QSize(100, 100), false,
         QRect(866, 428, 500, 300)},
        {"smaller than its controls need: grown to show them", QRect(300, 200, 450, 250), QSize(700, 460), false,
         QRect(300, 200, 700, 460)},
        {"controls need more than the area: the area", QRect(0, 0, 450, 250), QSize(1500, 900), false, area},
        {"fixed size: kept, only moved inside", QRect(1100, 500, 520, 360), QSize(600, 400), true,
         QRect(846, 368, 520, 360)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitWindowBounds(c.bounds, c.whole, c.fixedSize, area), c.expected);
    }
    // An area that does not start at 0,0 (a panel at the top or left of the screen).
    EXPECT_EQ(FitWindowBounds(QRect(0, 0, 400, 300), QSize(), false, QRect(60, 30, 1000, 700)),
              QRect(60, 30, 400, 300));
}

// A form stored larger than the MDI area it opens in (on a larger screen) opens inside it, as
// large as the area allows; one stored at a size the user made it that fits keeps that size.
TEST(WindowFit, FormsOpenInsideTheirMdiAreaAtTheSizeStored)
{
    vhtest::TraceLogScope settings;
    QWidget main;
    main.resize(700, 500);
    auto *area = new QMdiArea(&main);
    area->setGeometry(0, 0, 700, 500);
    main.show();

    const auto open = [area](const QString &name, const QSize &designed) {
        auto *form = new QWidget;
        form->setObjectName(name);
        auto *layout = new QVBoxLayout(form);
        auto *content = new QLabel(QStringLiteral("content"), form);
        content->setMinimumSize(300, 200);
        layout->addWidget(content);
        form->resize(designed);
        auto *fx = new Tx11Form(form);
        fx->SetOptions(FoSavePosition | FoSaveSize);
        QMdiSubWindow *sub = area->addSubWindow(form);
        fx->Loaded();
        sub->show();
        return sub;
    };
    // Stored on a larger screen.
    WriteIni(QStringLiteral("LargeForm.Fx"), QStringLiteral("Left"), 40);
    WriteIni(QStringLiteral("LargeForm.Fx"), QStringLiteral("Top"), 20);
    WriteIni(QStringLiteral("LargeForm.Fx"), QStringLiteral("Width"), 1180);
    WriteIni(QStringLiteral("LargeForm.Fx"), QStringLiteral("Height"), 760);
    QMdiSubWindow *large = open(QStringLiteral("LargeForm"), QSize(640, 420));
    EXPECT_TRUE(QRect(QPoint(0, 0), area->viewport()->size()).contains(large->geometry()))
        << large->geometry().x() << "," << large->geometry().y() << " " << large->width() << "x" << large->height();
    EXPECT_EQ(large->size(), area->viewport()->size());

    WriteIni(QStringLiteral("StoredForm.Fx"), QStringLiteral("Left"), 20);
    WriteIni(QStringLiteral("StoredForm.Fx"), QStringLiteral("Top"), 30);
    WriteIni(QStringLiteral("StoredForm.Fx"), QStringLiteral("Width"), 420);
    WriteIni(QStringLiteral("StoredForm.Fx"), QStringLiteral("Height"), 310);
    QMdiSubWindow *stored = open(QStringLiteral("StoredForm"), QSize(640, 420));
    EXPECT_EQ(stored->geometry(), QRect(20, 30, 420, 310));
}

// A form in an MDI area the user moved, sized and maximized keeps that place, size and state
// when its window is closed (and freed), and opens so again.
TEST(WindowFit, AnMdiFormKeepsThePlaceAndSizeTheUserGaveIt)
{
    vhtest::TraceLogScope settings;
    QWidget main;
    main.resize(900, 600);
    auto *area = new QMdiArea(&main);
    area->setGeometry(0, 0, 900, 600);
    main.show();
    const auto open = [area] {
        auto *form = new QWidget;
        form->setObjectName(QStringLiteral("KeptForm"));
        auto *layout = new QVBoxLayout(form);
        layout->addWidget(new QLabel(QStringLiteral("content"), form));
        form->resize(400, 300);
        auto *fx = new Tx11Form(form);
        fx->SetOptions(FoSavePosition | FoSaveSize);
        fx->Loaded();
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        return sub;
    };
    QPointer<QMdiSubWindow> first = open();
    first->move(70, 40);
    first->resize(520, 380);
    first->showMaximized();
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    EXPECT_EQ(ReadIni(QStringLiteral("KeptForm.Fx"), QStringLiteral("Width"), 0).toInt(), 520);
    EXPECT_EQ(ReadIni(QStringLiteral("KeptForm.Fx"), QStringLiteral("Left"), 0).toInt(), 70);

    EXPECT_EQ(ReadIni(QStringLiteral("KeptForm.Fx"), QStringLiteral("Maximized"), false).toBool(), true);

    QMdiSubWindow *again = open();
    EXPECT_TRUE(again->isMaximized());
    again->showNormal();
    EXPECT_EQ(again->geometry(), QRect(70, 40, 520, 380));
}

// A form opened while another window of the MDI area is maximized opens maximized too (the
// area's rule); restored, it takes the size it was built at, not the whole area.
TEST(WindowFit, AFormOpenedMaximizedRestoresToTheSizeItWasBuiltAt)
{
    vhtest::TraceLogScope settings;
    QWidget main;
    main.resize(900, 600);
    auto *area = new QMdiArea(&main);
    area->setGeometry(0, 0, 900, 600);
    main.show();
    const auto open = [area](const QString &name) {
        auto *form = new QWidget;
        form->setObjectName(name);
        auto *layout = new QVBoxLayout(form);
        layout->addWidget(new QLabel(QStringLiteral("content"), form));
        form->resize(400, 300);
        auto *fx = new Tx11Form(form);
        fx->SetOptions(FoSavePosition | FoSaveSize);
        fx->Loaded();
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->show();
        return sub;
    };
    open(QStringLiteral("FirstForm"))->showMaximized();
    QMdiSubWindow *second = open(QStringLiteral("SecondForm"));
    ASSERT_TRUE(second->isMaximized());
    second->showNormal();
    EXPECT_EQ(second->widget()->size(), QSize(400, 300));
}

// A dialog of its own placed before it shows, one nearly as tall as the screen's free area among
// them: it opens centred in the area at the size it was fitted to, and keeps that place once shown
// (a dialog left unplaced centres itself over its parent by a guessed frame).
TEST(WindowFit, ADialogPlacedBeforeItShowsOpensCentredInsideTheArea)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    const QRect area = WindowArea(&main);
    // The frame the offscreen platform gives its windows is the main window's too.
    const struct
    {
        const char *name;
        QSize designed;
    } cases[] = {
        {"small", QSize(300, 200)},
        {"taller and wider than the area", area.size() + QSize(200, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog(&main, Qt::Window);
        dialog.resize(c.designed);
        PlaceWindowInArea(&dialog);
        const QRect placed(dialog.pos(), dialog.size());
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        EXPECT_EQ(QRect(dialog.pos(), dialog.size()), placed);
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(area.contains(frame));
        if (c.designed.width() < area.width()) {
            EXPECT_EQ(dialog.size(), c.designed);
            EXPECT_LE((frame.center() - area.center()).manhattanLength(), 2);
        } else {
            EXPECT_EQ(frame, area);
        }
    }
}

} // namespace
