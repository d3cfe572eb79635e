#include "core/Pellix11_ArabicWords.h"

#include <array>

namespace {

constexpr int Levels = 4; // units, thousands, millions, billions
constexpr qint64 WordsLimit = 1000000000000;

// The words one level of three digits takes: the level word in its singular, dual and plural
// (three to ten) forms, and the accusative form that stands after eleven and more when a lower
// group follows. At level 0 these are the currency's own forms.
struct LevelWords
{
    QString singular;
    QString dual;
    QString plural;
    QString accusative;
};

LevelWords levelWords(int level, const QStringList &currency)
{
    switch (level) {
    case 1:
        return {QStringLiteral("ألف"), QStringLiteral("ألفان"), QStringLiteral("آلاف"), QStringLiteral("ألفاً")};
    case 2:
        return {QStringLiteral("مليون"), QStringLiteral("مليونان"), QStringLiteral("ملايين"), QStringLiteral("مليوناً")};
    case 3:
        return {QStringLiteral("مليار"), QStringLiteral("ملياران"), QStringLiteral("مليارات"),
                QStringLiteral("ملياراً")};
    default:
        return {currency.value(0), currency.value(1), currency.value(2), currency.value(3)};
    }
}

QString andWord()
{
    return QStringLiteral("و");
}

QString onesWord(int digit)
{
    static const std::array<QString, 10> words = {
        QString(),
        QStringLiteral("واحد"),
        QStringLiteral("إثنان"),
        QStringLiteral("ثلاثة"),
        QStringLiteral("أربعة"),
        QStringLiteral("خمسة"),
        QStringLiteral("ستة"),
        QStringLiteral("سبعة"),
        QStringLiteral("ثمانية"),
        QStringLiteral("تسعة"),
    };
    return words.at(digit);
}

QString tensWord(int digit)
{
    static const std::array<QString, 10> words = {
        QString(),
        QStringLiteral("عشرة"),
        QStringLiteral("عشرون"),
        QStringLiteral("ثلاثون"),
        QStringLiteral("أربعون"),
        QStringLiteral("خمسون"),
        QStringLiteral("ستون"),
        QStringLiteral("سبعون"),
        QStringLiteral("ثمانون"),
        QStringLiteral("تسعون"),
    };
    return words.at(digit);
}

QString hundredsWord(int digit)
{
    static const std::array<QString, 10> words = {
        QString(),
        QStringLiteral("مائة"),
        QStringLiteral("مائتان"),
        QStringLiteral("ثلاثمائة"),
        QStringLiteral("أربعمائة"),
        QStringLiteral("خمسمائة"),
        QStringLiteral("ستمائة"),
        QStringLiteral("سبعمائة"),
        QStringLiteral("ثمانمائة"),
        QStringLiteral("تسعمائة"),
    };
    return words.at(digit);
}

// 11 to 19: "أحد عشر", "إثنا عشر", then the ones words with "عشر".
QString teenWords(int ones)
{
    QString first = ones == 1 ? QStringLiteral("أحد") : ones == 2 ? QStringLiteral("إثنا") : onesWord(ones);
    return first + QLatin1Char(' ') + QStringLiteral("عشر");
}

// One to nine with no tens digit: the counted word comes with the number.
QString onesPart(int ones, int level, const LevelWords &words)
{
    switch (ones) {
    case 0:
        return QString();
    case 1:
        if (level > 0)
            return words.singular;
        // The numeral agrees with a feminine currency word.
        return words.singular + QLatin1Char(' ') + onesWord(1)
            + (words.singular.contains(QStringLiteral("ة")) ? QStringLiteral("ة") : QString());
    case 2:
        return words.dual;
    default:
        return onesWord(ones) + QLatin1Char(' ') + words.plural;
    }
}

QString tensAndOnesPart(int tens, int ones, int level, const LevelWords &words)
{
    // From eleven up the currency follows in the accusative; at the higher levels the joining
    // step adds the level word instead.
    const QString accusativeTail = level == 0 ? QLatin1Char(' ') + words.accusative : QString();
    if (tens == 0)
        return onesPart(ones, level, words);
    if (tens == 1 && ones == 0)
        return tensWord(1) + QLatin1Char(' ') + words.plural;
    if (ones == 0)
        return tensWord(tens) + accusativeTail;
    if (tens == 1)
        return teenWords(ones) + accusativeTail;
    return onesWord(ones) + QLatin1Char(' ') + andWord() + tensWord(tens) + accusativeTail;
}

QString groupWords(int group, int level, const LevelWords &words)
{
    const int hundreds = group / 100;
    const QString part = tensAndOnesPart(group / 10 % 10, group % 10, level, words);
    if (hundreds == 0)
        return part;
    if (part.isEmpty())
        return hundredsWord(hundreds) + QLatin1Char(' ') + words.singular;
    return hundredsWord(hundreds) + QLatin1Char(' ') + andWord() + part;
}

// Puts the words of the group of the given level in front of the text of the lower groups.
QString joinGroup(const QString &lower, int group, int level, const QStringList &currency)
{
    const LevelWords words = levelWords(level, currency);
    const QString text = groupWords(group, level, words);
    const bool elevenAndMore = group % 100 > 10;
    const QChar blank = QLatin1Char(' ');
    if (lower.isEmpty()) {
        if (elevenAndMore)
            return text + blank + words.singular + blank + currency.value(3);
        return text + blank + currency.value(0);
    }
    if (elevenAndMore)
        return text + blank + words.accusative + blank + andWord() + lower;
    if (text.isEmpty())
        return lower;
    return text + blank + andWord() + lower;
}

} // namespace

QString AmountToArabicWords(const QStringList &currencyWords, Money amount)
{
    if (amount < Money(0))
        return QString();
    const qint64 whole = amount.roundTo(2).wholePart();
    if (whole >= WordsLimit)
        return QString();

    // A group is below 1000.
    QString text = groupWords(static_cast<int>(whole % 1000), 0, levelWords(0, currencyWords));
    qint64 levelSize = 1000;
    for (int level = 1; level < Levels; ++level, levelSize *= 1000) {
        text = joinGroup(text, static_cast<int>(whole / levelSize % 1000), level, currencyWords);
        // Nothing but zeros so far: the currency word the join supplied is dropped again, so
        // that a higher group brings its own.
        if (level < Levels - 1 && whole % (levelSize * 1000) == 0)
            text.clear();
    }
    return text;
}
