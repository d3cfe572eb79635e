/*
 * Turns rights and login records into bar-separated texts and back, and answers whether given
 * rights allow an operation. Writers and readers share a field order and no field names, so a
 * change on one side needs the same change on the other. Rights travel as plain joined text, while
 * the authentication fields also pass through EncodeFreeText and DecodeFreeText.
 */
#include "core/Common_Types.h"

#include "core/Pellix11.h"

#include <QStringList>

QString AppVersion()
{
    return QString::fromLatin1(AppVersionText);
}

// ---------------------------------------------------------------------------------------------
// Rights
// ---------------------------------------------------------------------------------------------

namespace {

const TCharSet kBar{QLatin1Char('|')};

QString boolText(bool value)
{
    return VarToText(value);
}

} // namespace

// Bars inside a value are not escaped, so a user name or screen key that held one would shift the
// fields after it when the text is read.
TUserRightsTexts EncodeUserRights(const TzSecUserInfo &info, const QList<TzSecUsersFormPreviliges> &rights)
{
    const TzSecUsersPreviliges &sec = info.secUser;
    const QStringList userFields{QString::number(info.User_id),   info.User_name,
                                 QString::number(info.Parent_ID), boolText(sec.CanAddGroup),
                                 boolText(sec.CanDelGroup),       boolText(sec.CanAddUser),
                                 boolText(sec.CanDelUser),        boolText(sec.CanEditPerm),
                                 boolText(sec.CanViewUserLog)};

    QStringList screenFields;
    for (const TzSecUsersFormPreviliges &r : rights) {
        screenFields << r.ScreenKey << boolText(r.CanOperate) << boolText(r.CanAdd) << boolText(r.CanEdit)
                     << boolText(r.CanDel);
    }
    return {userFields.join(QLatin1Char('|')), screenFields.join(QLatin1Char('|'))};
}

namespace {

TzSecUserInfo decodeUserText(QString rest)
{
    TzSecUserInfo info;
    info.User_id = CutWordInt(rest, kBar);
    info.User_name = CutWord(rest, kBar);
    info.Parent_ID = CutWordInt(rest, kBar);
    TzSecUsersPreviliges &sec = info.secUser;
    // Each cut shortens the text, so the flags must be listed in the order EncodeUserRights joins
    // them; position alone tells them apart.
    for (bool *flag :
         {&sec.CanAddGroup, &sec.CanDelGroup, &sec.CanAddUser, &sec.CanDelUser, &sec.CanEditPerm, &sec.CanViewUserLog})
        *flag = CutWordBool(rest, kBar);
    return info;
}

QList<TzSecUsersFormPreviliges> decodeScreenText(QString rest)
{
    QList<TzSecUsersFormPreviliges> rights;
    // Each pass uses up one entry of five words. A remainder of a single bar counts as the end, so
    // it adds no entry with an empty key.
    while (!rest.isEmpty() && rest != QLatin1String("|")) {
        TzSecUsersFormPreviliges r;
        r.ScreenKey = CutWord(rest, kBar);
        r.CanOperate = CutWordBool(rest, kBar);
        r.CanAdd = CutWordBool(rest, kBar);
        r.CanEdit = CutWordBool(rest, kBar);
        r.CanDel = CutWordBool(rest, kBar);
        rights.append(r);
    }
    return rights;
}

} // namespace

TDecodedUserRights DecodeUserRights(const QString &userGrPerm, const QString &userScrPerm)
{
    return {decodeUserText(userGrPerm), decodeScreenText(userScrPerm)};
}

bool CheckScreenRight(const QList<TzSecUsersFormPreviliges> &rights, const QString &screenKey, const QString &operation)
{
    for (const TzSecUsersFormPreviliges &r : rights) {
        if (r.ScreenKey != screenKey)
            continue;
        const QString op = operation.toUpper();
        if (op == QLatin1String("OPEN"))
            return r.CanOperate;
        if (op == QLatin1String("ADD"))
            return r.CanAdd;
        if (op == QLatin1String("EDIT"))
            return r.CanEdit;
        if (op == QLatin1String("DELETE"))
            return r.CanDel;
        return false;
    }
    return true;
}

void FeaturesToUserRights(int features, TzSecUserInfo &info)
{
    TzSecUsersPreviliges &sec = info.secUser;
    // Each bit is tested alone: 37 is 1 + 4 + 32, so it sets CanAddGroup, CanAddUser and
    // CanViewUserLog and clears the other three.
    sec.CanAddGroup = features & 1;
    sec.CanDelGroup = features & 2;
    sec.CanAddUser = features & 4;
    sec.CanDelUser = features & 8;
    sec.CanEditPerm = features & 16;
    sec.CanViewUserLog = features & 32;
}

int UserRightsToFeatures(const TzSecUserInfo &info)
{
    const TzSecUsersPreviliges &sec = info.secUser;
    // Uses the same weights as FeaturesToUserRights. The sum stays within 0 to 63, so higher bits
    // of a stored value do not survive a round trip.
    return (sec.CanAddGroup ? 1 : 0) + (sec.CanDelGroup ? 2 : 0) + (sec.CanAddUser ? 4 : 0) + (sec.CanDelUser ? 8 : 0)
        + (sec.CanEditPerm ? 16 : 0) + (sec.CanViewUserLog ? 32 : 0);
}

// ---------------------------------------------------------------------------------------------
// Authentication texts
// ---------------------------------------------------------------------------------------------

QString DefaultClientMarker()
{
    return QStringLiteral("VarnholdClientMarker"); // 20 characters
}

QString DefaultClientKey()
{
    return QStringLiteral("VarnholdClient#Key"); // 18 characters
}

QString AuthUserFields(const TAuthUserFields &fields)
{
    QStringList parts{fields.Marker, fields.SiteName, fields.DbName, fields.Mode, fields.DbKind};
    // The sixth field is added even when the password is empty, since its presence is what the
    // reader tests.
    if (fields.HasMasterPassword)
        parts << fields.MasterPassword;
    return EncodeFreeText(parts.join(QLatin1Char('|')));
}

QString AuthPasswordFields(const TAuthPasswordFields &fields)
{
    return EncodeFreeText(fields.Key + QLatin1Char('|') + fields.SitePassword);
}

TAuthUserFields DecodeAuthUserFields(const QString &encoded)
{
    const QStringList parts = DecodeFreeText(encoded).split(QLatin1Char('|'));
    const auto field = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    TAuthUserFields fields;
    fields.Marker = field(0);
    fields.SiteName = field(1);
    fields.DbName = field(2);
    fields.Mode = field(3);
    fields.DbKind = field(4);
    fields.HasMasterPassword = parts.size() > 5;
    // The password is the last field, so bars in it can be put back: "p" and "q" as parts 5 and 6
    // give "p|q".
    fields.MasterPassword = parts.mid(5).join(QLatin1Char('|'));
    return fields;
}

TAuthPasswordFields DecodeAuthPasswordFields(const QString &encoded)
{
    const QString text = DecodeFreeText(encoded);
    // Cuts at the first bar only, so "k|a|b" gives key "k" and password "a|b"; without a bar the
    // whole text is the key.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {text, QString()};
    return {text.left(bar), text.mid(bar + 1)};
}
