// The catalogue of the server's texts: every entry has both forms with the same values, the
// forms a client may be told apart by are unique, values go in once, and the language follows
// the server's setting and a session's reading order. ServerTextsSources reads the code of the
// layers that answer clients: a text made there outside the catalogue fails it.

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

QList<int> Placeholders(const QString &form)
{
    QList<int> numbers;
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    for (auto it = placeholder.globalMatch(form); it.hasNext();) {
        const int number = it.next().captured(1).toInt();
        if (!numbers.contains(number))
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool HasArabicLetter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

class ServerLanguageScope
{
public:
    explicit ServerLanguageScope(std::optional<bool> arabic) : m_previous(ServerTextsArabic())
    {
        SetServerTextsArabic(arabic);
    }
    ~ServerLanguageScope() { SetServerTextsArabic(m_previous); }

private:
    std::optional<bool> m_previous;
};

} // namespace

TEST(ServerTexts, EveryEntryHasBothFormsWithTheSameValues)
{
    QSet<QString> names;
    for (const TSvrTextEntry &entry : SvrTextEntries()) {
        SCOPED_TRACE(entry.Name.toStdString());
        EXPECT_FALSE(names.contains(entry.Name));
        names.insert(entry.Name);
        EXPECT_EQ(&SvrTextEntry(entry.Id), &entry);
        EXPECT_FALSE(entry.English.trimmed().isEmpty()) << "no English form";
        EXPECT_TRUE(HasArabicLetter(entry.Arabic)) << "no Arabic form: " << entry.Arabic.toStdString();
        const QList<int> values = Placeholders(entry.English);
        EXPECT_EQ(values, Placeholders(entry.Arabic)) << "the forms carry different values";
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ(values.at(i), i + 1) << "values are numbered from %1 without a gap";
    }
}

// A fragment ("Cannot remove ", "Not a table name: ") makes its callers glue a value on in the
// English word order, which reads wrongly in Arabic: every entry is whole, its values in its slots.
TEST(ServerTexts, EveryEntryIsAWholeText)
{
    for (const TSvrTextEntry &entry : SvrTextEntries()) {
        SCOPED_TRACE(entry.Name.toStdString());
        for (const QString &form : {entry.English, entry.Arabic}) {
            EXPECT_FALSE(form.trimmed().endsWith(u':')) << "ends with a colon: " << form.toStdString();
            EXPECT_FALSE(form.startsWith(u' ')) << "starts with a blank: " << form.toStdString();
        }
    }
}

// SvrTextOf tells a received text by its form, in either language, with spaces around it; where two
// entries share a form (the same English words said two ways in Arabic) it names one of them.
TEST(ServerTexts, TextsWithoutValuesAreToldInBothLanguages)
{
    for (const TSvrTextEntry &entry : SvrTextEntries()) {
        if (!Placeholders(entry.English).isEmpty())
            continue;
        SCOPED_TRACE(entry.Name.toStdString());
        for (const bool arabic : {false, true}) {
            const QString form = (arabic ? entry.Arabic : entry.English).trimmed();
            const std::optional<TSvrText> found = SvrTextOf(QStringLiteral("  ") + form + QStringLiteral("\n"));
            ASSERT_TRUE(found.has_value());
            const TSvrTextEntry &named = SvrTextEntry(*found);
            EXPECT_EQ((arabic ? named.Arabic : named.English).trimmed(), form);
        }
    }
}

TEST(ServerTexts, RecognisesOnlyWholeTextsWithoutValues)
{
    const QString login = SvrTextIn(false, TSvrText::IncorrectUserNameOrPassword);
    EXPECT_EQ(SvrTextOf(login), TSvrText::IncorrectUserNameOrPassword);
    EXPECT_EQ(SvrTextOf(SvrTextIn(true, TSvrText::IncorrectUserNameOrPassword)), TSvrText::IncorrectUserNameOrPassword);
    EXPECT_FALSE(SvrTextOf(login + QStringLiteral(" (2)")).has_value());
    EXPECT_FALSE(SvrTextOf(QString()).has_value());
    // A text with values is not one of the catalogue's forms, whatever its values.
    EXPECT_FALSE(SvrTextOf(SvrTextIn(false, TSvrText::LoginWait, {QStringLiteral("5")})).has_value());
    EXPECT_FALSE(SvrTextOf(SvrTextEntry(TSvrText::LoginWait).English).has_value());
}

TEST(ServerTexts, ValuesGoInOnceByTheirNumbers)
{
    const struct
    {
        TSvrText id;
        bool arabic;
        QList<QString> values;
        QString expected;
    } cases[] = {
        {TSvrText::LeaseUnitNotInEstate,
         false,
         {U("7"), U("9")},
         U("Unit number (9) is not in estate number (7). Please select the unit again.")},
        {TSvrText::LeaseUnitNotInEstate,
         true,
         {U("7"), U("9")},
         U("الوحدة رقم (9) ليست في العقار رقم (7). من فضلك اختر الوحدة من جديد.")},
        // A value holding a placeholder stays as it is.
        {TSvrText::PartsPastDiskFloor,
         false,
         {U("%2"), U("/x%1")},
         U("spooling the part would leave less than %2 bytes free on the disk of /x%1")},
        {TSvrText::PartsPercentOf, false, {U("25"), U("100")}, U("25% of 100")},
        {TSvrText::BalanceDebitor, true, {}, U("مدين")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SvrTextIn(c.arabic, c.id, c.values), c.expected);
    EXPECT_EQ(SvrText(TSvrText::PartsPercentOf, 25, qint64(100)),
              SvrTextIn(SvrTextsInArabic(), TSvrText::PartsPercentOf, {U("25"), U("100")}));
}

// Off a session's thread the server's language rules once it is set; a thread with a reading order
// of its own (a session's) follows that; unset, the process's reading order (a client's).
TEST(ServerTexts, LanguageFollowsTheServerAndTheSessionsReadingOrder)
{
    const bool processOrder = IsRightToLeft();
    {
        ServerLanguageScope arabicServer(true);
        SetRightToLeft(false);
        EXPECT_EQ(SvrText(TSvrText::BalanceCreditor), U("دائن"));
        bool sessionOrder = false;
        TThreadReadingOrder session(sessionOrder);
        EXPECT_EQ(SvrText(TSvrText::BalanceCreditor), U("Creditor"));
        sessionOrder = true;
        EXPECT_EQ(SvrText(TSvrText::BalanceCreditor), U("دائن"));
    }
    {
        ServerLanguageScope englishServer(false);
        SetRightToLeft(true);
        EXPECT_EQ(SvrText(TSvrText::BalanceCreditor), U("Creditor"));
    }
    {
        ServerLanguageScope unset(std::nullopt);
        SetRightToLeft(true);
        EXPECT_EQ(SvrText(TSvrText::BalanceCreditor), U("دائن"));
    }
    SetRightToLeft(processOrder);
}

namespace {

// What a quoted text of a document may be besides one of the catalogue's texts, and why.
const QHash<QString, const char *> &QuotesNotFromTheCatalogue()
{
    static const QHash<QString, const char *> quotes{
        {QStringLiteral("value too long for type character varying(<n>)"),
         "PostgreSQL's own words for a client's statement that writes too long a text"},
        {QStringLiteral("The bound address is already in use"),
         "the system's words for a port in use, in the server's own window when it cannot start"},
        {QStringLiteral("Could not bind socket."), "the HTTP library's words for the same"},
        {QStringLiteral("Archive check <database>:"), "the start of a daily-log line"},
        {QStringLiteral("The share rule"), "the name of a rule of docs/operation.md"},
    };
    return quotes;
}

// The quoted texts of a document, in order, outside its fenced code; a code span stands as one
// "`" (a quote holding one is a format, such as a daily-log line's, not a text sent). Each quote as
// written, blanks and line breaks in it read as one blank.
QStringList QuotedTexts(QString document)
{
    static const QRegularExpression fenced(QStringLiteral("```.*?```"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression code(QStringLiteral("`[^`\\n]*`"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    document.remove(fenced);
    document.replace(code, QStringLiteral("`"));
    QList<qsizetype> marks;
    for (qsizetype at = document.indexOf(u'"'); at >= 0; at = document.indexOf(u'"', at + 1))
        marks.append(at);
    QStringList quotes;
    for (qsizetype pair = 0; pair + 1 < marks.size(); pair += 2)
        quotes.append(
            document.mid(marks[pair] + 1, marks[pair + 1] - marks[pair] - 1).replace(blanks, QStringLiteral(" ")));
    return quotes;
}

// The catalogue's forms in both languages as patterns, their values (%1, @) any text.
const QStringList &FormPatterns()
{
    static const QStringList patterns = [] {
        static const QRegularExpression values(QStringLiteral("%\\d+|@\\d*"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QStringList all;
        for (const TSvrTextEntry &entry : SvrTextEntries()) {
            for (QString form : {entry.English, entry.Arabic}) {
                QStringList pieces;
                for (const QString &piece : form.replace(blanks, QStringLiteral(" ")).trimmed().split(values))
                    pieces << QRegularExpression::escape(piece);
                all << pieces.join(QStringLiteral(".+"));
            }
        }
        return all;
    }();
    return patterns;
}

// Whether the quote is one of the catalogue's texts in either language; a quote that starts or
// ends with "..." is the middle or the start of one.
bool FromTheCatalogue(QString quote)
{
    static const QList<QRegularExpression> whole = [] {
        QList<QRegularExpression> patterns;
        for (const QString &pattern : FormPatterns())
            patterns << QRegularExpression(u'^' + pattern + u'$');
        return patterns;
    }();
    quote = quote.trimmed();
    const bool openStart = quote.startsWith(QStringLiteral("..."));
    const bool openEnd = quote.endsWith(QStringLiteral("..."));
    if (!openStart && !openEnd)
        return std::any_of(whole.cbegin(), whole.cend(),
                           [&](const QRegularExpression &p) { return p.match(quote).hasMatch(); });
    if (openStart)
        quote = quote.mid(3).trimmed();
    if (openEnd)
        quote = quote.chopped(3).trimmed();
    // A piece of a form: found in a form's own words, at its start or its end where it is not open.
    const QRegularExpression piece(
        (openStart ? QString() : QStringLiteral("^"))
        + QRegularExpression::escape(quote)
              .replace(QStringLiteral("\\.\\.\\."), QStringLiteral(".*"))
              .replace(QRegularExpression(QStringLiteral("\\\\<[^>]*\\\\>")), QStringLiteral(".+"))
        + (openEnd ? QString() : QStringLiteral("$")));
    return std::any_of(SvrTextEntries().cbegin(), SvrTextEntries().cend(), [&](const TSvrTextEntry &entry) {
        return piece.match(entry.English.trimmed()).hasMatch() || piece.match(entry.Arabic.trimmed()).hasMatch();
    });
}

// Three words or more with letters, the first a capital or Arabic letter (or "..."): a sentence,
// not a name or a format ("0 . 1", "fieldNo;value").
bool ReadsAsASentence(const QString &quote)
{
    if (quote.isEmpty()
        || !(quote.at(0).isUpper() || quote.at(0).script() == QChar::Script_Arabic
             || quote.startsWith(QStringLiteral("..."))))
        return false;
    static const QRegularExpression word(QStringLiteral("\\w*[^\\W\\d_]{2,}\\w*"));
    int words = 0;
    for (auto it = word.globalMatch(quote); it.hasNext() && words < 3; it.next())
        ++words;
    return words >= 3;
}

// The quotes of the document that are neither the catalogue's texts nor the names of its own
// headings ("see "The login gate"") nor formats (with a code span) nor named above. A quote that
// holds a quoted value ("The database "X" does not exist on the server.") reads as three quotes,
// the first ending in a blank: it is read whole.
QStringList QuotesOutsideTheCatalogue(const QString &document, const QString &otherDocument = QString())
{
    QSet<QString> headings;
    for (const QString &line : QString(document + u'\n' + otherDocument).split(u'\n')) {
        if (line.startsWith(u'#'))
            headings.insert(QString(line).remove(QRegularExpression(QStringLiteral("^#+"))).trimmed());
    }
    const QStringList quotes = QuotedTexts(document);
    QStringList outside;
    for (qsizetype at = 0; at < quotes.size(); ++at) {
        QString quote = quotes[at].trimmed();
        if (quotes[at].endsWith(u' ') && at + 1 < quotes.size()) {
            // the value lies between the pairs
            const QString whole = QString(quotes[at] + QStringLiteral("\"<value>\"") + quotes[at + 1]).trimmed();
            if (FromTheCatalogue(whole)) {
                ++at;
                continue;
            }
        }
        if (!ReadsAsASentence(quote) || headings.contains(quote) || quote.contains(u'`')
            || QuotesNotFromTheCatalogue().contains(quote))
            continue;
        if (!FromTheCatalogue(quote))
            outside.append(quote);
    }
    return outside;
}

QString ReadDocument(const QString &name)
{
    QFile file(QStringLiteral(VH_SOURCE_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// docs/wire.md quotes the server's refusals as a client receives them: each one is a text of the
// catalogue (values aside), so that a text changed or gone from the code cannot stay in the page.
TEST(ServerTexts, TheWireDocumentQuotesEveryRefusalFromTheCatalogue)
{
    const QString document = ReadDocument(QStringLiteral("docs/wire.md"));
    const QString operation = ReadDocument(QStringLiteral("docs/operation.md"));
    ASSERT_FALSE(document.isEmpty());
    const QStringList outside = QuotesOutsideTheCatalogue(document, operation);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();

    // A refusal nothing raises, a text changed in the code, and the same quoted whole: the first
    // two are found.
    const QString planted = document
        + QStringLiteral("\nrefused with \"The table Lease was written while its next number was read, 5 times; try "
                         "again.\", or \"A saved voucher's user cannot change: it names its cash box\"; or \"The "
                         "database \"X\" does not exist on the server.\"\n");
    EXPECT_EQ(
        QuotesOutsideTheCatalogue(planted, operation),
        (QStringList{QStringLiteral("The table Lease was written while its next number was read, 5 times; try again."),
                     QStringLiteral("A saved voucher's user cannot change: it names its cash box")}));
}
