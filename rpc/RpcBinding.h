#pragma once

// Publishing a server class's methods without hand-written JSON:
//
//   dispatcher.registerClass<TMethodAdmin>("TMethodAdmin")
//       .registerMethod("GetVersion", &TMethodAdmin::GetVersion)
//       .registerMethod("GetConnectionType", &TMethodAdmin::GetConnectionType);
//
// Parameters are read by position with the mappings of RpcValue.h. A parameter taken by
// non-const reference is an out or var parameter: the client sends its value (null for an out
// parameter, which then starts as the type's default), and its value after the call follows the
// return value in the answer: [return value (null for void), out and var values in order]. A
// TRpcCallback parameter is a progress callback and never part of the answer. A wrong count or
// type is answered with an InvalidParams error naming the parameter.

#include "rpc/RpcCallback.h"
#include "rpc/RpcError.h"
#include "rpc/RpcSpool.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcValue.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// What a method answers: the answer's array, or the text of the array's one value when the
// method wrote it itself (a data packet written as its rows are read), which the answer carries
// as it is: the envelope is written around it, and the text is never copied into it.
struct TRpcAnswer
{
    TRpcAnswer(QJsonArray values) : Values(std::move(values)) {}
    static TRpcAnswer ValueText(QByteArray valueJson)
    {
        TRpcAnswer answer{QJsonArray()};
        answer.ValueJson = std::move(valueJson);
        return answer;
    }

    QJsonArray Values;
    QByteArray ValueJson; // when not empty: the array's one value, and Values is unused
};

// Runs one method on an instance of its class: the parameters in, the answer out.
using TRpcInvoker = std::function<TRpcAnswer(void *instance, const QJsonArray &params, const TRpcCallContext &context)>;

// What a method asks of the caller before it runs: a check that raises (an Exception with the
// reason) to refuse the call, given the method's full name and its parameters as they arrived;
// the text that says what it asks; and whether it may be called before login (the dispatcher's
// login gate, requireLogin, lists those).
struct TRpcGuard
{
    QString Text;
    bool BeforeLogin = false;
    // The method runs a client's SQL text (a lookup, Exec, a provider's client SQL): its calls
    // take their database place in the lane of client text (TRpcSession::callRunsClientText).
    bool ClientText = false;
    std::function<void(const QString &method, const QJsonArray &params)> Check;
};

// A published class: how to make a session's instance, and its methods by name, each with the
// guard it was published with (none: any caller the login gate lets through).
struct TRpcClassEntry
{
    QString Name;
    std::function<std::shared_ptr<void>()> Factory;
    QHash<QString, TRpcInvoker> Methods;
    QHash<QString, TRpcGuard> Guards;
};

namespace rpc::detail {

template <class A>
inline constexpr bool IsCallback = std::is_same_v<std::remove_cvref_t<A>, TRpcCallback>;

template <class A>
inline constexpr bool IsOut =
    std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>> && !IsCallback<A>;

template <class A>
std::remove_cvref_t<A> ReadParam(const QJsonValue &value, int index, const TRpcCallContext &context)
{
    using V = std::remove_cvref_t<A>;
    try {
        if constexpr (IsCallback<A>) {
            return TRpcCallback::fromParam(value, context);
        } else {
            // A long parameter spooled for the call (RpcSpool.h), known by its position alone: a
            // stream is read from its file.
            if (rpc::TRpcSpooledValue *spooled = rpc::SpooledParameter(index)) {
                if constexpr (std::is_same_v<V, QByteArray>)
                    return spooled->bytes();
                else
                    return TRpcValue<V>::fromJson(spooled->text());
            }
            if (IsOut<A> && value.isNull())
                return V{};
            return TRpcValue<V>::fromJson(value);
        }
    } catch (const Exception &e) {
        throw ERpcError(TRpcErrorCode::InvalidParams,
                        SvrText(TSvrText::ParameterError, index + 1, context.Method, e.message()));
    }
}

template <class A, class V>
void AppendOut(QJsonArray &result, const V &value)
{
    if constexpr (IsOut<A>)
        result.append(TRpcValue<std::remove_cvref_t<A>>::toJson(value));
}

void CheckParamCount(const QJsonArray &params, int expected, const TRpcCallContext &context);

template <class C, class R, class... A, class F, std::size_t... I>
QJsonArray InvokeWith(const F &call, C &object, const QJsonArray &params, const TRpcCallContext &context,
                      std::index_sequence<I...>)
{
    CheckParamCount(params, int(sizeof...(A)), context);
    // Braced initialisation reads the parameters in order, so the first bad one is named.
    std::tuple<std::remove_cvref_t<A>...> args{ReadParam<A>(params.at(qsizetype(I)), int(I), context)...};
    QJsonArray result;
    if constexpr (std::is_void_v<R>) {
        call(object, std::get<I>(args)...);
        result.append(QJsonValue::Null);
    } else {
        result.append(TRpcValue<std::remove_cvref_t<R>>::toJson(call(object, std::get<I>(args)...)));
    }
    (AppendOut<A>(result, std::get<I>(args)), ...);
    return result;
}

template <class C, class R, class... A, class F>
TRpcInvoker MakeInvoker(F call)
{
    return [call](void *instance, const QJsonArray &params, const TRpcCallContext &context) {
        return InvokeWith<C, R, A...>(call, *static_cast<C *>(instance), params, context,
                                      std::index_sequence_for<A...>{});
    };
}

} // namespace rpc::detail

template <class C>
class TRpcClassBinder
{
public:
    explicit TRpcClassBinder(TRpcClassEntry &entry) : m_entry(&entry) {}

    template <class R, class... A>
    TRpcClassBinder &registerMethod(const QString &name, R (C::*method)(A...))
    {
        m_entry->Methods.insert(name, rpc::detail::MakeInvoker<C, R, A...>([method](C &object, auto &...args) -> R {
                                    return (object.*method)(args...);
                                }));
        return *this;
    }

    template <class R, class... A>
    TRpcClassBinder &registerMethod(const QString &name, R (C::*method)(A...) const)
    {
        m_entry->Methods.insert(name, rpc::detail::MakeInvoker<C, R, A...>([method](C &object, auto &...args) -> R {
                                    return (object.*method)(args...);
                                }));
        return *this;
    }

    // The method, published with the guard the dispatcher runs before it.
    template <class M>
    TRpcClassBinder &registerMethod(const QString &name, M method, TRpcGuard guard)
    {
        registerMethod(name, method);
        return guardMethod(name, std::move(guard));
    }

    // Gives a method published already (the provider methods among them) its guard.
    TRpcClassBinder &guardMethod(const QString &name, TRpcGuard guard)
    {
        m_entry->Guards.insert(name, std::move(guard));
        return *this;
    }

private:
    TRpcClassEntry *m_entry;
};
