/*
 * Checks how user rights travel as two bar-separated texts, one for the user and one for the
 * screens, and how the decoded rights then answer permission questions. Encoding turns a user
 * record and a list of entries into the texts. Decoding has two forms: one returns plain values,
 * the other fills a given user record and replaces the global list in ScreenRights(). That second
 * form also consults the screen registry, for names and for the meaning of an empty screen text.
 * Registry, current user and rights are shared globals, so the fixture resets them around its
 * tests and registers screens before decoding.
 */
#include "client/Common_Types_Client.h"
#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The flags come in the order in which the text lists them after the key: open, add, edit, delete.
// So screen("Cash_Book", true, false, false, false) is written as
// Cash_Book|TRUE|FALSE|FALSE|FALSE. The name fields are left alone because the texts do not carry
// them.
TzSecUsersFormPreviliges screen(const char *key, bool open, bool add, bool edit, bool del)
{
    TzSecUsersFormPreviliges r;
    r.ScreenKey = QString::fromLatin1(key);
    r.CanOperate = open;
    r.CanAdd = add;
    r.CanEdit = edit;
    r.CanDel = del;
    return r;
}

// Each test starts with the standard registry and no rights, as a program does before login.
class RightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing first keeps the count at exactly five. Tests below rely on that number and on
        // the order of registration.
        ClearScreenList();
        RegisterScreen("Group_Details", "Group_Details", "بيانات مجموعة");
        RegisterScreen("User_Details", "User_Details", "بيانات مستخدم");
        RegisterScreen("Group_Sec", "Group_Sec", "المجموعات والمستخدمين");
        RegisterScreen("Setup_list_Form", "Setup_list_Form", "اعداد قوائم البرنامج ");
        // The one screen here whose second argument differs from its key, which lets the name
        // tests tell a display name from a key. The second argument is the left-to-right name, the
        // third the right-to-left one.
        RegisterScreen("Rent_Services", "Expenses", "المصروفات");
        UserInfo() = TzSecUserInfo();
        ScreenRights().clear();
    }
    // The globals outlive the fixture, so they are emptied again for tests that do not use it.
    void TearDown() override
    {
        ClearScreenList();
        UserInfo() = TzSecUserInfo();
        ScreenRights().clear();
    }
};

