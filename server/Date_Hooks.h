#pragma once

// The server's check of the date columns the screens edit as dates (data/DateInt_Fields): a new
// or changed row of their tables, through any provider, is refused when it gives one of them a
// value that is neither 0 (no date) nor a whole date (CheckedDateInt: "7" is no date), with the
// date message in the session's language. The check runs inside the apply's transaction, so
// nothing of the apply is written and a stored date is never replaced by a partial one.

class TApplyHooks;

void InstallDateHooks(TApplyHooks &hooks);
