#pragma once

// The lease editor: one lease's header above its line tabs, with its vouchers, recomputation,
// ending and printing. Every call opens a new window; lease 0 starts a new lease. Nothing opens,
// and nothing is said, without the "Open" right on "Lease_Details".

void ShowLeaseDetails(int leaseId);
