#pragma once

// The open procedures of the administration screens, registered under the names the main
// form's commands use ("ShowGroupsUsers", "ShowSetupList").

void RegisterAdminScreens();
