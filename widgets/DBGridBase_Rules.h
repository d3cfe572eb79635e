#pragma once

// The data grid's options and the rules of its columns and titles that need no window: how a
// column's alignment stands on the screen, which language set a column shows, the levels and
// runs of a title row, check-box values, the fitting of a cell's text and the memo button's place.

#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include "data/FieldDefs.h"

#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TField;

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

// The grid options, bit n of the stored number being option n.
enum TxDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect,
    dgTitleClick,
    dgTitleHotTrack,
};

// A set of options as its number.
using TxDBGridOptions = quint32;
constexpr TxDBGridOptions GridOption(TxDBGridOption option)
{
    return 1u << option;
}

// The number of a set of options, counting only the first optionCount options (a grid that has
// fewer options ignores the others).
int GridOptionsToInt(TxDBGridOptions options, int optionCount);
// The options of a number; bits at or above optionCount are dropped.
TxDBGridOptions GridOptionsFromInt(int value, int optionCount);

// The platform grid's start options (dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines,
// dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit).
constexpr TxDBGridOptions DefaultGridOptions = 3325;
// The same with dgTitleClick and dgTitleHotTrack: the start options of the grids that have those.
constexpr TxDBGridOptions TitleClickGridOptions = 27901;

// ---------------------------------------------------------------------------------------------
// Column and title rules
// ---------------------------------------------------------------------------------------------

// Where a column's alignment (TxAlignment, widgets/Pellix11_Label.h) puts its texts on the
// screen: left and right are the reading sides, so a right-to-left grid shows a left-aligned
// column at its right edge. Cells and footer totals both stand by this rule.
Qt::Alignment ShownAlignment(TxAlignment alignment, bool rightToLeft);

// A column's field name, font and alignment in each language.
struct TxColumnPairs
{
    QString FieldName_a;
    QString FieldName_e;
    QFont Font_a;
    QFont Font_e;
    TxAlignment Align_a = taLeftJustify;
    TxAlignment Align_e = taLeftJustify;
};

// What a column shows for a reading order: right-to-left takes the Arabic set, every other
// order the English one. An empty field name of that language leaves the column's field as it
// is (no name here).
struct TxColumnSet
{
    std::optional<QString> fieldName;
    QFont font;
    TxAlignment alignment = taLeftJustify;
};
TxColumnSet ChooseColumnSet(const TxColumnPairs &pairs, TBiDiMode mode);

// The title levels of a caption cut at the delimiter: 0 for an empty caption, else 1 + the
// number of delimiters.
int TitleLevelCount(const QString &caption, QChar delimiter);
// The levels of a title row: the most levels of any caption, at least 1.
int TitleLevels(const QStringList &captions, QChar delimiter);
// The height of a title row of that many levels: (row height + 1) x levels - 1.
int TitleRowHeight(int rowHeight, int levels);

// A run of neighbouring columns that share one title part at one level: drawn once across
// them. first and last are positions in the list of shown columns.
struct TxTitleRun
{
    int first = 0;
    int last = 0;
    QString text;
};

// The runs of one level over the shown columns (each column's caption already cut into its
// parts). A column's own last part is never merged; an upper part is merged with the column
// beside it when the texts are equal without regard to letter case. A column without a part at
// that level gives no run.
QList<TxTitleRun> TitleRuns(const QList<QStringList> &parts, int level);

// The value a check-box cell writes when it is toggled: the opposite of the value read as a
// Boolean (integer fields: not 0), as 1 or 0 for integer fields.
QVariant ToggledCheckValue(TFieldType type, const QVariant &value);
// Fields a check-box column may show: Boolean, small integer and integer.
bool IsCheckBoxCapable(TFieldType type);

// What a data cell is when it is drawn, besides the view's state: highlighted, in the data set's
// current row, and highlighted away from the current row (a row picked with dgMultiSelect).
enum TGridDrawStateExFlag { geHighlight = 1, geActiveRow = 2, geMultiSelected = 4 };
using TGridDrawStateEx = int;
TGridDrawStateEx CellStateEx(bool highlighted, bool activeRow);

// The number fields: Smallint, Integer, Largeint, AutoInc, Float and Currency.
bool IsNumberType(TFieldType type);

// A data cell's text fitted into its room (the column's width, less the memo button): when the text's
// width + margin (4 for a right-aligned column, 2 otherwise) is more than the room, a number field's
// text of digits only shows one "#" per digit, any other text is cut from its end (keeping at least
// one character) until it fits with "..." after it. A fitted text stands at the column's left.
struct TxFittedText
{
    QString text;
    bool cut = false;
};
TxFittedText FitCellText(const QString &text, bool numberField, const QFontMetrics &metrics, int room,
                         bool rightAligned);

// How a grid shows a data cell's text that is too long: ended with an ellipsis, cut at the cell's
// edge, or fitted by FitCellText.
enum class TxCellFitting { Elide, Clip, Fit };

// The memo button of a cell: at its trailing edge, one cell height less 2 pixels wide, 1 pixel
// inside the top and bottom; none (an empty rectangle) when the cell is narrower than its
// height + 5.
QRect MemoButtonRect(const QRect &cell, bool rightToLeft);

// A lookup field (its values come from its lookup data set); false without a field.
bool IsLookupField(const TField *field);
