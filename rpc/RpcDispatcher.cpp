#include "rpc/RpcDispatcher.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "data/PacketJson.h"
#include "data/Provider.h"
#include "rpc/RpcLog_p.h"
#include "rpc/RpcLogThrottle.h"
#include "rpc/RpcSession.h"
#include "rpc/RpcSpool.h"
#include "rpc/RpcStream.h"

#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>
#include <map>

Q_LOGGING_CATEGORY(lcRpc, "varnhold.rpc")

namespace rpc::detail {

void CheckParamCount(const QJsonArray &params, int expected, const TRpcCallContext &context)
{
    if (params.size() != expected)
        throw ERpcError(TRpcErrorCode::InvalidParams,
                        SvrText(TSvrText::MethodTakesParameters, context.Method, expected, params.size()));
}

} // namespace rpc::detail

namespace {

IDataProvider &ProviderOf(IRpcProviderHost *host, const TRpcCallContext &context)
{
    IDataProvider *provider = host ? host->dataProvider() : nullptr;
    if (!provider)
        throw Exception(SvrText(TSvrText::ClassHasNoDataProvider, context.Method));
    return *provider;
}

// A part of a long value: text, or the Latin-1 letters of a stream's Base64.
struct TPart
{
    QString Text;
    QByteArray Base64;
    bool IsStream = false;

    qint64 size() const { return IsStream ? Base64.size() : Text.size(); }
};

// A long value of an answer waiting to be fetched: text kept as it is, or a stream whose parts
// are read and encoded as they are asked for.
struct TOutgoingValue
{
    QString Text;
    TRpcStream Stream;

