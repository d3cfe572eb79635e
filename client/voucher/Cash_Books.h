#pragma once

// The daily cash books of the rent and the insurance cash box. At most one of each is open; the
// openers check the "Open" right themselves and say nothing when it is refused.

void ShowCashBook();
void ShowCashInsuranceBook();
