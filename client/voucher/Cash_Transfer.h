#pragma once

// Transfers between two users' cash boxes (rent and insurance): the new-transfer dialogs and the
// lists. The openers check the "Open" right themselves and say nothing when it is refused.

void ShowNewCashTransfer();
void ShowNewCashInsuranceTransfer();
void ShowCashTransfer();
void ShowCashInsuranceTransfer();
