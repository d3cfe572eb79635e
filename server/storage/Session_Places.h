#pragma once

// The database connections of client sessions are the server's, not the sessions': only a session
// that has a place holds connections (one of the server's login and, on the server engine, one of
// the client role), and the places are bounded. Of them, the login reserve is kept for the calls
// before a login (choosing the database, the version, the upgrade, the login itself): logged-in
// sessions hold at most the rest, so a user can log in while every other place is held.
//
// A session keeps its place between its calls, so that its next call finds its connections warm.
// When a session needs a place and none is free, the session idle longest is asked to let go of
// its own (it does so on its own thread, after its call), and the one waiting gets it; a session
// also lets go after its call when another session waits. A call that finds no place within the
// wait limit is refused with a message that names the limit.

#include <QString>

#include <functional>
#include <memory>

struct TSessionDbLimits
{
    int Places = 40; // sessions holding database connections at once; 0 or less: no bound
    int LoginReserve = 4; // of those, kept for the calls before a login
    int WaitMs = 15000; // how long a call waits for a place
};

// The server reads them from its settings file ([Port] SessionDbConnections,
// SessionDbLoginReserve, SessionDbWaitSeconds).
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

    // A place for the call running now: the one held, or a new one within the bound of the
    // session's kind, waiting for it up to the wait limit. False, with the refusal in the reading
    // order's language, when none came.
    bool Take(bool loggedIn, QString *refusal);
    void Release();
    bool Held() const;
    // The session's call is over: its place may be asked back from now on. True when the session
    // should let go of it now (another session waits, or logged-in sessions hold more than their
    // share).
    bool CallEnded();

    // The place's record among the server's places (Session_Places.cpp).
    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
};

// Places held now.
int HeldSessionDbPlaces();

// The descriptors the places not held now may still open as sessions take them, two a place (on
// the file engine the database file and its log, the shared memory being one for each database
// file in the whole process; on the server engine the two connections); none without a bound of
// places. The wire's reserve of
// descriptors for logins counts them as in use, so that the database connections the bound
// allows never eat into it.
int SessionDbPlaceDescriptorsToCome();
