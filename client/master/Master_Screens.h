#pragma once

// The open procedures of the master-data screens, registered under the names the main form's
// commands use ("ShowSetupOwners", "ShowSetupTenants", ...).

void RegisterMasterScreens();
