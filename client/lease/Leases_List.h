#pragma once

// The leases list: the filtered contracts with their row actions and printouts. Nothing opens,
// and nothing is said, without the "Open" right on "Leases_List".

void ShowLeasesList();
