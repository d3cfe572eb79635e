#include "server/storage/Session_Connection.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Limits.h"
#include "core/Thread_Handover.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "rpc/RpcSession.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/security/Server_Session.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/Session_Places.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// The session's connection, made when a class of the session first asks for it.
struct TSessionConnectionSlot
{
    std::shared_ptr<TSessionConnection> Connection;
};

std::atomic<int> idleMs{ServerLimitDefaultMs(TServerLimit::SessionDbIdleSeconds)};
std::atomic<int> liveConnections{0}; // TSessionConnection objects in the process

// What a release request of the connection registry reaches; it goes when the connection does.
struct TReleaseTarget
{
    std::mutex mutex;
    std::function<void()> release; // closes the connection; run on the owner's thread only
    QObject *context = nullptr; // lives on the owner's thread
};

void RequestRelease(const std::weak_ptr<TReleaseTarget> &weak)
{
    const std::shared_ptr<TReleaseTarget> target = weak.lock();
    if (!target)
        return;
    const std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->release)
        return;
    if (QThread::currentThread() == target->context->thread()) {
        target->release();
        return;
    }
    // The connection belongs to the owner's thread: it closes there, after the call running now.
    QueueCall(target->context, [weak] {
        if (const std::shared_ptr<TReleaseTarget> t = weak.lock()) {
            const std::lock_guard<std::mutex> inner(t->mutex);
            if (t->release)
                t->release();
        }
    });
}

// A logged-in session runs client text from its first screen on: on the server engine the client
// role's connection opens after the call that logged the session in (a login there takes tens of
// milliseconds, and the answer has left by then), so that its first screen finds it open. After
// the session let go of its connections it opens again at the first client text. One that does
// not open now opens, or is refused with its reason, at its first use.
void OpenClientRoleConnection(Tx11AdoConnection &connection)
{
    try {
        connection.OpenClientConnection();
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
    }
}

bool SessionLoggedIn()
{
    const TRpcSession *session = TRpcSession::current();
    return session && session->isLoggedIn();
}

// The session's call runs a client's SQL text: its place is in that lane.
bool ClientTextCall()
{
    const TRpcSession *session = TRpcSession::current();
    return session && session->callRunsClientText();
}

// Whom the session's place counts for: its user, or before a login its address.
QString PlaceOwner()
{
    const TRpcSession *session = TRpcSession::current();
    return session ? session->owner() : QString();
}

} // namespace

struct TSessionConnection::Private
{
    Private()
        : target(std::make_shared<TReleaseTarget>()),
          lease([weak = std::weak_ptr<TReleaseTarget>(target)] { RequestRelease(weak); }),
          place([weak = std::weak_ptr<TReleaseTarget>(target)] { RequestRelease(weak); })
    {
        target->context = &context;
        target->release = [this] { Close(); };
        idle.setSingleShot(true);
        QObject::connect(&idle, &QTimer::timeout, &context, [this] { IdleTimeout(); });
    }

    ~Private()
    {
        {
            const std::lock_guard<std::mutex> lock(target->mutex);
            target->release = nullptr;
        }
        Close();
    }

    void Close()
    {
        idle.stop();
        if (connection.Connected()) {
            for (const auto &handler : std::as_const(closing))
                handler.second();
        }
        while (connection.Connected())
            connection.Close();
        connection.SetNotOpenReason(QString());
        lease.detach();
        place.Release();
    }

    bool Connect(const QString &name)
    {
        // A call refused a place is not made to wait for one again: the rest of it is refused
        // at once, with the same text.
        if (placeRefused)
            return Refused(limitText);
        QString reason;
        limitText.clear();
        // A session's connections take a place among the server's; outside a session (the
        // server's own work) there is none to take.
        QString refusal;
        if (TRpcSession::current() && !place.Take(PlaceOwner(), &refusal, ClientTextCall())) {
            placeRefused = true;
            return Refused(refusal);
        }
        if (ConnectSessionToDatabase(name, connection, &lease, &reason) && connection.Connected()) {
            connection.SetNotOpenReason(QString());
            Touch();
            return true;
        }
        return Refused(ConnectionLimitText(reason));
    }

    // The connection stays closed; what the session's methods then meet on it (the errors of a
    // closed connection among them) says the limit that kept it so.
    bool Refused(const QString &text)
    {
        Close();
        limitText = text;
        connection.SetNotOpenReason(text);
        return false;
    }

