#pragma once

// What the check of a client's statement learnt of its text alone, kept by the session for the
// next call that sends exactly the same text: the statement as read (the text the engine runs)
// and the uses of tables it makes, with what its inserts give, and whether it finds no rows
// whatever the tables hold. Only the reading and the classification are kept; the rights of each
// use and the stored names it writes are checked again on every call, since the session's user,
// his rights and the rows change. The session empties it when the copy of the tables it was read
// against is made again (a schema changed).
// A refused text is never kept: it is read, and refused, again.
//
// Bounded by count and by characters (the text and the statement as read), the least recently
// used reading dropped first; a text longer than the bound is not kept.

#include "server/security/Table_Rights.h"

#include <QHash>
#include <QList>
#include <QString>

#include <list>
#include <optional>

struct TClientTextReading
{
    QString sql; // the one statement as read
    QList<TTableUse> uses; // the uses' paths are the call's own
    bool writes = true; // false when it only reads
    bool findsNoRows = false; // ClientStatementFindsNoRows of sql
};

class TClientTextReadings
{
public:
    TClientTextReadings(qsizetype maxTexts, qsizetype maxChars) : m_maxTexts(maxTexts), m_maxChars(maxChars) {}

    // The reading kept for exactly this text, now the most recently used; nothing when none is.
    std::optional<TClientTextReading> find(const QString &text);
    void keep(const QString &text, const TClientTextReading &reading);
    void clear();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    qsizetype chars() const { return m_chars; }

private:
    struct Entry
    {
        QString text;
        TClientTextReading reading;
    };
    using Entries = std::list<Entry>;

    static qsizetype CharsOf(const QString &text, const TClientTextReading &reading)
    {
        return text.size() + reading.sql.size();
    }
    void drop(Entries::iterator entry);

    qsizetype m_maxTexts;
    qsizetype m_maxChars;
    qsizetype m_chars = 0;
    Entries m_entries; // most recently used first
    QHash<QString, Entries::iterator> m_index;
};
