#include "client/voucher/Lease_Vouchers.h"

// Placeholder bodies until the dialogs land.
void ShowVoucherCollect(int, int, int, int) {}
void ShowVoucherOutlay(int, int, int, int) {}
void ShowVoucherAdjust(int, int, int, int) {}
void ShowVoucherInsurCollect(int, int, int, Money, Money, int) {}
void ShowVoucherInsurOutlay(int, int, int, Money, Money, int) {}
void PrintVoucherCollect(int, int, int, int) {}
void PrintVoucherOutlay(int, int, int, int) {}
void PrintVoucherInsurCollect(int, int, int, Money, Money, int) {}
void PrintVoucherInsurOutlay(int, int, int, Money, Money, int) {}
