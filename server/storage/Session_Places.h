#pragma once

// The database connections of client sessions are the server's, not the sessions': only a session
// that has a place holds connections (one of the server's login and, on the server engine, one of
// the client role), and the places are bounded.
//
// Owners. Every place is held for an owner (TRpcSession::owner): a logged-in session's places for
// its user (of its database), a call before a login (choosing the database, the version, the
// upgrade) for its address. A place whose call is running counts against its owner as much as an
// idle one: it cannot be taken back.
//
// The login reserve. Of the places, the login reserve is kept for the calls before a login: the
// users hold at most the rest (the common places), and the addresses share the reserve by the
// share rule, so that one address never holds the reserve alone. Past the reserve they take
// common places, all together as one owner among the users.
//
// Shares and turns: by the rule of core/Owner_Turns.h, with the login reserve kept for the calls
// before a login. A running call cannot be asked back, so an owner that already holds common
// places takes one more only while room stays for one owner more: owners that all want more
// settle at a share of common / (N + 1) each, with one such share free, and a newcomer (an
// administrator logging in to save a receipt) gets a place at once. One owner alone uses at most
// half of the common places; that is the price of a newcomer never waiting for a running call. A
// call that may not take a place now waits in line; a place given back is handed to the waiter
// of the owner holding fewest, each owner's calls first come first served.
//
// Lanes. Calls that run a client's SQL text (lookups, Exec, providers' client SQL), whose cost the
// client decides, hold at most a part of the places together (ClientTextPercent, at least one):
// the rest stays for the server's own bounded work (logins, applies, vouchers, the books'
// methods), which therefore finds a place at once however many owners run client text. A session
// that holds a place idle and starts a call running client text moves its place into the lane
// when the lane has room, and else lets go of it and waits in the lane's line.
//
// Idle places. A session keeps its place between its calls, so that its next call finds its
// connections warm. While calls wait for a place, the session idle longest is asked to let go of
// its own (it does so on its own thread, after its call), and a session lets go after its call.
// A call that gets no place within the wait limit is refused with a text that names the bound
// (or the owner's share, when its own sessions hold places).

#include "core/Server_Limits.h"

#include <QString>

#include <functional>
#include <memory>

struct TSessionDbLimits
{
    // sessions holding database connections at once; 0 or less: no bound
    int Places = int(ServerLimitDefault(TServerLimit::SessionDbConnections));
    int LoginReserve = int(
        ServerLimitDefault(TServerLimit::SessionDbLoginReserve)); // of those, kept for the calls before a login
    int WaitMs = ServerLimitDefaultMs(TServerLimit::SessionDbWaitSeconds); // how long a call waits for a place
    // of the places, the part calls running client text may hold, in percent (100 or more: all)
    int ClientTextPercent = int(ServerLimitDefault(TServerLimit::SessionDbClientTextPercent));
};

// How many places calls running client text may hold together under the limits (0: no lane).
int ClientTextPlaces(const TSessionDbLimits &limits);

// Why a call that waited the limits' wait for a place in vain is refused, in the reading order's
// language: its user's sessions hold heldByUser places, its share (0: none, or a call before a
// login), else the places calls running client text may hold are all in use (laneFull), else
// every place is.
QString SessionDbPlaceRefusal(const TSessionDbLimits &limits, int heldByUser, bool laneFull);

// The server reads them from its settings file ([Port] SessionDbConnections,
// SessionDbLoginReserve, SessionDbWaitSeconds, SessionDbClientTextPercent).
void SetSessionDbLimits(const TSessionDbLimits &limits);
TSessionDbLimits SessionDbLimits();

// One session's place. Used on the session's thread; the release request may come on any thread.
class TSessionDbPlace
{
public:
    // askRelease: how another thread asks the owner to let go; the owner then calls Release on
    // its own thread (between its calls).
    explicit TSessionDbPlace(std::function<void()> askRelease);
    ~TSessionDbPlace();
    TSessionDbPlace(const TSessionDbPlace &) = delete;
    TSessionDbPlace &operator=(const TSessionDbPlace &) = delete;

    // A place for the call running now, for the owner (TRpcSession::owner): the one held (it then counts for that
    // owner), or a new one as the shares allow, waiting in turn up to the wait limit. False, with the refusal in the
    // reading order's language, when none came. clientText: the call runs a client's SQL text and takes its place in
    // the lane. A place held outside the lane that may not enter it now is kept, and Take answers false with no
    // refusal: the caller lets go of it and takes a place again, in the lane's line.
    bool Take(const QString &owner, QString *refusal, bool clientText = false);
    void Release();
    bool Held() const;
    // The session's call is over: its place may be asked back from now on. True when the session
    // should let go of it now (calls wait for a place, or the users hold more than theirs).
    bool CallEnded();

    // The place's record among the server's places (Session_Places.cpp).
    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
};

// The server ends (true) or serves again (false): while it ends, the calls waiting for a place
// and those that come are refused at once with the server's stopping text, so that no call
// holds the end back for its wait.
void StopSessionDbPlaceWaits(bool stopping);

// Places held now, in all, for one owner, and in the lane of client text.
int HeldSessionDbPlaces();
int HeldSessionDbPlaces(const QString &owner);
int HeldClientTextPlaces();
// Calls waiting for a place now.
int WaitingForSessionDbPlaces();

// The descriptors the places not held now may still open as sessions take them, two a place (on
// the file engine the database file and its log, the shared memory being one for each database
// file in the whole process; on the server engine the two connections); none without a bound of
// places. The wire's reserve of
// descriptors for logins counts them as in use, so that the database connections the bound
// allows never eat into it.
int SessionDbPlaceDescriptorsToCome();
