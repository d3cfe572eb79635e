#pragma once

// How a TRpcConnection moves its messages: over TCP or over HTTP.

#include "core/JsonText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>

// An answer as it arrived: its text, and each of its members as the text of its value (views
// into Text), so that a big result can be read without a JSON tree of it.
struct TRpcAnswerText
{
    QByteArray Text;
    QList<TJsonMember> Members;

    // Reads the members of Text, a JSON object; false when it is none. A result array that ends
    // the answer, as the server writes it (its members in name order), is not read through here:
    // it runs to the last ']' before the answer's closing brace, and whoever reads the result
    // reads it once, checking it whole (a data packet of megabytes is read where it landed, in
    // one pass). Anything after the array's end makes that text no JSON value, so that a result
    // that is not the last member is refused by its reader rather than read short.
    bool ReadMembers();

    // The member's value text; a null view when the answer has no such member.
    QByteArrayView Member(QStringView name) const
    {
        for (const TJsonMember &member : Members) {
            if (member.Name == name)
                return member.Value;
        }
        return QByteArrayView();
    }
    // The member's value read whole (an undefined value when there is none).
    QJsonValue MemberValue(QStringView name) const;
};

class TRpcClientTransport
{
public:
    using NotificationHandler = std::function<void(const QJsonObject &notification)>;

    virtual ~TRpcClientTransport() = default;

    // Reaches the server. Raises ERpcConnectionError.
    virtual void connectToServer() = 0;
    // Sends the request and returns the answer with its id (a JSON object with members);
    // notifications that come first go to the handler. Raises ERpcConnectionError (the transport
    // is then disconnected).
    virtual TRpcAnswerText exchange(const QByteArray &request, qint64 id,
                                    const NotificationHandler &onNotification) = 0;
    // Drops the connection at once.
    virtual void disconnect() = 0;
    // Closes the connection, telling the server where the transport needs to (HTTP ends its
    // session). Never raises.
    virtual void close() { disconnect(); }
};
