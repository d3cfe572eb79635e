/*
 * Answers from one fixed table which columns must stay at or above 0, and builds the refusal text
 * for them. No value is tested here: a caller looks up a column, compares the amount itself and
 * hands the entry found to the text builder. Both lookups prepare the table's name in the same
 * way, so they agree on what matches.
 */
#include "core/Amount_Checks.h"

#include "core/Exception.h"

namespace {

QString WithoutBrackets(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Only a full pair is taken off: "[Units]" gives "Units", while "[Units" stays whole.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

} // namespace

const QList<TNonNegativeAmount> &NonNegativeAmounts()
{
    // The list is static, so the entry pointers NonNegativeAmountOf hands out stay valid while the
    // program runs.
    static const QList<TNonNegativeAmount> amounts{
        {"Units", "Rent_price", TSvrText::CaptionUnitPrice}, {"Estates", "Amount", TSvrText::CaptionEstateAmount},
        {"Bills_c", "Cost", TSvrText::CaptionBillCost},      {"Damages", "Cost", TSvrText::CaptionPrice},
        {"Mantenance", "Cost", TSvrText::CaptionPrice},
    };
    return amounts;
}

QStringList NonNegativeAmountColumns(const QString &table)
{
    const QString name = WithoutBrackets(table);
    QStringList columns;
    for (const TNonNegativeAmount &amount : NonNegativeAmounts()) {
        if (name.compare(QLatin1String(amount.table), Qt::CaseInsensitive) == 0)
            columns.append(QString::fromLatin1(amount.column).toLower());
    }
    return columns;
}

const TNonNegativeAmount *NonNegativeAmountOf(const QString &table, const QString &column)
{
    const QString name = WithoutBrackets(table);
    for (const TNonNegativeAmount &amount : NonNegativeAmounts()) {
        if (name.compare(QLatin1String(amount.table), Qt::CaseInsensitive) == 0
            && WithoutBrackets(column).compare(QLatin1String(amount.column), Qt::CaseInsensitive) == 0)
            return &amount;
    }
    return nullptr;
}

QString NegativeAmountText(const TNonNegativeAmount &amount)
{
    return SvrText(TSvrText::AmountNegative, SvrText(amount.caption));
}
