#include "client/admin/Admin_Screens.h"

#include "client/Open_Procedures.h"

void RegisterAdminScreens()
{
}
