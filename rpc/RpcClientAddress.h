#pragma once

// The key a client's address is counted by, wherever the server bounds what one address may hold
// (HTTP connections, sessions, failed logins): an IPv4 address as it is, an IPv4 address that a
// dual-stack socket reports as ::ffff:a.b.c.d as plain a.b.c.d, and an IPv6 address as its /64
// network ("2001:db8:1:2::/64"), since one subscriber is usually given a whole /64 and can pick
// any address in it. A text that is no address is its own key.

#include <QString>

QString ClientAddressKey(const QString &address);

// Addresses (by their key) where a user logged in successfully lately: within the last
// KnownAddressSeconds (a day), the latest KnownAddresses (4,096) of them. Before a login, the
// calls of such an address are served ahead of unknown ones (the password checks, the places kept
// for logins, the sessions not logged in), as a workstation known to the server. The accounts
// that logged in from an address are kept likewise (as many again, apart): of one address's
// password checks, those of such an account go ahead (a colleague's burst behind the same address
// does not hold back the administrator at his workstation). account: the account's key as the
// login names it (empty: the address alone is noted). Thread-safe.
void NoteLoginFrom(const QString &address, const QString &account = QString());
bool LoggedInLatelyFrom(const QString &address);
bool LoggedInLatelyFrom(const QString &address, const QString &account);
// For tests: forgets every address and account.
void ForgetLoginAddresses();
