#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcRpc)

namespace rpc {

// The most characters of a client's text that reach the log before its login.
constexpr qsizetype MaxLogTextLength = 300;

// The text, or its start with the full length when it is longer than MaxLogTextLength: a
// client that has not logged in cannot fill the log with a huge method name or frame.
inline QString LogText(const QString &text)
{
    if (text.size() <= MaxLogTextLength)
        return text;
    return text.left(MaxLogTextLength) + QStringLiteral("... (%1 characters)").arg(text.size());
}

} // namespace rpc
