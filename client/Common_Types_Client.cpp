/*
 * Keeps the process-wide list of screens with their English and Arabic names, the logged-in user's
 * record and that user's rights per screen. Registration fills the list first. At login
 * DecodeUserRights then splits the two permission texts into the record and the rights, taking
 * screen names from the list, and CheckScreenRight answers from those rights. Screens must
 * therefore be registered before a login is decoded, or names come out empty and a grant of
 * everything covers nothing.
 */
#include "client/Common_Types_Client.h"

#include "core/Exception.h"

#include <mutex>

namespace {

// A function-local static is built at the first call, so a registration made during static
// initialisation of another source file still finds a constructed list.
QList<TScreen_List> &screenListStorage()
{
    static QList<TScreen_List> list;
    return list;
}

// Every right on every registered screen, each named by its Arabic name.
QList<TzSecUsersFormPreviliges> allRegisteredScreens()
{
    QList<TzSecUsersFormPreviliges> rights;
    // A key registered twice gives two entries here, since nothing merges them.
    for (const TScreen_List &screen : ScreenList())
        rights.append({screen.Key, screen.ScreenNameA, screen.ScreenNameA, true, true, true, true});
    return rights;
}

} // namespace

// Appends without looking for an existing key. A second registration under the same key stays in
// the list, but ScreenDisplayName keeps answering with the first.
void RegisterScreen(const QString &key, const QString &screenNameE, const QString &screenNameA)
{
    screenListStorage().append({key, screenNameE, screenNameA});
}

// Hands out the live list, not a copy. Do not register or clear screens while looping over it,
// because both invalidate the iterators.
const QList<TScreen_List> &ScreenList()
{
    return screenListStorage();
}

void RegisterStandardScreens()
{
    // The flag outlives ClearScreenList: register, clear, register again leaves the list empty,
    // because the second call skips the lambda.
    static std::once_flag once;
    std::call_once(once, [] {
        // The screens that announce themselves at start, first, in their order.
        // Each under its caption, as every other screen: the rights grid showed these four by
        // their keys.
        RegisterScreen(QStringLiteral("Group_Details"), QStringLiteral("Group details"),
                       QStringLiteral("بيانات مجموعة"));
        RegisterScreen(QStringLiteral("User_Details"), QStringLiteral("User details"), QStringLiteral("بيانات مستخدم"));
        RegisterScreen(QStringLiteral("Group_Sec"), QStringLiteral("Groups and users"),
                       QStringLiteral("المجموعات والمستخدمين"));
        RegisterScreen(QStringLiteral("Setup_list_Form"), QStringLiteral("Setup programs lists"),
                       QStringLiteral("اعداد قوائم البرنامج "));
        RegisterScreen(QStringLiteral("Rent_Services"), QStringLiteral("Expenses"), QStringLiteral("المصروفات"));
        RegisterScreen(QStringLiteral("User_Log"), QStringLiteral("User Log"), QStringLiteral("سجل مستخدم"));
        // Every other key the screens ask a right of, under its window's caption, so that each can
        // be allowed or refused.
        static const char *const business[][3] = {
            {"Leases_List", "Leases list", "قائمة العقود"},
            {"Lease_Details", "Lease Details", "بيانات العقد"},
            {"Voucher_Collect", "Voucher Collect", "سند قبض"},
            {"Voucher_Outlay", "Debits advise", "سند صرف"},
            {"Voucher_Adjust", "Adjustment", "سند تسوية"},
            {"Voucher_Insur_Collect", "Insurance Collect", "تحصيل قيمة التأمين"},
            {"Voucher_Insur_Outlay", "Insurance Debits advise", "سند صرف تأمين"},
            {"Print_Invoice", "Print Invoice", "طباعة الفاتورة"},
            {"Print_Service", "Print service invoice", "طباعة فاتورة الخدمة"},
            {"Print_Damage", "Print damage invoice", "طباعة فاتورة التلفيات"},
            {"Print_Maint", "Print maintenance invoice", "طباعة فاتورة الصيانة"},
            {"Damages_List", "Damages list", "قائمة التلفيات"},
            {"Damages_Details", "Damages Details", "بيانات التلفيات"},
            {"Maintenance_List", "Maintenance list", "قائمة الصيانة"},
            {"Maintenance_Details", "Maintenance Details", "بيانات الصيانة"},
            {"Cash_Book", "Cash Book", "الصندوق العادى"},
            {"Cash_Insurance_Book", "Cash Insurance Book", "يومية صندوق التأمين"},
            {"Cash_Draw", "Cash draw", "سحب نقدي من الصندوق"},
            {"Cash_Expence_Draw", "Cash draw - Expenses", "سحب نقدي من الصندوق - مصروفات"},
            {"Cash_Deposit", "Cash deposit", "إيداع نقدي بالصندوق"},
            {"Cheque_Draw", "Cheque draw", "سند سحب شيكات"},
            {"CreditCard_Draw", "Credit Card draw", "سند سحب كارت إئتمان"},
            {"Cash_Insurance_Deposit", "Insurance Cash Deposit", "إيداع نقدى بصندوق التأمين"},
            {"Cash_Insurance_Draw", "Insurance Cash Draw", "سحب نقدى من صندوق التأمين"},
            {"New_Cash_Transfer", "New Cash Transfer", "سند تحويل مالية"},
            {"Cash_Transfer", "Transfer Vouchers", "تحويلات مالية"},
            {"New_Cash_Insurance_Transfer", "New Cash Insurance Transfer", "سند تحويل مالية تأمين"},
            {"Cash_Insurance_Transfer", "Transfer Insurance Vouchers", "تحويلات مالية تأمين"},
            {"Setup_Owners", "Setup Owners", "تعريف أصحاب العقارات ( المـلاك )"},
            {"Setup_Owners_Details", "Setup Owners Details", "تعريف  تفاصيل أصحاب العقارات ( المـلاك )"},
            {"Setup_Tenants", "Setup Tenants", "بيانات المستأجرين"},
            {"Setup_Tenants_Details", "Setup Tenants details", "تعريف بيانات المستأجرين"},
            {"Sponsers_List", "Sponsers list", "قائمة الكفلاء"},
            {"Setup_Estates", "Setup Estates", "بيانات العقارات"},
            {"Setup_Estates_Details", "Setup Estate Details", "تعريف  العقارات"},
            {"Setup_Units", "Setup Units", "بيانات الوحدات"},
            {"Setup_Units_Details", "Setup Units Details", "تعريف  الوحدات"},
            {"Setup_Estate_Classification", "Setup Estate Classification", "تصنيف العقارات "},
            {"Setup_Areas", "Setup Areas", "تعريف المناطق"},
            {"Settings_Firm", "Firm information", "بيانات المنشأة"},
            {"Settings_Vouchers", "Vouchers settings", "إعدادات السندات"},
            {"Settings_Tax", "Tax Setting", "اعدادات الضريبة"},
        };
        // Keys and English names are plain ASCII, so Latin-1 reads them unchanged. The Arabic
        // names are UTF-8 and need fromUtf8, as Latin-1 would turn each two-byte letter into two
        // wrong characters. The 42 rows follow the 6 screens above, 48 in all.
        for (const auto &screen : business)
            RegisterScreen(QLatin1String(screen[0]), QLatin1String(screen[1]), QString::fromUtf8(screen[2]));
    });
}

