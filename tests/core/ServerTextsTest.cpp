// The catalogue of the server's texts: every entry has both forms with the same values, the
// forms a client may be told apart by are unique, values go in once, and the language follows
// the server's setting and a session's reading order. ServerTextsSources reads the code of the
// layers that answer clients: a text made there outside the catalogue fails it.

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QDirIterator>
#include <QFile>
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
