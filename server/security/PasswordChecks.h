#pragma once

// The password checks of logins (each a salted hash of many rounds, server/security/PasswordHash.h)
// run on a few threads of their own, so that however many sessions ask at once they take no more
// than those threads of the machine's processors. Waiting checks are served in turn by client
// address (an IPv6 address by its /64 network, ClientAddressKey), and within an address by
// account (the database and user name a login names), by the rule of TRoundTurns
// (core/Owner_Turns.h): one check of each address that has some waiting, round after round, and of
// an address one check of each of its accounts, round after round; the checks of one account first
// come first served. Many checks from a few addresses therefore hold back another address's check
// for at most one round, and behind one address (an office) one account's burst holds back
// another account's check for at most one of its own. An address where a user logged in lately
// (LoggedInLatelyFrom) goes ahead of unknown ones, and of an address's accounts one that logged in
// from it lately goes ahead of the others: however many addresses send checks, and however many
// checks colleagues' programs send from his address, an administrator at his usual workstation
// waits for no round of theirs. Of such known addresses (and accounts), the one whose checks ran
// least lately (TUsedLately) goes first: colleagues who log in again and again from their own
// workstations do not hold back one who logs in now and then.

#include <QString>

#include <functional>

// Runs the check of the account's password (account: its key, LoginAccountKey) on one of the
// threads in the address's turn, and waits for it: its result, or what it raised, raised again
// here. While the server stops, raises the stopping text instead of waiting for a turn.
bool RunPasswordCheck(const QString &address, const QString &account, const std::function<bool()> &check);
// The server stops (true): the checks waiting for a thread are dropped, their callers raise the
// stopping text at once, and no new check is taken (those running finish); false: checks are
// taken again (a server started again).
void StopPasswordChecks(bool stopping);

// How many checks run at once ([Port] PasswordCheckThreads of the server's settings file); 0 or
// less: half the processors, at least one.
void SetPasswordCheckThreads(int threads);
int PasswordCheckThreads();

// Checks waiting for a thread (not those running).
int PasswordChecksWaiting();
