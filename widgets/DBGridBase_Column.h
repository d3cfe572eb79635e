#pragma once

// A column of the data grid: its field, font and alignment in each language, its titles, width,
// check box, memo button and total.

#include "widgets/DBGridBase_Rules.h"

#include <QColor>
#include <QFont>
#include <QString>

class TField;
class TxDBGridBase;

// A column's title: a caption and font per language and the ones shown.
struct TxColumnTitle
{
    QString Caption_a;
    QString Caption_e;
    QFont Font_a;
    QFont Font_e;
    QString Caption;
    QFont Font;
    // The text colour of the fonts (Qt fonts carry none).
    QColor FontColor;
    TxAlignment Alignment = taCenter;
    // An invalid colour: the grid's default for the column's place.
    QColor Color;
};

// How a footer totals a column (see Pellix11_dbGrid.h).
enum TxTotalKind { tkSum, tkCount };

// The sort arrow a column's title shows; the grid itself does not sort.
enum TColumnSortOrderMod { csoNone, csoAsc, csoDesc };

class TxGridColumn
{
public:
    explicit TxGridColumn(TxDBGridBase *grid);
    TxDBGridBase *Grid() const { return m_grid; }
    int Index() const;

    // The language pairs: each setter stores the value and shows the column's language set again.
    const QString &FieldName_a() const { return m_pairs.FieldName_a; }
    void SetFieldName_a(const QString &name);
    const QString &FieldName_e() const { return m_pairs.FieldName_e; }
    void SetFieldName_e(const QString &name);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);
    TxAlignment Align_a() const { return m_pairs.Align_a; }
    void SetAlign_a(TxAlignment alignment);
    TxAlignment Align_e() const { return m_pairs.Align_e; }
    void SetAlign_e(TxAlignment alignment);
    // Whether an alignment was set; until then cells take the field's (numbers at the trailing
    // edge).
    bool AlignmentAssigned() const { return m_alignAssigned; }

    // What is shown now.
    const QString &FieldName() const { return m_fieldName; }
    const QFont &Font() const { return m_font; }
    TxAlignment Alignment() const { return m_alignment; }
    // The bound field; nullptr without one (or while the data set is closed).
    TField *Field() const;

    // The title and the second title; both exist with the column.
    const TxColumnTitle &Title() const { return m_title; }
    void SetTitleCaption_a(const QString &caption);
    void SetTitleCaption_e(const QString &caption);
    void SetTitleFont_a(const QFont &font);
    void SetTitleFont_e(const QFont &font);
    void SetTitleColor(const QColor &color);
    void SetTitleAlignment(TxAlignment alignment);
    const TxColumnTitle &Title2() const { return m_title2; }
    // Copies the title into the second title and shows its caption of the grid's language.
    void SetTitle2(const TxColumnTitle &title);

    // An invalid colour: the grid's default for the column's place.
    QColor Color() const;
    void SetColor(const QColor &color);
    // A column given no width shows at least its title and, from the rows loaded, the widest of
    // the values the window shows first.
    int Width() const;
    // Not below MinWidth.
    void SetWidth(int width);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int width) { m_minWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Shown as a check box; kept only for a field that can be one (any value while the data set
    // is closed: checked again when a field is bound).
    bool BoolAsCheckbox() const;
    void SetBoolAsCheckbox(bool on) { m_boolAsCheckbox = on; }
    bool ImmediateToggle() const { return m_immediateToggle; }
    void SetImmediateToggle(bool on) { m_immediateToggle = on; }
    TColumnSortOrderMod SortOrder() const { return m_sortOrder; }
    void SetSortOrder(TColumnSortOrderMod order);
    // A memo field's current cell shows a button (grids that have memo buttons) and no editor.
    bool ShowMemoBtn() const { return m_showMemoBtn; }
    void SetShowMemoBtn(bool on) { m_showMemoBtn = on; }
    bool HasMemoButton() const;

    // The column's width is shared out by the grid (SetupColumnsWidths).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    // Totalled in the grid's footer, and how. Setting it on asks the grid (AcceptTotal), which
    // may refuse or raise.
    bool TotalValue() const { return m_totalValue; }
    void SetTotalValue(bool on);
    TxTotalKind TotalKind() const { return m_totalKind; }
    void SetTotalKind(TxTotalKind kind);

    // Puts the language set of the grid's reading order into the column and its title.
    void ApplyColumnLanguage();
    void ApplyTitleLanguage();

private:
    friend class TxDBGridBase;
    friend class Tx11dbGrid;
    void Changed();

    TxDBGridBase *m_grid;
    TxColumnPairs m_pairs;
    QString m_fieldName;
    QFont m_font;
    TxAlignment m_alignment = taLeftJustify;
    bool m_alignAssigned = false;
    TxColumnTitle m_title;
    TxColumnTitle m_title2;
    QColor m_color;
    int m_width = 64;
    bool m_widthGiven = false; // set by the screen or the user, else it follows the values
    int m_minWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_boolAsCheckbox = false;
    bool m_immediateToggle = false;
    TColumnSortOrderMod m_sortOrder = csoNone;
    bool m_showMemoBtn = true;
    bool m_totalValue = false;
    bool m_autoSize = false;
    TxTotalKind m_totalKind = tkSum;
};
