#include "client/admin/Admin_Screens.h"

#include "client/Open_Procedures.h"
#include "client/admin/Groups_Users_Sec.h"
#include "client/admin/User_Details.h"

void RegisterAdminScreens()
{
    RegisterOpenProcedure(QStringLiteral("ShowGroupsUsers"), ShowGroupsUsers);
    GroupsUsersOpeners().ShowUserDetails = ShowUserDetails;
}
