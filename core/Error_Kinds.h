#pragma once

// The errors whose texts stay English because no client receives them as the server's answer:
// every other text the server sends a client is an entry of its catalogue (core/Server_Texts.h),
// and the catalogue's check (ServerTextsSources) tells these apart by their types.

#include "core/Exception.h"

// An error that is a fault of the program itself (a call out of order, against a class's rules or
// on the wrong thread), never the outcome of what a user asked: its text is for the developer and
// stays English. The server's texts for clients are made from their catalogue (core/Server_Texts.h).
class EProgramError : public Exception
{
public:
    using Exception::Exception;
};

// An error shown only by the process that raises it (the server's own window and log, or a
// client's own reading of an answer), never sent by the server to a client: its text stays English.
class ELocalError : public Exception
{
public:
    using Exception::Exception;
};

// A text for the server's daily log only, never sent to a client (a failure's detail that names
// the server's files and folders or carries the system's own words): it stays English, and a
// helper that returns or passes on such a text marks it so, as the catalogue's check reads it.
inline QString LogDetail(const QString &text)
{
    return text;
}
