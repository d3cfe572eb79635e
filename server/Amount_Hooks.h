#pragma once

// The server's check of the amounts no row may hold below 0 (core/Amount_Checks): a new or
// changed row of their tables, through any provider, is refused when it gives one of them a
// value below 0, with the amount's caption in the session's language. The check runs inside the
// apply's transaction, so nothing of the apply is written. Client text never sets these columns
// (server/security/Table_Rights).

class TApplyHooks;

void InstallAmountHooks(TApplyHooks &hooks);
