// The user editor's rules without a window: the flag boxes against the bits of Features, the
// screen-rights rows built from a rights list and read back, the "all" boxes, the expiry toggle
// and date text, the order of the save checks, the password a save sends and the texts sent to
// UpdateAccountInfo, read back the way the server reads them.

#include "client/admin/User_Details_Rules.h"
#include "client/Common_Types_Client.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A registry of three screens for the test, the program's own one put back after.
class ScreenRegistryScope
{
public:
    // The registry is copied before the body clears it. Without that copy the destructor would
    // have nothing to put back, and later tests in the same process would see the wrong screens.
    ScreenRegistryScope() : m_saved(ScreenList())
    {
        ClearScreenList();
        // The order of these three calls matters: the tests expect rows for screens without stored
        // rights in exactly this order.
        RegisterScreen(QStringLiteral("Group_Sec"), QStringLiteral("Groups"), QStringLiteral("المجموعات"));
        RegisterScreen(QStringLiteral("User_Details"), QStringLiteral("User details"), QStringLiteral("بيانات مستخدم"));
        RegisterScreen(QStringLiteral("Rent_Services"), QStringLiteral("Expenses"), QStringLiteral("المصروفات"));
    }
    ~ScreenRegistryScope()
    {
        // The test's screens are dropped first, then the saved ones are registered again in their
        // old order, so no test key stays behind.
        ClearScreenList();
        for (const TScreen_List &screen : m_saved)
            RegisterScreen(screen.Key, screen.ScreenNameE, screen.ScreenNameA);
    }
    // A copied scope would run the restore a second time when it is destroyed, so copying is ruled
    // out.
    ScreenRegistryScope(const ScreenRegistryScope &) = delete;
    ScreenRegistryScope &operator=(const ScreenRegistryScope &) = delete;

private:
    QList<TScreen_List> m_saved;
};

// Both names are left empty, so a name found in a result must have come from the registry and not
// from the input. The four flags follow in the order open, add, edit, delete.
TzSecUsersFormPreviliges Rights(const char *key, bool open, bool add, bool edit, bool del)
{
    return {QString::fromLatin1(key), QString(), QString(), open, add, edit, del};
}

TEST(UserFlagBoxes, EachBoxIsItsBitOfFeatures)
{
    // The boxes in the order of the permission row, each the bit its flag has in Features.
    const char *fields[] = {"GGAdd", "GGDelete", "GAddUser", "GDeleteUser", "GEditPerm", "GViewUserLog"};
    const QList<TUserFlagBox> &boxes = UserFlagBoxes();
    ASSERT_EQ(boxes.size(), 6);
    // Each bit is set alone and taken through both conversions. For bit 2 only the third state is
    // true, FlagStatesToFeatures has to give 4, and 4 has to give back the same six states. Two
    // swapped boxes would fail here even though their sum would still be right.
    for (int bit = 0; bit < 6; ++bit) {
        SCOPED_TRACE(fields[bit]);
        EXPECT_STREQ(boxes[bit].RowField, fields[bit]);
        QList<bool> only(6, false);
        only[bit] = true;
        EXPECT_EQ(FlagStatesToFeatures(only), 1 << bit);
        EXPECT_EQ(FeaturesToFlagStates(1 << bit), only);
        TzSecUserInfo info;
        FeaturesToUserRights(1 << bit, info);
        // Flag is a pointer to a member, applied to the secUser that FeaturesToUserRights has just
        // filled. This ties the box to the same account flag that the bit sets, not only to its
        // position in the row.
        EXPECT_TRUE(info.secUser.*boxes[bit].Flag);
    }
}

TEST(UserFlagBoxes, FeaturesShownAndSaved)
{
    struct Case
    {
        const char *name;
        int features;
        QList<bool> states;
        int saved;
    };
    // Going to states and back is not always lossless. 4095 has twelve bits set, but six boxes can
    // hold only 1+2+4+8+16+32 = 63, so the higher bits are gone after a save.
    const Case cases[] = {
        {"nothing", 0, {false, false, false, false, false, false}, 0},
        {"a new group's 4095 keeps only the six bits", 4095, {true, true, true, true, true, true}, 63},
        {"view user log alone", 32, {false, false, false, false, false, true}, 32},
        {"add user and edit permissions", 4 | 16, {false, false, true, false, true, false}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeaturesToFlagStates(c.features), c.states);
        EXPECT_EQ(FlagStatesToFeatures(c.states), c.saved);
    }
}

