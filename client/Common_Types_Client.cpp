#include "client/Common_Types_Client.h"

#include "core/Exception.h"

#include <mutex>

namespace {

QList<TScreen_List> &screenListStorage()
{
    static QList<TScreen_List> list;
    return list;
}

// Every right on every registered screen, each named by its Arabic name.
QList<TzSecUsersFormPreviliges> allRegisteredScreens()
{
    QList<TzSecUsersFormPreviliges> rights;
    for (const TScreen_List &screen : ScreenList())
        rights.append({screen.Key, screen.ScreenNameA, screen.ScreenNameA, true, true, true, true});
    return rights;
}

} // namespace

void RegisterScreen(const QString &key, const QString &screenNameE, const QString &screenNameA)
{
    screenListStorage().append({key, screenNameE, screenNameA});
}

const QList<TScreen_List> &ScreenList()
{
    return screenListStorage();
}

void RegisterStandardScreens()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScreen(QStringLiteral("Group_Details"), QStringLiteral("Group_Details"),
                       QStringLiteral("بيانات مجموعة"));
        RegisterScreen(QStringLiteral("User_Details"), QStringLiteral("User_Details"), QStringLiteral("بيانات مستخدم"));
        RegisterScreen(QStringLiteral("Group_Sec"), QStringLiteral("Group_Sec"),
                       QStringLiteral("المجموعات والمستخدمين"));
        RegisterScreen(QStringLiteral("Setup_list_Form"), QStringLiteral("Setup_list_Form"),
                       QStringLiteral("اعداد قوائم البرنامج "));
        RegisterScreen(QStringLiteral("Rent_Services"), QStringLiteral("Expenses"), QStringLiteral("المصروفات"));
        RegisterScreen(QStringLiteral("User_Log"), QStringLiteral("User Log"), QStringLiteral("سجل مستخدم"));
    });
}

void ClearScreenList()
{
    screenListStorage().clear();
}

QString ScreenDisplayName(const QString &key)
{
    for (const TScreen_List &screen : ScreenList()) {
        if (screen.Key == key)
            return IsRightToLeft() ? screen.ScreenNameA : screen.ScreenNameE;
    }
    return QString();
}

TzSecUserInfo &UserInfo()
{
    static TzSecUserInfo info;
    return info;
}

QList<TzSecUsersFormPreviliges> &ScreenRights()
{
    static QList<TzSecUsersFormPreviliges> rights;
    return rights;
}

void DecodeUserRights(const QString &userGrPerm, const QString &userScrPerm, TzSecUserInfo &info)
{
    TDecodedUserRights decoded = DecodeUserRights(userGrPerm, userScrPerm);
    info.Emp_Name.clear();
    info.Group_Name.clear();
    info.Dept_Name.clear();
    info.User_id = decoded.Info.User_id;
    info.User_name = decoded.Info.User_name;
    info.Parent_ID = decoded.Info.Parent_ID;
    info.secUser = decoded.Info.secUser;

    if (userScrPerm.isEmpty()) {
        ScreenRights() = allRegisteredScreens();
        return;
    }
    for (TzSecUsersFormPreviliges &r : decoded.Screens) {
        r.ScreenNameA = ScreenDisplayName(r.ScreenKey);
        r.ScreenNameE = r.ScreenNameA;
    }
    ScreenRights() = std::move(decoded.Screens);
}

bool CheckScreenRight(const QString &screenKey, const QString &operation)
{
    return CheckScreenRight(ScreenRights(), screenKey, operation);
}
