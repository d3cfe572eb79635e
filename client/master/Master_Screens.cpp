#include "client/master/Master_Screens.h"

#include "client/Open_Procedures.h"

void RegisterMasterScreens()
{
}