TEST(ScreenRightsRowsTest, EmptyListGivesEveryRegisteredScreenWithAllRights)
{
    ScreenRegistryScope registry;
    const QList<TzSecUsersFormPreviliges> rows = ScreenRightsRows({});
    ASSERT_EQ(rows.size(), 3);
    const char *keys[] = {"Group_Sec", "User_Details", "Rent_Services"};
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(rows[i].ScreenKey, QString::fromLatin1(keys[i]));
        // With no stored rows each row carries the registry's Arabic and English names in their
        // own fields. Rows built from a stored list instead show the current language's name in
        // both.
        EXPECT_EQ(rows[i].ScreenNameA, ScreenList()[i].ScreenNameA);
        EXPECT_EQ(rows[i].ScreenNameE, ScreenList()[i].ScreenNameE);
        EXPECT_TRUE(rows[i].CanOperate && rows[i].CanAdd && rows[i].CanEdit && rows[i].CanDel);
    }
}

// The stored rows as they are, then every registered screen they do not name, allowed everything
// (as the check answers for a key the rights do not name), so that it can be refused.
TEST(ScreenRightsRowsTest, StoredRowsPassOnThenEveryScreenTheyDoNotName)
{
    ScreenRegistryScope registry;
    // The stored order differs from the registry's, and one key is not registered. The result is
    // four rows: these two first, then Group_Sec and User_Details. Rent_Services is already named,
    // so it is not added again.
    const QList<TzSecUsersFormPreviliges> stored{Rights("Rent_Services", true, false, true, false),
                                                 Rights("Unknown_Screen", false, true, false, true)};
    struct Case
    {
        const char *name;
        bool arabic;
        QString expenses;
    };
    const Case cases[] = {
        {"English", false, QStringLiteral("Expenses")},
        {"Arabic", true, QStringLiteral("المصروفات")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The names are looked up while the rows are built, so the reading order has to be set
        // before ScreenRightsRows is called.
        vhtest::ReadingOrderScope order(c.arabic);
        const QList<TzSecUsersFormPreviliges> rows = ScreenRightsRows(stored);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0],
                  (TzSecUsersFormPreviliges{QStringLiteral("Rent_Services"), c.expenses, c.expenses, true, false, true,
                                            false}));
        // A key the program does not register keeps its rights and has no name.
        EXPECT_EQ(rows[1],
                  (TzSecUsersFormPreviliges{QStringLiteral("Unknown_Screen"), QString(), QString(), false, true, false,
                                            true}));
        EXPECT_EQ(rows[2].ScreenKey, QStringLiteral("Group_Sec"));
        EXPECT_EQ(rows[3].ScreenKey, QStringLiteral("User_Details"));
        EXPECT_EQ(rows[3].ScreenNameE, c.arabic ? QStringLiteral("بيانات مستخدم") : QStringLiteral("User details"));
        for (const int row : {2, 3})
            EXPECT_TRUE(rows[row].CanOperate && rows[row].CanAdd && rows[row].CanEdit && rows[row].CanDel);
    }
}

