/*
 * Checks the version text, the packing of user rights into one number, and the encoding of the
 * login fields into text and back. Both conversions are tested as round trips, so each pair of
 * functions has to change together.
 */
#include "core/Common_Types.h"
#include "core/Pellix11.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, OneText)
{
    EXPECT_EQ(AppVersion(), QStringLiteral("1.0.13"));
}

TEST(Features, PackAndUnpack)
{
    // Each right is one bit; these two are 16 and 32 and make 48. The rights fill the six bits
    // below 64, so the value 64 alone clears them all.
    TzSecUserInfo info;
    info.secUser.CanEditPerm = true;
    info.secUser.CanViewUserLog = true;
    EXPECT_EQ(UserRightsToFeatures(info), 48);

    FeaturesToUserRights(64, info);
    EXPECT_EQ(info.secUser, TzSecUsersPreviliges{});

    for (int features = 0; features < 64; ++features) {
        TzSecUserInfo round;
        round.User_id = 9;
        // The two bits above the rights are set on purpose: they must not turn up in the repacked
        // number, and unpacking must leave the user id alone.
        FeaturesToUserRights(features | 0x40 | 0x100, round);
        EXPECT_EQ(UserRightsToFeatures(round), features);
        EXPECT_EQ(round.User_id, 9);
    }
}

TEST(AuthTexts, DefaultIdentityLengths)
{
    EXPECT_EQ(DefaultClientMarker().size(), 20);
    EXPECT_EQ(DefaultClientKey().size(), 18);
}

TEST(AuthTexts, RoundTrip)
{
    TAuthUserFields exist{DefaultClientMarker(), "الفرع الرئيسي", "عقارات 2024", "Exist", DbKindAccess, "", false};
    // The password holds the same bar that separates the fields, so decoding must not split at the
    // bars inside it. The flag tells whether a password is sent at all.
    TAuthUserFields created{DefaultClientMarker(), "site", "New Db", "New", DbKindSqlServer, "master|p@ss word", true};
    for (const TAuthUserFields &f : {exist, created}) {
        SCOPED_TRACE(qPrintable(f.Mode));
        const QString encoded = AuthUserFields(f);
        EXPECT_TRUE(IsLetterPairText(encoded));
        const TAuthUserFields d = DecodeAuthUserFields(encoded);
        EXPECT_EQ(d.Marker, f.Marker);
        EXPECT_EQ(d.SiteName, f.SiteName);
        EXPECT_EQ(d.DbName, f.DbName);
        EXPECT_EQ(d.Mode, f.Mode);
        EXPECT_EQ(d.DbKind, f.DbKind);
        EXPECT_EQ(d.HasMasterPassword, f.HasMasterPassword);
        EXPECT_EQ(d.MasterPassword, f.MasterPassword);
    }
    // Five fields at start-up.
    EXPECT_EQ(DecodeFreeText(AuthUserFields(exist)).count(QLatin1Char('|')), 4);

    const TAuthPasswordFields pw{DefaultClientKey(), "كلمة|سر"};
    const TAuthPasswordFields back = DecodeAuthPasswordFields(AuthPasswordFields(pw));
    EXPECT_EQ(back.Key, pw.Key);
    EXPECT_EQ(back.SitePassword, pw.SitePassword);
}

} // namespace
