#pragma once

// The five lease voucher dialogs: rent collection, outlay, adjustment, insurance collection and
// insurance refund. Each opener checks the "Open" right on its screen key itself and says
// nothing when it is refused; voucher number 0 opens a new voucher for the lease, tenant and unit.

#include "core/Money.h"

void ShowVoucherCollect(int leaseId, int tenantId, int unitId, int voucherNo);
void ShowVoucherOutlay(int leaseId, int tenantId, int unitId, int voucherNo);
void ShowVoucherAdjust(int leaseId, int tenantId, int unitId, int voucherNo);
void ShowVoucherInsurCollect(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                             int voucherNo);
void ShowVoucherInsurOutlay(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                            int voucherNo);

// Print a saved voucher without showing its dialog (the cash books' reprints).
void PrintVoucherCollect(int leaseId, int tenantId, int unitId, int voucherNo);
void PrintVoucherOutlay(int leaseId, int tenantId, int unitId, int voucherNo);
void PrintVoucherInsurCollect(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                              int voucherNo);
void PrintVoucherInsurOutlay(int leaseId, int tenantId, int unitId, Money insuranceCredits, Money insuranceDebits,
                             int voucherNo);
