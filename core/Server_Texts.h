#pragma once

// The catalogue of the server's texts: every text the server sends a client (refusals, balance
// words, messages) has one entry in Server_Texts.def, with an identifier, its English form and its
// Arabic form. A text that carries values names them %1, %2, ... in both forms. The server makes a
// text by naming its entry (SvrText); the client can tell which entry a received text without
// values is (SvrTextOf), in either language.
//
// The language of a text made on a server session's thread is the session's reading order, which
// starts as the server's language ([Global] GUI of the server's settings, SetServerTextsArabic)
// and which opening a database does not change; on any other thread it is the server's language
// once the server has set one, else the process's reading order (a client's).

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

enum class TSvrText : int {
#define VH_TEXT(id, english, arabic) id,
#include "core/Server_Texts.def"
#undef VH_TEXT
};

struct TSvrTextEntry
{
    TSvrText Id;
    QString Name; // the identifier, for messages of tests and logs
    QString English;
    QString Arabic;
};

// Every entry, in the catalogue's order.
const QList<TSvrTextEntry> &SvrTextEntries();
const TSvrTextEntry &SvrTextEntry(TSvrText id);

// The server's language: true for Arabic. Unset, texts off a session's thread follow the
// process's reading order.
void SetServerTextsArabic(std::optional<bool> arabic);
std::optional<bool> ServerTextsArabic();
// Whether a text made now on this thread is Arabic (see above).
bool SvrTextsInArabic();

// The entry's form in a language, with %1, %2, ... replaced by the values in one pass (a value
// that holds "%2" stays as it is).
QString SvrTextIn(bool arabic, TSvrText id, const QList<QString> &values = {});

namespace svrtext_detail {
inline QString Value(const QString &value)
{
    return value;
}
inline QString Value(QStringView value)
{
    return value.toString();
}
inline QString Value(const char *value)
{
    return QString::fromUtf8(value);
}
inline QString Value(QChar value)
{
    return QString(value);
}
template <class N>
requires std::is_arithmetic_v<N> QString Value(N value)
{
    return QStringLiteral("%1").arg(value);
}
} // namespace svrtext_detail

// The entry in the language of this thread's texts (SvrTextsInArabic), with its values.
template <class... Values>
QString SvrText(TSvrText id, const Values &...values)
{
    return SvrTextIn(SvrTextsInArabic(), id, {svrtext_detail::Value(values)...});
}

// Both forms, the English one first, on lines of their own: for the texts a server sends before a
// session exists (the transport's own refusals of connections, logins and requests), so that each
// line reads in its own direction.
template <class... Values>
QString SvrTextBoth(TSvrText id, const Values &...values)
{
    const QList<QString> list{svrtext_detail::Value(values)...};
    return SvrTextIn(false, id, list) + QStringLiteral("\r\n") + SvrTextIn(true, id, list);
}

// The entry whose English or Arabic form the text is (surrounding spaces aside), among the entries
// that carry no values; nothing for any other text.
std::optional<TSvrText> SvrTextOf(const QString &text);
