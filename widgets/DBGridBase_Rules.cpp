/*
 * Window-free arithmetic for a data grid: packing options, choosing a column's language set,
 * toggling check values and fitting cell contents. The functions keep no state between calls. For
 * titles, a caption has one part per level: TitleLevels finds the deepest caption, TitleRowHeight
 * turns that depth into pixels, and TitleRuns joins equal neighbours at one level.
 */
#include "widgets/DBGridBase_Rules.h"

#include "data/Fields.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

int GridOptionsToInt(TxDBGridOptions options, int optionCount)
{
    // optionCount must stay below 32, the width of the shifted number. With 12 options the mask is
    // 4095, so 27901 becomes 3325.
    return int(options & ((1u << optionCount) - 1));
}

TxDBGridOptions GridOptionsFromInt(int value, int optionCount)
{
    return TxDBGridOptions(value) & ((1u << optionCount) - 1);
}

// ---------------------------------------------------------------------------------------------
// Column and title rules
// ---------------------------------------------------------------------------------------------

Qt::Alignment ShownAlignment(TxAlignment alignment, bool rightToLeft)
{
    if (rightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    return Qt::Alignment(horizontalFlag(alignment));
}

TxColumnSet ChooseColumnSet(const TxColumnPairs &pairs, TBiDiMode mode)
{
    const bool arabic = mode == bdRightToLeft;
    const QString &name = arabic ? pairs.FieldName_a : pairs.FieldName_e;
    TxColumnSet set;
    if (!name.isEmpty())
        set.fieldName = name;
    set.font = arabic ? pairs.Font_a : pairs.Font_e;
    set.alignment = arabic ? pairs.Align_a : pairs.Align_e;
    return set;
}

int TitleLevelCount(const QString &caption, QChar delimiter)
{
    if (caption.isEmpty())
        return 0;
    return 1 + (delimiter.isNull() ? 0 : int(caption.count(delimiter)));
}

int TitleLevels(const QStringList &captions, QChar delimiter)
{
    int levels = 1;
    for (const QString &caption : captions)
        levels = std::max(levels, TitleLevelCount(caption, delimiter));
    return levels;
}

int TitleRowHeight(int rowHeight, int levels)
{
    return (rowHeight + 1) * levels - 1;
}

QList<TxTitleRun> TitleRuns(const QList<QStringList> &parts, int level)
{
    QList<TxTitleRun> runs;
    const auto mergeable = [&](int column) { return level < parts[column].size() - 1; };
    for (int column = 0; column < parts.size(); ++column) {
        if (level >= parts[column].size())
            continue;
        const QString &text = parts[column][level];
        // The adjacency test runs before mergeable(column - 1), so that index never falls below 0,
        // and a column without a part here ends the run. With {Name, First}, {name, Last}, {City}
        // at level 0, columns 0 and 1 form one run with the text Name, and City stands alone.
        if (!runs.isEmpty() && runs.last().last == column - 1 && mergeable(column) && mergeable(column - 1)
            && runs.last().text.compare(text, Qt::CaseInsensitive) == 0) {
            runs.last().last = column;
            continue;
        }
        runs.append({column, column, text});
    }
    return runs;
}

bool IsCheckBoxCapable(TFieldType type)
{
    return type == ftBoolean || type == ftSmallint || type == ftInteger;
}

QVariant ToggledCheckValue(TFieldType type, const QVariant &value)
{
    // A null value reads as false or 0, so it toggles to true or 1; a nonzero integer such as -1
    // toggles to 0.
    const bool checked = type == ftBoolean ? value.toBool() : value.toLongLong() != 0;
    if (type == ftBoolean)
        return !checked;
    return checked ? 0 : 1;
}

TGridDrawStateEx CellStateEx(bool highlighted, bool activeRow)
{
    if (!highlighted)
        return activeRow ? geActiveRow : 0;
    return geHighlight | (activeRow ? geActiveRow : geMultiSelected);
}

bool IsNumberType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}

TxFittedText FitCellText(const QString &text, bool numberField, const QFontMetrics &metrics, int room,
                         bool rightAligned)
{
    const int margin = rightAligned ? 4 : 2;
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= room)
        return {text, false};
    // A minus sign or decimal point fails this test, so such a number is cut with dots instead.
    if (numberField && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return {QString(text.size(), QLatin1Char('#')), true};
    const QString dots = QStringLiteral("...");
    const int free = room - margin - metrics.horizontalAdvance(dots);
    // The longest start that fits, found by halving: at least one character.
    qsizetype low = 1, high = text.size() - 1;
    // Rounding the middle up lets low advance when two candidates remain; rounding down would loop
    // for ever. With 10 characters of 6 pixels and 39 free, the middles 5, 7 and 6 end at low = 6.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) <= free)
            low = middle;
        else
            high = middle - 1;
    }
    // Cutting inside a surrogate pair would leave half a character, so its first half goes too.
    if (low > 1 && text.at(low - 1).isHighSurrogate())
        --low;
    return {text.left(low) + dots, true};
}

QRect MemoButtonRect(const QRect &cell, bool rightToLeft)
{
    if (cell.width() < cell.height() + 5)
        return QRect();
    const int width = cell.height() - 2;
    // QRect::right() is the last pixel inside: for x from 0 to 99 and height 20 the button covers
    // 81 to 98.
    const int left = rightToLeft ? cell.left() + 1 : cell.right() - width;
    return QRect(left, cell.top() + 1, width, cell.height() - 2);
}

bool IsLookupField(const TField *field)
{
    return field && field->FieldKind() == fkLookup;
}
