/*
 * Hooks the administration windows into the client: two open procedures are registered by name,
 * and two more are stored as function pointers in the object GroupsUsersOpeners() returns.
 */
#include "client/admin/Admin_Screens.h"

#include "client/Open_Procedures.h"
#include "client/admin/Groups_Users_Sec.h"
#include "client/admin/Setup_List.h"
#include "client/admin/User_Details.h"
#include "client/admin/User_Log.h"

void RegisterAdminScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowGroupsUsers"), ShowGroupsUsers);
    RegisterOpenProcedure(QStringLiteral("ShowSetupList"), ShowSetupList);
    GroupsUsersOpeners().ShowUserDetails = ShowUserDetails;
    GroupsUsersOpeners().ShowUserLog = ShowUserLog;
}