    qint64 length() const { return Stream.isNull() ? Text.size() : Stream.base64Length(); }
    TPart part(qint64 offset) const
    {
        if (Stream.isNull())
            return TPart{rpc::TextPart(Text, offset), {}, false};
        return TPart{{}, Stream.base64(offset, rpc::PartSize), true};
    }
};

// The long values of a session in transit: the parts of parameters received so far, by the
// client's number, and the answers' values waiting to be fetched, by the server's number.
struct TSessionParts
{
    std::map<qint64, rpc::TRpcSpooledValue> Incoming;
    qint64 IncomingSize = 0; // the characters of Incoming, all numbers together
    std::map<qint64, TOutgoingValue> Outgoing;
    qint64 LastOutgoing = 0;
};

// The characters of the session's unused parts that lie in memory (not spooled to a file).
qint64 UnclaimedInMemory(const TSessionParts &parts)
{
    qint64 characters = 0;
    for (const auto &[number, value] : parts.Incoming)
        characters += value.isSpooled() ? 0 : value.length();
    return characters;
}

QString TooManyPartsText(const QString &method, qint64 limit, bool inMemory)
{
    return inMemory ? SvrText(TSvrText::TheSessionsUnusedPartsKeptIn, method, limit)
                    : SvrText(TSvrText::TheSessionsUnusedPartsWouldPass, method, limit);
}

// rpc.putPart [number, text]: adds the text to the parameter's parts; answers its length so far.
// A part is at most rpc::PartSize characters and its number is 0 or more. The parts a session
// holds and has not used in a call are at most `limit` characters in all, and of those at most
// `inMemory` in memory: a part that would pass either, or a total of all sessions or the owner's
// share of it (the budget), is refused and every unclaimed part of the session is dropped.
QJsonArray PutPart(TSessionParts &parts, const QJsonArray &params, const TRpcCallContext &context, qint64 limit,
                   qint64 inMemory, rpc::TRpcPartBudget &budget, const QString &owner)
{
    rpc::detail::CheckParamCount(params, 2, context);
    const qint64 number = rpc::detail::ReadParam<qint64>(params.at(0), 0, context);
    const QString part = rpc::detail::ReadParam<QString>(params.at(1), 1, context);
    if (number < 0)
        throw ERpcError(TRpcErrorCode::InvalidParams,
                        SvrText(TSvrText::TheValueNumberIsNegative, context.Method, number));
    if (part.size() > rpc::PartSize)
        throw ERpcError(TRpcErrorCode::InvalidParams,
                        SvrText(TSvrText::APartOfCharactersIsOver, context.Method, part.size(), rpc::PartSize));
    if (parts.IncomingSize + part.size() > limit) {
        parts.Incoming.clear();
        parts.IncomingSize = 0;
        throw ERpcError(TRpcErrorCode::InvalidParams, TooManyPartsText(context.Method, limit, false));
    }
    rpc::TRpcSpooledValue &value = parts.Incoming.try_emplace(number, &budget, owner).first->second;
    const qint64 before = value.length();
    try {
        value.append(part);
    } catch (const ERpcError &) {
        // A total of all sessions reached.
        parts.Incoming.clear();
        parts.IncomingSize = 0;
        throw;
    } catch (...) {
        // A part that could not be kept (the disk full): the value is incomplete, so it goes.
        parts.IncomingSize -= before;
        parts.Incoming.erase(number);
        throw;
    }
    parts.IncomingSize += part.size();
    if (!value.isSpooled() && UnclaimedInMemory(parts) > inMemory) {
        parts.Incoming.clear();
        parts.IncomingSize = 0;
        throw ERpcError(TRpcErrorCode::InvalidParams, TooManyPartsText(context.Method, inMemory, true));
    }
    return QJsonArray{value.length()};
}

// rpc.getPart [number, offset]: the part of the answer's value from the offset (any offset up to
// its length, in any order, again if asked); the value is dropped once its last part has gone,
// or when a stream's file can no longer give its part.
TPart GetPart(TSessionParts &parts, const QJsonArray &params, const TRpcCallContext &context)
{
    rpc::detail::CheckParamCount(params, 2, context);
    const qint64 number = rpc::detail::ReadParam<qint64>(params.at(0), 0, context);
    const qint64 offset = rpc::detail::ReadParam<qint64>(params.at(1), 1, context);
    const auto value = parts.Outgoing.find(number);
    if (value == parts.Outgoing.end() || offset < 0 || offset > value->second.length())
        throw ERpcError(TRpcErrorCode::InvalidParams, SvrText(TSvrText::NoValueFrom, context.Method, number, offset));
    TPart part;
    try {
        part = value->second.part(offset);
    } catch (...) {
        parts.Outgoing.erase(value);
        throw;
    }
    if (offset + part.size() >= value->second.length())
        parts.Outgoing.erase(value);
    return part;
}

// Puts the received values in place of their references among the parameters: text as it is; a
// spooled stream is kept in the call's scope by the parameter's position, the parameter itself
// left null, so that no JSON a client sends can stand for a spooled value.
QJsonArray JoinParts(TRpcSession &session, QJsonArray params, const QString &method, rpc::TRpcSpoolScope &scope)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        const qint64 number = rpc::PartsNumber(params.at(i));
        if (number < 0)
            continue;
        TSessionParts &parts = session.data<TSessionParts>();
        rpc::TRpcSpooledValue value;
        if (const auto found = parts.Incoming.find(number); found != parts.Incoming.end()) {
            value = std::move(found->second);
            parts.Incoming.erase(found);
        }
        parts.IncomingSize -= value.length();
        if (value.length() != params.at(i).toObject().value(rpc::LengthKey).toInteger(-1))
            throw ERpcError(TRpcErrorCode::InvalidParams, SvrText(TSvrText::ParameterPartsMissing, i + 1, method));
        if (value.isSpooled()) {
            scope.add(i, std::move(value));
            params[i] = QJsonValue::Null;
        } else {
            params[i] = value.text();
        }
    }
    return params;
}

