#include "client/voucher/Cash_Vouchers.h"

// Placeholder bodies until the dialogs land.
void ShowCashDraw(int) {}
void ShowCashDeposit(int) {}
void ShowChequeDraw(int) {}
void ShowCreditCardDraw(int) {}
void ShowCashExpenseDraw(int) {}
void ShowCashInsuranceDeposit(int) {}
void ShowCashInsuranceDraw(int) {}
void PrintCashDraw(int) {}
void PrintCashDeposit(int) {}
void PrintChequeDraw(int) {}
void PrintCreditCardDraw(int) {}
void PrintCashInsuranceDeposit(int) {}
void PrintCashInsuranceDraw(int) {}