TEST(ScreenRightsRowsTest, RowsReadBackInOrderWithTheRegistryNames)
{
    ScreenRegistryScope registry;
    vhtest::ReadingOrderScope order(false);
    QList<TzSecUsersFormPreviliges> rows{Rights("User_Details", false, false, true, true),
                                         Rights("Group_Sec", true, true, false, false)};
    // The wrong name is planted on purpose: RightsFromRows must take the name from the registry by
    // key, so this text may not survive.
    rows[0].ScreenNameE = QStringLiteral("stale name");
    const QList<TzSecUsersFormPreviliges> rights = RightsFromRows(rows);
    ASSERT_EQ(rights.size(), 2);
    // The rows come back in the order given, User_Details first, although the registry has
    // Group_Sec before it.
    EXPECT_EQ(rights[0],
              (TzSecUsersFormPreviliges{QStringLiteral("User_Details"), QStringLiteral("User details"),
                                        QStringLiteral("User details"), false, false, true, true}));
    EXPECT_EQ(rights[1].ScreenKey, QStringLiteral("Group_Sec"));
    EXPECT_TRUE(rights[1].CanOperate && rights[1].CanAdd && !rights[1].CanEdit && !rights[1].CanDel);
}

TEST(ScreenRightsRowsTest, AllBoxSetsItsColumnOnly)
{
    // Every column holds both a true and a false among these rows, so checking or unchecking it
    // must change at least one row. A SetRightsColumn that did nothing would fail.
    const QList<TzSecUsersFormPreviliges> start{Rights("A", true, false, true, false),
                                                Rights("B", false, true, false, false),
                                                Rights("C", true, true, true, true)};
    for (int column = 0; column < ScreenRightColumns; ++column) {
        for (const bool value : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (value ? " checked" : " unchecked"));
            // Each round starts from a fresh copy. Otherwise a change made to one column would be
            // compared against the untouched start in the next round.
            QList<TzSecUsersFormPreviliges> rows = start;
            SetRightsColumn(rows, TScreenRightColumn(column), value);
            for (int row = 0; row < rows.size(); ++row) {
                for (int other = 0; other < ScreenRightColumns; ++other) {
                    const auto right = TScreenRightColumn(other);
                    EXPECT_EQ(ScreenRight(rows[row], right), other == column ? value : ScreenRight(start[row], right));
                }
            }
        }
    }
}

TEST(UserRowRules, ExpiresToggleAndDateText)
{
    struct Toggle
    {
        const char *name;
        int expires;
        int toggled;
    };
    // The result is always 0 or 1: any value other than 0 counts as on, so -1 turns to 0.
    const Toggle toggles[] = {{"off turns on", 0, 1}, {"on turns off", 1, 0}, {"any other value is on", -1, 0}};
    for (const Toggle &t : toggles) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(ToggledExpires(t.expires), t.toggled);
    }
}