// Drops the oldest files a session serves beyond rpc::MaxServedFiles, so that a client that
// never fetches its streams cannot hold the server's descriptors.
void DropOldestFiles(TSessionParts &parts)
{
    qsizetype files = 0;
    for (const auto &[number, value] : parts.Outgoing)
        files += value.Stream.isFile() ? 1 : 0;
    for (auto it = parts.Outgoing.begin(); files > rpc::MaxServedFiles && it != parts.Outgoing.end();) {
        if (it->second.Stream.isFile()) {
            it = parts.Outgoing.erase(it);
            --files;
        } else {
            ++it;
        }
    }
}

// Keeps every value of the answer longer than a part for rpc.getPart, and answers its reference:
// a text as it is, a stream the method answered (RpcStream.h) as its open file or bytes.
QJsonArray SplitLongValues(TRpcSession &session, QJsonArray result, rpc::TRpcAnswerStreams &streams)
{
    for (qsizetype i = 0; i < result.size(); ++i) {
        TOutgoingValue value;
        value.Stream = streams.take(result.at(i));
        if (value.Stream.isNull()) {
            if (!result.at(i).isString() || result.at(i).toString().size() <= rpc::PartSize)
                continue;
            value.Text = result.at(i).toString();
        }
        TSessionParts &parts = session.data<TSessionParts>();
        const qint64 number = ++parts.LastOutgoing;
        result[i] = rpc::PartsReference(number, value.length());
        parts.Outgoing.emplace(number, std::move(value));
        DropOldestFiles(parts);
    }
    return result;
}

} // namespace

TRpcDispatcher::TRpcDispatcher()
    : m_errorHook([](const QString &message) { WriteLogLine(QStringLiteral("ServerError_") + message); }),
      m_reports(std::make_unique<TRpcLogThrottle>([this](const QString &line) { reportError(line); }))
{}

TRpcDispatcher::~TRpcDispatcher() = default;

void TRpcDispatcher::addProviderMethods(TRpcClassEntry &entry, std::function<IRpcProviderHost *(void *)> host)
{
    entry.Methods.insert(QStringLiteral("AS_GetRecords"),
                         [host](void *instance, const QJsonArray &params, const TRpcCallContext &context) {
                             rpc::detail::CheckParamCount(params, 1, context);
                             const QString providerName = rpc::detail::ReadParam<QString>(params.at(0), 0, context);
                             // The packet's text goes out where the provider wrote it, never as a JSON tree.
                             return TRpcAnswer::ValueText(
                                 ProviderOf(host(instance), context).GetRecordsJson(providerName));
                         });
    entry.Methods.insert(QStringLiteral("AS_ApplyUpdates"),
                         [host](void *instance, const QJsonArray &params, const TRpcCallContext &context) {
                             rpc::detail::CheckParamCount(params, 3, context);
                             const QString providerName = rpc::detail::ReadParam<QString>(params.at(0), 0, context);
                             const TDelta delta = rpc::detail::ReadParam<TDelta>(params.at(1), 1, context);
                             const int maxErrors = rpc::detail::ReadParam<int>(params.at(2), 2, context);
                             const TApplyResult result =
                                 ProviderOf(host(instance), context).ApplyUpdates(providerName, delta, maxErrors);
                             return QJsonArray{result.ToJsonObject(delta.Fields)};
                         });
}

void TRpcDispatcher::requireLogin(const QStringList &allowedBeforeLogin)
{
    m_allowedBeforeLogin = QSet<QString>(allowedBeforeLogin.cbegin(), allowedBeforeLogin.cend());
}

bool TRpcDispatcher::isAllowedBeforeLogin(const QString &className, const QString &methodName) const
{
    return !m_allowedBeforeLogin || m_allowedBeforeLogin->contains(methodName)
        || m_allowedBeforeLogin->contains(className + QLatin1Char('.') + methodName);
}

void TRpcDispatcher::setUnclaimedPartsLimit(qint64 characters, qint64 inMemory)
{
    m_unclaimedPartsLimit = characters;
    m_unclaimedInMemoryLimit = inMemory;
}

