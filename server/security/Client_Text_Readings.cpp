/*
 * Keeps readings in a list ordered by last use, with a hash from each text to its list position.
 * The list, the hash and the character total must change together. A hit moves to the front;
 * keep() drops from the back until the new reading fits.
 */
#include "server/security/Client_Text_Readings.h"

std::optional<TClientTextReading> TClientTextReadings::find(const QString &text)
{
    const auto found = m_index.constFind(text);
    if (found == m_index.cend())
        return std::nullopt;
    // Splicing leaves list iterators valid, so the index needs no update.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().reading;
}

void TClientTextReadings::keep(const QString &text, const TClientTextReading &reading)
{
    if (const auto found = m_index.find(text); found != m_index.end())
        drop(*found);
    const qsizetype chars = CharsOf(text, reading);
    if (m_maxTexts <= 0 || chars > m_maxChars)
        return;
    while (!m_entries.empty() && (size() >= m_maxTexts || m_chars + chars > m_maxChars))
        drop(std::prev(m_entries.end()));
    m_entries.push_front(Entry{text, reading});
    m_index.insert(text, m_entries.begin());
    m_chars += chars;
}

void TClientTextReadings::clear()
{
    m_index.clear();
    m_entries.clear();
    m_chars = 0;
}

void TClientTextReadings::drop(Entries::iterator entry)
{
    m_chars -= CharsOf(entry->text, entry->reading);
    m_index.remove(entry->text);
    m_entries.erase(entry);
}
