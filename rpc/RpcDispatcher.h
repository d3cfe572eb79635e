#pragma once

// The one dispatcher of the application server: the server classes by name, each with a
// factory and its methods; the login gate; and the error hook.
//
// Register every class before the server starts; the registry is read by many threads later.
// Methods are called "Class.Method" (names compare exactly, letter case included). Each session
// gets its own instance of each class, made on the session's thread at its first call to the
// class and freed there when the session ends.

#include "rpc/RpcBinding.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcMessageBudget.h"
#include "rpc/RpcPartBudget.h"
#include "rpc/RpcProviderHost.h"
#include "rpc/RpcShares.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TRpcLogThrottle;
class TRpcSession;

class TRpcDispatcher
{
public:
    using ErrorHook = std::function<void(const QString &message)>;

    // The error hook's default: the daily-log line "ServerError_" + message (WriteLogLine).
    TRpcDispatcher();
    ~TRpcDispatcher();

    // Publishes class C under the name; its instances are default-constructed, or made by the
    // factory (a callable returning std::unique_ptr<C> or std::shared_ptr<C>). A class that
    // implements IRpcProviderHost also answers AS_GetRecords and AS_ApplyUpdates.
    template <class C>
    TRpcClassBinder<C> registerClass(const QString &name)
    {
        return registerClass<C>(name, [] { return std::make_shared<C>(); });
    }

    template <class C, class F>
    TRpcClassBinder<C> registerClass(const QString &name, F factory)
    {
        TRpcClassEntry &entry = m_classes[name];
        entry.Name = name;
        entry.Factory = [factory]() -> std::shared_ptr<void> { return std::shared_ptr<C>(factory()); };
        if constexpr (std::is_base_of_v<IRpcProviderHost, C>)
            addProviderMethods(
                entry, [](void *instance) { return static_cast<IRpcProviderHost *>(static_cast<C *>(instance)); });
        return TRpcClassBinder<C>(entry);
    }

    // Turns the login gate on: until server code marks a session logged in
    // (TRpcSession::setLoggedIn), it may call only these methods. An entry is a method name
    // ("GetVersion", any class) or a full name ("TMethodAdmin.GetVersion"). Off by default.
    void requireLogin(const QStringList &allowedBeforeLogin);
    bool isAllowedBeforeLogin(const QString &className, const QString &methodName) const;
    bool hasLoginGate() const { return m_allowedBeforeLogin.has_value(); }

    // The most characters of rpc.putPart parts one session may hold without having used them in
    // a call, and of those the most it may hold in memory, not spooled to a file (docs/wire.md,
    // "Long values in parts"). Set before the server starts.
    void setUnclaimedPartsLimit(qint64 characters, qint64 inMemory = rpc::UnclaimedTextInMemoryLimit);
    qint64 unclaimedPartsLimit() const { return m_unclaimedPartsLimit; }
    // The most bytes one answer may take (the message limit; 0: none): a larger one is answered
    // with an error naming the limit instead, and a data packet stops being written at it. Set
    // before the server starts.
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }
    // What the unused parts of all sessions together may hold, shared by every session.
    rpc::TRpcPartBudget &partBudget() const { return *m_partBudget; }
    // The memory of the answers all sessions are building and sending at once, shared by owner
    // (RpcShares.h): an answer charges it as its data packet's text grows, then for its whole
    // message, and gives it back once it has been sent or dropped. An answer past its owner's
    // share, or past what all may hold, is answered with the refusal instead, never cut short.
    rpc::TRpcAnswerBudget &answerBudget() const { return *m_answerBudget; }
    // The memory of the messages both transports are reading at once, shared by owner
    // (RpcMessageBudget.h).
    rpc::TRpcMessageBudget &messageBudget() const { return *m_messageBudget; }
    // Whose sessions share the budgets above together: TRpcSession::owner. Without the login
    // gate, a session not logged in is its own owner.
    QString ownerOf(const TRpcSession &session) const;

    // Receives the text of every error answer and transport failure. Called from any of the
    // server's threads at once: it must be thread-safe.
    void setErrorHook(ErrorHook hook);
    void reportError(const QString &message) const;
    // A line about a client of the address that has not logged in: counted by address
    // (RpcLogThrottle.h) on its way to the error hook, so that such clients cannot grow the log
    // without bound. sweepReports writes the counts of the minutes that are over (the server
    // calls it every second at most), flushReports every count (at the server's stop).
    void reportFrom(const QString &address, const QString &message) const;
    void sweepReports() const;
    void flushReports() const;

    // Every published method as "Class.Method", sorted.
    QStringList methodNames() const;
    // The guard a method ("Class.Method") was published with; none for a method without one.
    std::optional<TRpcGuard> methodGuard(const QString &fullName) const;
    // The methods whose guard lets them be called before login, as "Class.Method".
    QStringList methodsAllowedBeforeLogin() const;

    // Runs a request of the session and returns the answer message, in the pieces it was written
    // in (a data packet's text stays where the provider wrote it). Call on the session's thread.
    // Never throws: every failure becomes an error answer.
    rpc::TMessagePieces answer(TRpcSession &session, const QByteArray &request, const TRpcNotifier &notify) const;
    rpc::TMessagePieces answer(TRpcSession &session, const rpc::TRpcRequest &request, const TRpcNotifier &notify) const;
    // The same answer in one array.
    QByteArray dispatch(TRpcSession &session, const QByteArray &request, const TRpcNotifier &notify) const;
    QByteArray dispatch(TRpcSession &session, const rpc::TRpcRequest &request, const TRpcNotifier &notify) const;

private:
    static void addProviderMethods(TRpcClassEntry &entry, std::function<IRpcProviderHost *(void *)> host);
    TRpcAnswer invoke(TRpcSession &session, const rpc::TRpcRequest &request, const TRpcNotifier &notify) const;
    QByteArray answerPart(TRpcSession &session, const rpc::TRpcRequest &request, const TRpcNotifier &notify) const;
    QByteArray errorAnswer(const TRpcSession &session, const QJsonValue &id, TRpcErrorCode code,
                           const QString &message) const;

    QHash<QString, TRpcClassEntry> m_classes;
    std::optional<QSet<QString>> m_allowedBeforeLogin;
    ErrorHook m_errorHook;
    std::unique_ptr<TRpcLogThrottle> m_reports;
    qint64 m_unclaimedPartsLimit = rpc::DefaultUnclaimedPartsLimit;
    qint64 m_unclaimedInMemoryLimit = rpc::UnclaimedTextInMemoryLimit;
    qint64 m_answerLimit = 0;
    std::unique_ptr<rpc::TRpcPartBudget> m_partBudget = std::make_unique<rpc::TRpcPartBudget>();
    std::unique_ptr<rpc::TRpcAnswerBudget> m_answerBudget = std::make_unique<rpc::TRpcAnswerBudget>();
    std::unique_ptr<rpc::TRpcMessageBudget> m_messageBudget = std::make_unique<rpc::TRpcMessageBudget>();
};