QString TRpcDispatcher::ownerOf(const TRpcSession &session) const
{
    if (!hasLoginGate() && !session.isLoggedIn())
        return QStringLiteral("session ") + session.id();
    return session.owner();
}

void TRpcDispatcher::setErrorHook(ErrorHook hook)
{
    m_errorHook = std::move(hook);
}

void TRpcDispatcher::reportError(const QString &message) const
{
    if (m_errorHook)
        m_errorHook(message);
}

void TRpcDispatcher::reportFrom(const QString &address, const QString &message) const
{
    m_reports->write(address, message);
}

void TRpcDispatcher::sweepReports() const
{
    m_reports->sweep();
}

void TRpcDispatcher::flushReports() const
{
    m_reports->flush();
}

QStringList TRpcDispatcher::methodNames() const
{
    QStringList names;
    for (const TRpcClassEntry &entry : m_classes) {
        for (auto it = entry.Methods.cbegin(); it != entry.Methods.cend(); ++it)
            names.append(entry.Name + QLatin1Char('.') + it.key());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<TRpcGuard> TRpcDispatcher::methodGuard(const QString &fullName) const
{
    const qsizetype dot = fullName.indexOf(QLatin1Char('.'));
    const auto entry = m_classes.constFind(fullName.left(std::max<qsizetype>(dot, 0)));
    if (dot < 0 || entry == m_classes.constEnd() || !entry->Guards.contains(fullName.mid(dot + 1)))
        return std::nullopt;
    return entry->Guards.value(fullName.mid(dot + 1));
}

QStringList TRpcDispatcher::methodsAllowedBeforeLogin() const
{
    QStringList names;
    for (const TRpcClassEntry &entry : m_classes) {
        for (auto it = entry.Guards.cbegin(); it != entry.Guards.cend(); ++it) {
            if (it->BeforeLogin)
                names.append(entry.Name + QLatin1Char('.') + it.key());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray TRpcDispatcher::errorAnswer(const TRpcSession &session, const QJsonValue &id, TRpcErrorCode code,
                                       const QString &message) const
{
    // Before the login anyone may send anything: what reaches the log is cut short, and counted
    // by the client's address.
    if (hasLoginGate() && !session.isLoggedIn())
        reportFrom(session.info().PeerAddress, rpc::LogText(message));
    else
        reportError(message);
    return rpc::ErrorJson(id, code, message);
}

QByteArray TRpcDispatcher::dispatch(TRpcSession &session, const QByteArray &request, const TRpcNotifier &notify) const
{
    return answer(session, request, notify).joined();
}

QByteArray TRpcDispatcher::dispatch(TRpcSession &session, const rpc::TRpcRequest &request,
                                    const TRpcNotifier &notify) const
{
    return answer(session, request, notify).joined();
}

rpc::TMessagePieces TRpcDispatcher::answer(TRpcSession &session, const QByteArray &request,
                                           const TRpcNotifier &notify) const
{
    rpc::TRpcRequest parsed;
    TRpcErrorCode code;
    QString error;
    if (!rpc::ParseRequest(request, parsed, code, error))
        return errorAnswer(session, parsed.Id, code, error);
    return answer(session, parsed, notify);
}

rpc::TMessagePieces TRpcDispatcher::answer(TRpcSession &session, const rpc::TRpcRequest &request,
                                           const TRpcNotifier &notify) const
{
    try {
        if (request.Method == rpc::GetPartMethod)
            return answerPart(session, request, notify);
        // No client could read an answer past the message limit: none is built. The answer's
        // memory is charged as its packet grows, in its turn among its user's answers (from here,
        // its start), and kept charged until it has been sent.
        auto charge = std::make_shared<rpc::TRpcAnswerCharge>(m_answerBudget.get(), ownerOf(session));
        const TAnswerLimitScope limit(m_answerLimit, [&charge](qint64 more) { charge->take(more); });
        TRpcAnswer answer = invoke(session, request, notify);
        rpc::TMessagePieces message = answer.ValueJson.isEmpty()
            ? rpc::ResultJson(request.Id, answer.Values)
            : rpc::ResultWithValueText(request.Id, std::move(answer.ValueJson));
        if (m_answerLimit > 0 && message.size() > m_answerLimit)
            return errorAnswer(session, request.Id, TRpcErrorCode::ServerException, AnswerOverLimitText(m_answerLimit));
        charge->finish(message.size());
        message.Hold = std::move(charge);
        return message;
    } catch (const ERpcError &e) {
        return errorAnswer(session, request.Id, e.code(), e.message());
    } catch (const std::exception &e) {
        return errorAnswer(session, request.Id, TRpcErrorCode::ServerException, ErrorText(e));
    } catch (...) {
        return errorAnswer(session, request.Id, TRpcErrorCode::ServerException,
                           SvrText(TSvrText::UnknownServerError, request.Method));
    }
}

// rpc.getPart: a stream's part is put into the answer as its letters are, not through the
// JSON writer.
QByteArray TRpcDispatcher::answerPart(TRpcSession &session, const rpc::TRpcRequest &request,
                                      const TRpcNotifier &notify) const
{
    if (!session.isLoggedIn() && hasLoginGate())
        throw ERpcError(TRpcErrorCode::NotLoggedIn, SvrText(TSvrText::NotAvailableBeforeLogin, request.Method));
    const TPart part = GetPart(session.data<TSessionParts>(), request.Params,
                               TRpcCallContext{request.Method, request.Id, notify});
    return part.IsStream ? rpc::PartResultJson(request.Id, part.Base64)
                         : rpc::ResultJson(request.Id, QJsonArray{part.Text});
}

TRpcAnswer TRpcDispatcher::invoke(TRpcSession &session, const rpc::TRpcRequest &request,
                                  const TRpcNotifier &notify) const
{
    const qsizetype dot = request.Method.indexOf(QLatin1Char('.'));
    const QString className = request.Method.left(std::max<qsizetype>(dot, 0));
    const QString methodName = dot < 0 ? request.Method : request.Method.mid(dot + 1);
    const TRpcCallContext context{request.Method, request.Id, notify};
    const bool partMethod = request.Method == rpc::PutPartMethod;
    const auto entry = m_classes.constFind(className);
    if (!partMethod && (entry == m_classes.constEnd() || !entry->Methods.contains(methodName)))
        throw ERpcError(TRpcErrorCode::MethodNotFound, SvrText(TSvrText::ServerMethodNotFound, request.Method));
    if (!session.isLoggedIn() && (partMethod ? hasLoginGate() : !isAllowedBeforeLogin(className, methodName)))
        throw ERpcError(TRpcErrorCode::NotLoggedIn, SvrText(TSvrText::NotAvailableBeforeLogin, request.Method));
    if (request.Method == rpc::PutPartMethod)
        return PutPart(session.data<TSessionParts>(), request.Params, context, m_unclaimedPartsLimit,
                       m_unclaimedInMemoryLimit, *m_partBudget, ownerOf(session));
    rpc::TRpcSpoolScope spooled; // the spooled streams live until the method has returned
    const QJsonArray params = JoinParts(session, request.Params, request.Method, spooled);
    const auto guard = entry->Guards.constFind(methodName);
    if (guard != entry->Guards.constEnd() && guard->Check)
        guard->Check(request.Method, params);
    session.setCallRunsClientText(guard != entry->Guards.constEnd() && guard->ClientText);
    const auto laneEnds = qScopeGuard([&session] { session.setCallRunsClientText(false); });
    void *instance = session.instance(*entry);
    rpc::TRpcAnswerStreams streams; // the streams the answer keeps for rpc.getPart
    TRpcAnswer answer = entry->Methods.value(methodName)(instance, params, context);
    if (answer.ValueJson.isEmpty())
        answer.Values = SplitLongValues(session, std::move(answer.Values), streams);
    return answer;
}
