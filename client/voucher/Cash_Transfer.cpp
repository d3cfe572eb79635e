#include "client/voucher/Cash_Transfer.h"

// Placeholders until the transfers land.
void ShowNewCashTransfer() {}
void ShowNewCashInsuranceTransfer() {}
void ShowCashTransfer() {}
void ShowCashInsuranceTransfer() {}
