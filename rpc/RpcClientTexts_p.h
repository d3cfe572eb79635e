/*
 * Wraps the SvrText() entries for connection failures in functions whose parameters fix what each
 * text is filled with, and keeps no state.
 */
#pragma once

// The client's own error texts, in the user's language.

#include "core/Exception.h"
#include "core/Server_Texts.h"

namespace rpc {

inline QString CannotConnectText(const QString &host, int port, const QString &reason)
{
    return SvrText(TSvrText::CannotConnectToTheServerAt, host, port, reason);
}

inline QString ConnectionLostText()
{
    return SvrText(TSvrText::TheConnectionToTheServerWas);
}

inline QString NoAnswerText(int milliseconds)
{
    // Exactly 1000 ms takes the singular text; other times are given in seconds with up to six
    // significant digits, so 1500 reads "1.5" and 30000 reads "30".
    if (milliseconds == 1000)
        return SvrText(TSvrText::TheServerDidNotAnswerWithinOneSecond);
    return SvrText(TSvrText::TheServerDidNotAnswerWithin, QString::number(milliseconds / 1000.0, 'g', 6));
}

inline QString NotConnectedText()
{
    return SvrText(TSvrText::NotConnectedToTheServer);
}

inline QString SessionEndedText()
{
    return SvrText(TSvrText::TheSessionWithTheServerHas);
}

inline QString BadAnswerText(const QString &detail)
{
    return SvrText(TSvrText::InvalidAnswerFromTheServer, detail);
}

} // namespace rpc
