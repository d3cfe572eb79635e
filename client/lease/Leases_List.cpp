#include "client/lease/Leases_List.h"

// Placeholder until the list lands.
void ShowLeasesList() {}
