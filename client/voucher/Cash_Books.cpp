#include "client/voucher/Cash_Books.h"

// Placeholders until the books land.
void ShowCashBook() {}
void ShowCashInsuranceBook() {}
