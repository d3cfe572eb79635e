// The program lists editor's rules without a window: its SQL, the numbering condition, the
// names an item is saved with and the rights behind changing and deleting items.

#include "client/admin/Setup_List_Rules.h"

#include <gtest/gtest.h>

namespace {

// The texts are compared character for character, so the double space after "where" and the two
// spellings List_ID and List_Id are part of what is pinned. Tidying either one in the rules breaks
// this test.
TEST(SetupListSql, ListsItemsAndNumbering)
{
    EXPECT_EQ(SetupListNamesSql(), QStringLiteral("Select * from List_Names where Is_system=0"));
    struct Case
    {
        const char *name;
        int list;
        QString items, next;
    };
    // Two digits show that the whole key reaches the text: 11 has to end both strings as 11, not
    // as 1.
    const Case cases[] = {
        {"a list of one digit", 3, QStringLiteral("Select * from Lists where  List_ID=3"), QStringLiteral("List_Id=3")},
        {"a list of two digits", 11, QStringLiteral("Select * from Lists where  List_ID=11"),
         QStringLiteral("List_Id=11")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetupListItemsSql(c.list), c.items);
        EXPECT_EQ(NextItemCondition(c.list), c.next);
    }
}

TEST(SetupListNames, OneNameFillsTheOtherAndNoneIsRefused)
{
    struct Case
    {
        const char *name;
        QString arabic, english;
        bool accepted;
        QString savedArabic, savedEnglish;
    };
    // Nothing is trimmed before a name counts as given: a single space in Arabic with no English
    // name is accepted and copied, so both end up as one space.
    const Case cases[] = {
        {"both names", QStringLiteral("مصر"), QStringLiteral("Egypt"), true, QStringLiteral("مصر"),
         QStringLiteral("Egypt")},
        {"only the English name", QString(), QStringLiteral("Egypt"), true, QStringLiteral("Egypt"),
         QStringLiteral("Egypt")},
        {"only the Arabic name", QStringLiteral("مصر"), QString(), true, QStringLiteral("مصر"), QStringLiteral("مصر")},
        {"neither name", QString(), QString(), false, QString(), QString()},
        {"blanks are a name", QStringLiteral(" "), QString(), true, QStringLiteral(" "), QStringLiteral(" ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // CompleteItemNames fills the missing name in its own arguments, so each case hands it
        // copies and checks them afterwards. When it refuses, both must still be empty.
        QString arabic = c.arabic;
        QString english = c.english;
        EXPECT_EQ(CompleteItemNames(arabic, english), c.accepted);
        EXPECT_EQ(arabic, c.savedArabic);
        EXPECT_EQ(english, c.savedEnglish);
    }
}

TEST(SetupListRights, ChangingNeedsAddAndEditDeletingNeedsDeleteOutsideTheMonths)
{
    struct ChangeCase
    {
        const char *name;
        bool canAdd, canEdit, allowed;
    };
    // All four combinations are listed, so neither right can stand in for the other.
    const ChangeCase changes[] = {
        {"add and edit", true, true, true},
        {"edit without add", false, true, false},
        {"add without edit", true, false, false},
        {"neither", false, false, false},
    };
    for (const ChangeCase &c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanChangeItem(c.canAdd, c.canEdit), c.allowed);
    }

    struct DeleteCase
    {
        const char *name;
        int list;
        bool canDelete;
        TItemDelete answer;
    };
    // List 1 answers FixedList with or without the right, so the list decides before the right
    // does. Were the right checked first, the case (1, false) would give NoRight.
    const DeleteCase deletes[] = {
        {"banks with the right", 10, true, TItemDelete::Allowed},
        {"banks without the right", 10, false, TItemDelete::NoRight},
        {"months with the right", 1, true, TItemDelete::FixedList},
        {"months without the right", 1, false, TItemDelete::FixedList},
        {"religion with the right", 2, true, TItemDelete::Allowed},
    };
    for (const DeleteCase &c : deletes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckItemDelete(c.list, c.canDelete), c.answer);
    }
}

} // namespace