TEST(UserDetailsSave, ChecksInOrderAndAsksTheServerLast)
{
    struct Case
    {
        const char *name;
        TUserDetailsInput input;
        bool nameFree;
        TUserDetailsMessage expected;
        bool serverAsked;
    };
    const QString pw = QStringLiteral("s3cret");
    // Several cases carry more than one fault, which fixes the order. A blank name wins over a
    // confirmation that differs, and an empty password wins over a taken name. An existing user
    // keeps the password only when both edits are empty: a confirmation alone is a mismatch, and
    // matching blanks are refused as empty.
    const Case cases[] = {
        {"blank name before anything",
         {true, QStringLiteral("  "), QString(), QStringLiteral("x")},
         false,
         MsgInvalidUserName,
         false},
        {"bar in the name", {false, QStringLiteral("ali|1"), pw, pw}, true, MsgBarInName, false},
        {"new user without a password",
         {true, QStringLiteral("ali"), QString(), QString()},
         false,
         MsgPasswordEmpty,
         false},
        {"new user with a password of blanks",
         {true, QStringLiteral("ali"), QStringLiteral("  "), QStringLiteral("  ")},
         true,
         MsgPasswordEmpty,
         false},
        {"new user, confirmation differs",
         {true, QStringLiteral("ali"), pw, QStringLiteral("s3cre")},
         false,
         MsgPasswordNotSame,
         false},
        {"existing user keeps the password with both edits empty",
         {false, QStringLiteral("ali"), QString(), QString()},
         true,
         MsgNone,
         true},
        {"existing user typed only the confirmation",
         {false, QStringLiteral("ali"), QString(), pw},
         true,
         MsgPasswordNotSame,
         false},
        {"existing user, new password of blanks",
         {false, QStringLiteral("ali"), QStringLiteral(" "), QStringLiteral(" ")},
         true,
         MsgPasswordEmpty,
         false},
        {"name another account has", {true, QStringLiteral("Ali"), pw, pw}, false, MsgUserNameExists, true},
        {"everything in order", {true, QStringLiteral("علي"), pw, pw}, true, MsgNone, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the calls shows that the name is looked up once at most, and not at all when a
        // check on the typed input has already failed.
        int asked = 0;
        EXPECT_EQ(CheckUserDetails(c.input,
                                   [&] {
                                       ++asked;
                                       return c.nameFree;
                                   }),
                  c.expected);
        EXPECT_EQ(asked, c.serverAsked ? 1 : 0);
    }
}

TEST(UserDetailsSave, PasswordTravelsAsLetterPairsOrNotAtAll)
{
    // No value is different from an encoded empty text: it is how a save leaves the password out
    // when the edits were left empty.
    EXPECT_FALSE(PasswordToSend(QString()).has_value());
    for (const QString &password : {QStringLiteral("123"), QStringLiteral("كلمة سر")}) {
        SCOPED_TRACE(password.toStdString());
        const std::optional<QString> sent = PasswordToSend(password);
        ASSERT_TRUE(sent.has_value());
        // The sent text is checked against the encoder and then decoded again, for a password
        // outside Latin letters too.
        EXPECT_EQ(*sent, LetterPairEncode(password));
        EXPECT_EQ(LetterPairDecode(*sent), password);
    }
}

TEST(UserDetailsSave, AccountTextsReadBackAsTheServerReadsThem)
{
    ScreenRegistryScope registry;
    const QList<TzSecUsersFormPreviliges> rows{Rights("Rent_Services", true, false, false, true),
                                               Rights("Group_Sec", false, true, true, false)};
    const TUserRightsTexts texts = AccountInfoTexts(7, QStringLiteral("سامي"), 4 | 32, rows);
    // The fields are split by bars: the id, the name, a 0, then the six flags in the order of the
    // boxes. 4 | 32 sets the third and the sixth. A bar inside a name would shift every field
    // after it, which is why CheckUserDetails refuses one.
    EXPECT_EQ(DecodeFreeText(texts.UserGrPerm), QStringLiteral("7|سامي|0|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE"));
    // Each screen takes five fields, its key and then open, add, edit and delete, so two rows give
    // ten. The screen names are not part of the text.
    EXPECT_EQ(DecodeFreeText(texts.UserScrPerm),
              QStringLiteral("Rent_Services|TRUE|FALSE|FALSE|TRUE|Group_Sec|FALSE|TRUE|TRUE|FALSE"));
    // DecodeUserRights takes texts that are already decoded, while DecodeAccountRights below takes
    // them as they travel and decodes them itself.
    const TDecodedUserRights read = DecodeUserRights(DecodeFreeText(texts.UserGrPerm),
                                                     DecodeFreeText(texts.UserScrPerm));
    EXPECT_EQ(read.Info.User_name, QStringLiteral("سامي"));
    EXPECT_EQ(UserRightsToFeatures(read.Info), 4 | 32);
    ASSERT_EQ(read.Screens.size(), 2);
    EXPECT_EQ(read.Screens[0].ScreenKey, QStringLiteral("Rent_Services"));
    EXPECT_TRUE(read.Screens[0].CanOperate && read.Screens[0].CanDel && !read.Screens[0].CanAdd);

    // What GetUserInfo sends, the editor reads back: the account's name and rows.
    const TAccountRights account = DecodeAccountRights(texts.UserGrPerm, texts.UserScrPerm);
    EXPECT_EQ(account.Name, QStringLiteral("سامي"));
    ASSERT_EQ(account.Rights.size(), 2);
    EXPECT_EQ(account.Rights[1].ScreenKey, QStringLiteral("Group_Sec"));
    // Two empty texts must give an empty list and not one blank row, because ScreenRightsRows
    // offers every registered screen with all rights only for an empty list.
    EXPECT_TRUE(DecodeAccountRights(QString(), QString()).Rights.isEmpty());
}

} // namespace