void ClearScreenList()
{
    screenListStorage().clear();
}

QString ScreenDisplayName(const QString &key)
{
    for (const TScreen_List &screen : ScreenList()) {
        // The comparison is case-sensitive: "User_Log" is found, "user_log" is not and falls
        // through to the empty result.
        if (screen.Key == key)
            return IsRightToLeft() ? screen.ScreenNameA : screen.ScreenNameE;
    }
    return QString();
}

// Callers get the one shared record by reference, so a reference kept across a login shows the new
// user.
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
    // Two arguments select the overload that returns its result by value, so this is no recursion.
    // It runs before anything is changed: if it throws, the old record and rights remain.
    TDecodedUserRights decoded = DecodeUserRights(userGrPerm, userScrPerm);
    // The record may still hold the previous user, whose names must not show beside the new id.
    info.Emp_Name.clear();
    info.Group_Name.clear();
    info.Dept_Name.clear();
    info.User_id = decoded.Info.User_id;
    info.User_name = decoded.Info.User_name;
    info.Parent_ID = decoded.Info.Parent_ID;
    info.secUser = decoded.Info.secUser;

    // This case leaves early, so the entries in decoded.Screens are dropped, and both name fields
    // are Arabic even in left-to-right mode.
    if (userScrPerm.isEmpty()) {
        ScreenRights() = allRegisteredScreens();
        return;
    }
    for (TzSecUsersFormPreviliges &r : decoded.Screens) {
        // The name is fixed in the language current at login; switching language later does not
        // rename entries already stored. An unregistered key keeps its entry and its rights, with
        // empty names.
        r.ScreenNameA = ScreenDisplayName(r.ScreenKey);
        r.ScreenNameE = r.ScreenNameA;
    }
    // The whole list is replaced, so references to single entries do not survive a login. The move
    // is the last use of decoded.
    ScreenRights() = std::move(decoded.Screens);
}

// Passes the stored rights to the three-argument overload, which decides. The answer reflects the
// latest DecodeUserRights and any change made through ScreenRights().
bool CheckScreenRight(const QString &screenKey, const QString &operation)
{
    return CheckScreenRight(ScreenRights(), screenKey, operation);
}