TEST(StandardScreens, RegisterInOrderOnce)
{
    ClearScreenList();
    RegisterStandardScreens();
    // The repeated call must add nothing; a key registered twice would make the list longer than
    // the set built from it below.
    RegisterStandardScreens();
    QStringList keys;
    for (const TScreen_List &s : ScreenList())
        keys << s.Key;
    // The screens that announce themselves first, then every other key the screens ask, once each.
    EXPECT_EQ(
        keys.mid(0, 6),
        (QStringList{"Group_Details", "User_Details", "Group_Sec", "Setup_list_Form", "Rent_Services", "User_Log"}));
    EXPECT_EQ(keys.size(), QSet<QString>(keys.cbegin(), keys.cend()).size());
    for (const char *key : {"Leases_List", "Lease_Details", "Cash_Book", "Cash_Expence_Draw", "Settings_Tax"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    // This test has no fixture to tidy up after it, so it empties the shared registry itself.
    ClearScreenList();
}

// The user text is id, name and parent id, then six flags. The two rights set here come out as the
// third and sixth flag, which pins their places in the text.
TEST_F(RightsTest, EncodeGivesTheTwoTexts)
{
    TzSecUserInfo info;
    info.User_id = 7;
    info.User_name = "sara";
    info.Parent_ID = 2;
    info.secUser.CanAddUser = true;
    info.secUser.CanViewUserLog = true;

    const TUserRightsTexts texts = EncodeUserRights(
        info, {screen("Setup_Owners", true, true, false, false), screen("Cash_Book", true, false, false, false)});
    EXPECT_EQ(texts.UserGrPerm, QStringLiteral("7|sara|2|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE"));
    EXPECT_EQ(texts.UserScrPerm, QStringLiteral("Setup_Owners|TRUE|TRUE|FALSE|FALSE|Cash_Book|TRUE|FALSE|FALSE|FALSE"));
    // No entries give an empty text, which the client's reading takes as a grant of the registered
    // screens, not as no rights.
    EXPECT_EQ(EncodeUserRights(info, {}).UserScrPerm, QString());
}

TEST_F(RightsTest, DecodeReadsWhatEncodeWrote)
{
    TzSecUserInfo info;
    info.User_id = 12;
    info.User_name = "مدير";
    info.Parent_ID = 3;
    // Alternating values, so that two neighbouring flags swapped on the way would show in the
    // comparison.
    info.secUser = {true, false, true, false, true, false};
    const QList<TzSecUsersFormPreviliges> rights{screen("Lease_Details", true, false, true, false),
                                                 screen("Group_Sec", false, true, false, true)};
    const TUserRightsTexts texts = EncodeUserRights(info, rights);

    TzSecUserInfo decoded;
    // The user goes into the argument, but the screen entries go to the global ScreenRights(),
    // which is why the checks below look there.
    DecodeUserRights(texts.UserGrPerm, texts.UserScrPerm, decoded);
    EXPECT_EQ(decoded.User_id, 12);
    EXPECT_EQ(decoded.User_name, QStringLiteral("مدير"));
    EXPECT_EQ(decoded.Parent_ID, 3);
    EXPECT_EQ(decoded.secUser, info.secUser);
    ASSERT_EQ(ScreenRights().size(), 2);
    // The second entry has the opposite flags of the first, so a reader that slipped by one field
    // between entries would fail here.
    EXPECT_EQ(ScreenRights()[1].ScreenKey, QStringLiteral("Group_Sec"));
    EXPECT_FALSE(ScreenRights()[1].CanOperate);
    EXPECT_TRUE(ScreenRights()[1].CanDel);
}

// Decoding a pair of texts and encoding the values gives the texts in their written form, and
// the written form decodes to the same values. The client's reading gives the same user and
// entries, except that an empty screen text (and only that) grants every registered screen.
TEST_F(RightsTest, DecodeAndEncodeAreInverses)
{
    // The fixture's five screens in registration order with full rights. It has to change together
    // with SetUp.
    const QString all = "Group_Details|TRUE|TRUE|TRUE|TRUE|User_Details|TRUE|TRUE|TRUE|TRUE|"
                        "Group_Sec|TRUE|TRUE|TRUE|TRUE|Setup_list_Form|TRUE|TRUE|TRUE|TRUE|"
                        "Rent_Services|TRUE|TRUE|TRUE|TRUE";
    const QString plainUser = "1|u|2|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE";
    const QString twoScreens = "Lease_Details|TRUE|FALSE|TRUE|FALSE|Group_Sec|FALSE|TRUE|FALSE|TRUE";
    struct Case
    {
        const char *name;
        QString user;
        QString screens;
        QString writtenUser;
        QString writtenScreens;
        QString clientScreens; // ScreenRights() after the client's reading, encoded
    };
    // A missing id becomes 0 and a missing flag FALSE: "B|TRUE" is completed to
    // B|TRUE|FALSE|FALSE|FALSE. A flag is true for the word true in any case, and "no" counts as
    // false. A lone bar is not an empty text, so the client grants nothing for it, while the empty
    // text grants five screens.
    const Case cases[] = {
        {"written form", "12|مدير النظام|3|TRUE|FALSE|TRUE|FALSE|TRUE|FALSE", twoScreens,
         "12|مدير النظام|3|TRUE|FALSE|TRUE|FALSE|TRUE|FALSE", twoScreens, twoScreens},
        {"empty screen text", plainUser, "", plainUser, "", all},
        {"lone bar", plainUser, "|", plainUser, "", ""},
        {"trailing bar", plainUser, twoScreens + "|", plainUser, twoScreens, twoScreens},
        {"missing fields", "7|سارة", "A|TRUE|TRUE|TRUE|TRUE|B|TRUE", "7|سارة|0|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE",
         "A|TRUE|TRUE|TRUE|TRUE|B|TRUE|FALSE|FALSE|FALSE", "A|TRUE|TRUE|TRUE|TRUE|B|TRUE|FALSE|FALSE|FALSE"},
        {"empty user text, flags in any case", "", "A|true|false|True|no", "0||0|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE",
         "A|TRUE|FALSE|TRUE|FALSE", "A|TRUE|FALSE|TRUE|FALSE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedUserRights decoded = DecodeUserRights(c.user, c.screens);
        const TUserRightsTexts written = EncodeUserRights(decoded.Info, decoded.Screens);
        EXPECT_EQ(written.UserGrPerm, c.writtenUser);
        EXPECT_EQ(written.UserScrPerm, c.writtenScreens);

        // Second round: the written form is decoded again and must give the values of the first
        // decoding, even where the input was incomplete.
        const TDecodedUserRights again = DecodeUserRights(written.UserGrPerm, written.UserScrPerm);
        EXPECT_EQ(again.Info.User_id, decoded.Info.User_id);
        EXPECT_EQ(again.Info.User_name, decoded.Info.User_name);
        EXPECT_EQ(again.Info.Parent_ID, decoded.Info.Parent_ID);
        EXPECT_EQ(again.Info.secUser, decoded.Info.secUser);
        EXPECT_EQ(again.Screens, decoded.Screens);

        // The globals are not reset between cases, so this also shows that each reading replaces
        // the entries of the case before it.
        DecodeUserRights(c.user, c.screens, UserInfo());
        const TUserRightsTexts client = EncodeUserRights(UserInfo(), ScreenRights());
        EXPECT_EQ(client.UserGrPerm, c.writtenUser);
        EXPECT_EQ(client.UserScrPerm, c.clientScreens);
    }
}

TEST_F(RightsTest, DecodingToValuesLeavesTheClientsGlobalsAlone)
{
    DecodeUserRights("1|u|2", "Group_Sec|FALSE|FALSE|FALSE|FALSE", UserInfo());
    // A copy, so that a later change to the global list would show in the comparison.
    const QList<TzSecUsersFormPreviliges> rights = ScreenRights();

    // The text differs from the current user in each field and has six TRUE flags, so anything
    // leaking into UserInfo() is caught below.
    const TDecodedUserRights decoded = DecodeUserRights("9|other|4|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE", "");
    EXPECT_TRUE(decoded.Screens.isEmpty()) << "the registered screens are the client's reading";
    EXPECT_EQ(decoded.Info.User_id, 9);
    EXPECT_EQ(UserInfo().User_id, 1);
    EXPECT_EQ(UserInfo().User_name, QStringLiteral("u"));
    EXPECT_EQ(UserInfo().secUser, TzSecUsersPreviliges{});
    EXPECT_EQ(ScreenRights(), rights);
    EXPECT_EQ(ScreenList().size(), 5);
}

// The values carry no screen names; the client names its entries from the registry in the
// reading order, and keeps the fields of its user record that the texts do not carry.
TEST_F(RightsTest, ClientReadingNamesScreensAndKeepsTheRest)
{
    const QString text = "Rent_Services|TRUE|TRUE|TRUE|TRUE|Cash_Book|TRUE|TRUE|TRUE|TRUE";
    // The form that returns values leaves the name empty even for a registered screen.
    EXPECT_EQ(DecodeUserRights("1|u|2", text).Screens.first().ScreenNameA, QString());

    const struct
    {
        bool rightToLeft;
        const char *name;
    } orders[] = {{true, "المصروفات"}, {false, "Expenses"}};
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        // Names are picked while decoding, so the reading order is set first and the text is
        // decoded anew for each order.
        vhtest::ReadingOrderScope scope(order.rightToLeft);
        TzSecUserInfo info;
        info.Emp_ID = Money(5);
        info.Emp_Name = "emp";
        info.secDoc.CanEdit = true;
        DecodeUserRights("1|u|2", text, info);
        ASSERT_EQ(ScreenRights().size(), 2);
        // Both name fields receive the same name, the one for the reading order in force.
        EXPECT_EQ(ScreenRights()[0].ScreenNameA, QString::fromUtf8(order.name));
        EXPECT_EQ(ScreenRights()[0].ScreenNameE, QString::fromUtf8(order.name));
        EXPECT_EQ(ScreenRights()[1].ScreenNameA, QString()) << "not registered";
        EXPECT_EQ(info.Emp_ID, Money(5));
        EXPECT_TRUE(info.secDoc.CanEdit);
        // Unlike Emp_ID and secDoc, the employee name does not survive the reading; it comes out
        // empty.
        EXPECT_EQ(info.Emp_Name, QString());
    }
}

TEST_F(RightsTest, DecodeOfMalformedTexts)
{
    struct Case
    {
        const char *name;
        QString user;
        QString screens;
        int userId;
        int parentId;
        int entries;
        bool lastDel; // CanDel of the last entry
    };
    // Ids that are not numbers read as 0. The first case has an empty screen text and so yields
    // the five registered screens. In the cut entry, B has only its first flag, so its delete
    // right is false.
    const Case cases[] = {
        {"non-numeric ids", "x|n|y|TRUE", "", 0, 0, 5, true},
        {"stray bar at the end", "1|n|2", "A|TRUE|TRUE|TRUE|TRUE|", 1, 2, 1, true},
        {"entry cut in the middle", "1", "A|TRUE|TRUE|TRUE|TRUE|B|TRUE", 1, 0, 2, false},
        {"empty user text", "", "A|true|true|true|true", 0, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TzSecUserInfo info;
        info.User_name = "old";
        DecodeUserRights(c.user, c.screens, info);
        EXPECT_EQ(info.User_id, c.userId);
        EXPECT_EQ(info.Parent_ID, c.parentId);
        // Has to stop the test on a wrong count, since last() needs a list that is not empty.
        ASSERT_EQ(ScreenRights().size(), c.entries);
        EXPECT_EQ(ScreenRights().last().CanDel, c.lastDel);
    }
}

TEST_F(RightsTest, EmptyScreenTextGrantsTheRegisteredScreens)
{
    TzSecUserInfo info;
    DecodeUserRights("1|u|2", "", info);
    ASSERT_EQ(ScreenRights().size(), 5);
    for (const TzSecUsersFormPreviliges &r : ScreenRights()) {
        SCOPED_TRACE(qPrintable(r.ScreenKey));
        EXPECT_TRUE(r.CanOperate && r.CanAdd && r.CanEdit && r.CanDel);
    }
    // Index 4 is Rent_Services, the fifth registered. No reading order is set here, and the
    // default one gives the Arabic name in the E field too.
    EXPECT_EQ(ScreenRights()[4].ScreenNameE, QStringLiteral("المصروفات"));
    // Lease_Details is not among the five granted screens; a key without an entry is allowed.
    EXPECT_TRUE(CheckScreenRight("Lease_Details", "Delete"));
}

TEST_F(RightsTest, CheckScreenRightMatrix)
{
    TzSecUserInfo info;
    // Group_Sec is listed twice with different rights, so that the cases can show which entry
    // counts.
    DecodeUserRights(
        "1|u|2", "Group_Sec|FALSE|TRUE|FALSE|TRUE|Cash_Book|TRUE|FALSE|TRUE|FALSE|Group_Sec|TRUE|TRUE|TRUE|TRUE", info);
    struct Case
    {
        const char *key;
        const char *operation;
        bool allowed;
    };
    const Case cases[] = {
        {"Group_Sec", "Open", false}, // the first entry for a key decides
        {"Group_Sec", "open", false}, // operation case ignored
        {"Group_Sec", "ADD", true},      {"Group_Sec", "Edit", false},      {"Group_Sec", "Delete", true},
        {"Group_Sec", "View", false}, // unknown operation on a listed key
        {"group_sec", "Open", true}, // key compared exactly: not listed
        {"Cash_Book", "Open", true},     {"Cash_Book", "Add", false},       {"Cash_Book", "Edit", true},
        {"Cash_Book", "Delete", false},  {"Lease_Details", "Delete", true}, // not listed
        {"Lease_Details", "View", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.operation);
        EXPECT_EQ(CheckScreenRight(c.key, c.operation), c.allowed);
    }
}

// SetUp leaves the rights list empty, so the key has no entry and falls under the same rule as an
// unlisted screen.
TEST_F(RightsTest, BeforeLoginEverythingIsAllowed)
{
    EXPECT_TRUE(CheckScreenRight("Group_Sec", "Delete"));
}

TEST_F(RightsTest, ScreenDisplayNameByLanguage)
{
    {
        // The inner block ends this scope before the English one begins, so the two do not
        // overlap.
        vhtest::ReadingOrderScope arabic(true);
        EXPECT_EQ(ScreenDisplayName("Rent_Services"), QStringLiteral("المصروفات"));
    }
    vhtest::ReadingOrderScope english(false);
    EXPECT_EQ(ScreenDisplayName("Rent_Services"), QStringLiteral("Expenses"));
    // Keys are compared exactly, and an unknown key gives an empty name rather than the key
    // itself.
    EXPECT_EQ(ScreenDisplayName("rent_services"), QString());
    EXPECT_EQ(ScreenDisplayName("Lease_Details"), QString());
}

} // namespace
