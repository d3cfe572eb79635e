#pragma once

// The seven cash-box vouchers: money entering or leaving a user's cash box outside any lease.
// Each opener checks the "Open" right on its screen key itself and says nothing when it is
// refused; voucher number 0 opens a new voucher.

void ShowCashDraw(int voucherNo);
void ShowCashDeposit(int voucherNo);
void ShowChequeDraw(int voucherNo);
void ShowCreditCardDraw(int voucherNo);
void ShowCashExpenseDraw(int voucherNo);
void ShowCashInsuranceDeposit(int voucherNo);
void ShowCashInsuranceDraw(int voucherNo);

// Print a saved voucher without showing its dialog (the cash books' reprints).
void PrintCashDraw(int voucherNo);
void PrintCashDeposit(int voucherNo);
void PrintChequeDraw(int voucherNo);
void PrintCreditCardDraw(int voucherNo);
void PrintCashInsuranceDeposit(int voucherNo);
void PrintCashInsuranceDraw(int voucherNo);
