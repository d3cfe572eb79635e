#pragma once

// The password checks of logins (each a salted hash of many rounds, server/security/PasswordHash.h)
// run on a few threads of their own, so that however many sessions ask at once they take no more
// than those threads of the machine's processors. Waiting checks are served in turn by client
// address (an IPv6 address by its /64 network, ClientAddressKey): one check of each address that has some waiting,
// round after round, and the checks of one address first come first served. Many checks from a few addresses therefore
// hold back another address's check for at most one round. An address where a user logged in
// lately (LoggedInLatelyFrom) goes ahead of unknown ones: however many addresses send checks, an
// administrator at his usual workstation waits for no round of theirs. Of such known addresses,
// the one whose checks ran least lately (TUsedLately) goes first: colleagues who log in again and
// again from their own workstations do not hold back one who logs in now and then.

#include <QString>

#include <functional>

// Runs the check on one of the threads in the address's turn, and waits for it: its result, or
// what it raised, raised again here. While the server stops, raises the stopping text instead
// of waiting for a turn.
bool RunPasswordCheck(const QString &address, const std::function<bool()> &check);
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
