#include "client/lease/Lease_Details.h"

// Placeholder until the editor lands.
void ShowLeaseDetails(int) {}