    void Touch()
    {
        idle.start(SessionConnectionIdleMs());
        // In use again: not to be asked back. A call running client text whose place may not
        // enter that lane now lets go of it and waits in the lane's line.
        if (place.Held() && !place.Take(PlaceOwner(), nullptr, ClientTextCall()) && !databaseName.isEmpty()) {
            Close();
            Connect(chosenName);
        }
    }

    // After each call of the session: one not logged in holds no connection between its calls,
    // nor does a logged-in one when another session waits for a place. The call that logged the
    // session in leaves the client role's connection open for its first screen.
    void CallEnded()
    {
        placeRefused = false;
        const bool loggedIn = SessionLoggedIn();
        const bool justLoggedIn = loggedIn && !loggedInBefore;
        loggedInBefore = loggedIn;
        if (!connection.Connected() || connection.connection().inTransaction())
            return;
        // The call that logged the session in took its place before the login: it counts for
        // the user from now on.
        if (loggedIn && place.Held())
            place.Take(PlaceOwner(), nullptr);
        const bool yield = place.CallEnded();
        if (!loggedIn || yield)
            Close();
        else if (justLoggedIn)
            OpenClientRoleConnection(connection);
    }

    // A transaction never spans calls, but a call that runs longer than the interval keeps its
    // connection until it is done.
    void IdleTimeout()
    {
        if (connection.Connected() && connection.connection().inTransaction())
            Touch();
        else
            Close();
    }

    QObject context;
    QTimer idle;
    std::shared_ptr<TReleaseTarget> target;
    Tx11AdoConnection connection;
    TConnectionLease lease;
    TSessionDbPlace place;
    QString databaseName;
    // As the session named it: empty for the server's default database, whose settings are not
    // those of a database named by a client, so it opens again the way it was chosen.
    QString chosenName;
    QString limitText;
    bool loggedInBefore = false; // at the end of the session's last call
    bool placeRefused = false; // in the call running now
    QList<std::pair<const void *, std::function<void()>>> closing;
};

TSessionConnection::TSessionConnection() : d(std::make_unique<Private>())
{
    liveConnections.fetch_add(1);
}

TSessionConnection::~TSessionConnection()
{
    d.reset();
    // Each session's thread allocates from an arena of its own, and the freed memory of ended
    // sessions stays with the process (measured: about 20 MB after 100 sessions). It is given
    // back when the last connection goes rather than at every session's end, where the trims of
    // many ending sessions would contend for the arenas.
    if (liveConnections.fetch_sub(1) == 1)
        malloc_trim(0);
}

bool TSessionConnection::Open(const QString &name)
{
    d->Close();
    d->databaseName.clear();
    if (!d->Connect(name))
        return false;
    d->databaseName = d->connection.Params().databaseName;
    d->chosenName = name;
    return true;
}

Tx11AdoConnection &TSessionConnection::Connection()
{
    if (d->connection.Connected())
        d->Touch();
    else if (!d->databaseName.isEmpty())
        d->Connect(d->chosenName);
    return d->connection;
}

Tx11AdoConnection &TSessionConnection::Current()
{
    return d->connection;
}

const QString &TSessionConnection::DatabaseName() const
{
    return d->databaseName;
}

const QString &TSessionConnection::LimitText() const
{
    return d->limitText;
}

void TSessionConnection::Release()
{
    d->Close();
}

void TSessionConnection::AddClosingHandler(const void *key, std::function<void()> handler)
{
    RemoveClosingHandler(key);
    d->closing.append({key, std::move(handler)});
}

void TSessionConnection::RemoveClosingHandler(const void *key)
{
    d->closing.removeIf([key](const auto &entry) { return entry.first == key; });
}

std::shared_ptr<TSessionConnection> SessionConnection()
{
    TRpcSession *session = TRpcSession::current();
    if (!session)
        return std::make_shared<TSessionConnection>();
    TSessionConnectionSlot &data = session->data<TSessionConnectionSlot>();
    if (!data.Connection) {
        data.Connection = std::make_shared<TSessionConnection>();
        session->setCallEndHandler([weak = std::weak_ptr<TSessionConnection>(data.Connection)] {
            if (const std::shared_ptr<TSessionConnection> connection = weak.lock())
                connection->d->CallEnded();
        });
    }
    return data.Connection;
}

void SetSessionConnectionIdleMs(int milliseconds)
{
    idleMs.store(milliseconds);
    // A connection a session let go of waits as long for the next session.
    SetKeptConnectionIdleMs(milliseconds);
}

int SessionConnectionIdleMs()
{
    return idleMs.load();
}
