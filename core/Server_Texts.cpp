/*
 * Builds the catalogue once from Server_Texts.def, then serves it both ways: from an identifier to
 * a worded text, and from a received text back to its identifier. SvrTextsInArabic picks the
 * language from the thread's reading order or the atomic server setting, and SvrTextIn fills in
 * the values. The catalogue and the reverse table are built on first use and are only read
 * afterwards, so threads share them without a lock.
 */
#include "core/Server_Texts.h"

#include "core/Exception.h"

#include <QHash>

#include <atomic>

namespace {

// -1 unset, 0 English, 1 Arabic.
std::atomic<int> g_serverArabic{-1};

QList<TSvrTextEntry> MakeEntries()
{
    QList<TSvrTextEntry> entries;
#define VH_TEXT(id, english, arabic)                                                                                   \
    entries.append(                                                                                                    \
        TSvrTextEntry{TSvrText::id, QStringLiteral(#id), QString::fromUtf8(english), QString::fromUtf8(arabic)});
#include "core/Server_Texts.def"
#undef VH_TEXT
    return entries;
}

bool HasValues(const QString &form)
{
    for (qsizetype at = 0; at + 1 < form.size(); ++at) {
        if (form.at(at) == u'%' && form.at(at + 1).isDigit())
            return true;
    }
    return false;
}

} // namespace

const QList<TSvrTextEntry> &SvrTextEntries()
{
    static const QList<TSvrTextEntry> entries = MakeEntries();
    return entries;
}

// The enum and the list expand the same .def file in the same order, so the identifier's number is
// its place in the list.
const TSvrTextEntry &SvrTextEntry(TSvrText id)
{
    return SvrTextEntries().at(int(id));
}

void SetServerTextsArabic(std::optional<bool> arabic)
{
    g_serverArabic.store(arabic ? int(*arabic) : -1);
}

std::optional<bool> ServerTextsArabic()
{
    const int value = g_serverArabic.load();
    if (value < 0)
        return std::nullopt;
    return value == 1;
}

bool SvrTextsInArabic()
{
    if (HasThreadReadingOrder())
        return IsRightToLeft();
    return ServerTextsArabic().value_or(IsRightToLeft());
}

QString SvrTextIn(bool arabic, TSvrText id, const QList<QString> &values)
{
    const TSvrTextEntry &entry = SvrTextEntry(id);
    const QString &form = arabic ? entry.Arabic : entry.English;
    if (values.isEmpty())
        return form;
    QString text;
    text.reserve(form.size());
    for (qsizetype at = 0; at < form.size(); ++at) {
        if (form.at(at) == u'%' && at + 1 < form.size() && form.at(at + 1).isDigit()) {
            qsizetype end = at + 1;
            int number = 0;
            // Takes digits only while the number stays within the count of values: with one value
            // "%12" gives value 1 followed by "2", with twelve it gives value 12. "%0", or "%3"
            // with two values, stays as written.
            while (end < form.size() && form.at(end).isDigit()
                   && number * 10 + form.at(end).digitValue() <= values.size()) {
                number = number * 10 + form.at(end).digitValue();
                ++end;
            }
            if (number >= 1 && number <= values.size()) {
                text += values.at(number - 1);
                at = end - 1;
                continue;
            }
        }
        text += form.at(at);
    }
    return text;
}

std::optional<TSvrText> SvrTextOf(const QString &text)
{
    static const QHash<QString, TSvrText> byForm = [] {
        QHash<QString, TSvrText> forms;
        for (const TSvrTextEntry &entry : SvrTextEntries()) {
            // Once filled in, such a form no longer equals its catalogue text, so a lookup by
            // whole text could not find it.
            if (HasValues(entry.English) || HasValues(entry.Arabic))
                continue;
            forms.insert(entry.English.trimmed(), entry.Id);
            forms.insert(entry.Arabic.trimmed(), entry.Id);
        }
        return forms;
    }();
    const auto found = byForm.constFind(text.trimmed());
    if (found == byForm.constEnd())
        return std::nullopt;
    return *found;
}
