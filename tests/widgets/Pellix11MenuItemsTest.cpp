/*
 * Checks how a table of bilingual captions finds menu items by object name under a form and writes
 * their texts for a reading order, and that a message object keeps its own copy of a string table.
 * Each menu test builds a fresh MenuForm, whose constructor fills the table, and calls LinkItems
 * before it reads a link or calls UpdateCaptions. Entries keep the order of the Add calls, so the
 * tests reach them by index.
 */
#include "widgets/Pellix11_MenuItems.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A form with a menu bar: a File menu holding Save and a hidden, disabled Shut down, plus a
// button that shares a name with an entry.
struct MenuForm
{
    MenuForm()
    {
        auto *bar = new QMenuBar(&form);
        fileMenu = bar->addMenu(QStringLiteral("File"));
        fileMenu->setObjectName(QStringLiteral("mFile"));
        save = fileMenu->addAction(QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("mSave"));
        shutDown = fileMenu->addAction(QStringLiteral("Shut down"));
        shutDown->setObjectName(QStringLiteral("mShutDown"));
        shutDown->setVisible(false);
        shutDown->setEnabled(false);
        auto *button = new QPushButton(QStringLiteral("Print"), &form);
        button->setObjectName(QStringLiteral("mPrint"));

        items.Add(QStringLiteral("mFile"), QStringLiteral("ملف"), QStringLiteral("File"));
        items.Add(QStringLiteral("mSave"), QStringLiteral("حفظ"), QStringLiteral("Save"));
        items.Add(QStringLiteral("mShutDown"), QStringLiteral("إنهاء"), QStringLiteral("Shut down"));
        items.Add(QStringLiteral("mPrint"), QStringLiteral("طباعة"), QStringLiteral("Print"));
        // Nothing on the form carries this name, so the entry stays in the table and its link
        // stays null after LinkItems.
        items.Add(QStringLiteral("mMissing"), QStringLiteral("مفقود"), QStringLiteral("Missing"));
    }

    // The form owns the bar, the menu and the actions through Qt's parent chain, so the pointers
    // below must not be used once it is gone. Being declared before items, it is destroyed after
    // it.
    QWidget form;
    QMenu *fileMenu = nullptr;
    QAction *save = nullptr;
    QAction *shutDown = nullptr;
    TxBiMenuItems items;
};

TEST(BiMenuItems, LinksOnlyMenuItemsByName)
{
    MenuForm f;
    f.items.LinkItems(&f.form);
    ASSERT_EQ(f.items.Count(), 5);
    EXPECT_EQ(f.items.Item(0).MenuItem, f.fileMenu->menuAction()); // a menu stands for its menu action
    EXPECT_EQ(f.items.Item(1).MenuItem, f.save);
    EXPECT_EQ(f.items.Item(2).MenuItem, f.shutDown);
    EXPECT_EQ(f.items.Item(3).MenuItem, nullptr); // a button of that name is no menu item
    EXPECT_EQ(f.items.Item(4).MenuItem, nullptr);
    EXPECT_EQ(f.items.Item(4).Name, QStringLiteral("mMissing"));
}

TEST(BiMenuItems, CaptionsFollowTheLanguageAndMixedOrdersChangeNothing)
{
    struct Case
    {
        const char *name;
        TBiDiMode language;
        const char *file;
        const char *save;
        const char *shutDown;
    };
    const Case cases[] = {
        {"Arabic", bdRightToLeft, "ملف", "حفظ", "إنهاء"},
        {"English", bdLeftToRight, "File", "Save", "Shut down"},
        {"right-to-left without alignment", bdRightToLeftNoAlign, "x", "x", "x"},
        {"right-to-left reading only", bdRightToLeftReadingOnly, "x", "x", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuForm f;
        f.items.LinkItems(&f.form);
        // Each text starts as "x", which is no entry's caption. A case that expects "x" therefore
        // shows that nothing was written, not that the same text was written again.
        for (QAction *a : {f.fileMenu->menuAction(), f.save, f.shutDown})
            a->setText(QStringLiteral("x"));

        f.items.UpdateCaptions(c.language);

        EXPECT_EQ(f.fileMenu->title(), QString::fromUtf8(c.file));
        EXPECT_EQ(f.save->text(), QString::fromUtf8(c.save));
        // Hidden and disabled items change too.
        EXPECT_EQ(f.shutDown->text(), QString::fromUtf8(c.shutDown));
    }
}

TEST(BiMenuItems, EntriesAddedAfterLinkingAreLinkedAndDestroyedItemsSkipped)
{
    MenuForm f;
    f.items.LinkItems(&f.form);
    QAction *late = f.fileMenu->addAction(QStringLiteral("late"));
    // The name must be in place before the Add below: no second LinkItems call follows, and entry
    // 5 has to be linked by Add itself.
    late->setObjectName(QStringLiteral("mLate"));
    f.items.Add(QStringLiteral("mLate"), QStringLiteral("متأخر"), QStringLiteral("Late"));
    EXPECT_EQ(f.items.Item(5).MenuItem, late);

    // Entry 1 stays in the table without its action. UpdateCaptions must pass over it and still
    // reach entry 5 behind it.
    delete f.save;
    f.items.UpdateCaptions(bdRightToLeft);
    EXPECT_EQ(late->text(), QStringLiteral("متأخر"));
}

TEST(BiDiStrings, HoldsACopyOfTheTable)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("نعم"), QStringLiteral("Yes"), TxAddPolicy::Replace);
    Tx11BiDiStrings msg;
    msg.SetBiStrings(table);
    table.Clear();
    ASSERT_EQ(msg.BiStrings().Count(), 1);
    // With false the English column is read, so id 1 gives "Yes".
    vhtest::ReadingOrderScope english(false);
    EXPECT_EQ(msg.BiStrings().GetText(1), QStringLiteral("Yes"));
}

} // namespace
