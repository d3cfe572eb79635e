/*
 * Holds a column's settings in Arabic and English pairs beside the working values the grid shows.
 * A setter stores its half of a pair, then ApplyColumnLanguage or ApplyTitleLanguage picks the
 * half for the grid's reading order, copies it into the working value and has the grid refresh.
 * Column position is not stored; Index asks the grid for it.
 */
#include "widgets/DBGridBase_Column.h"

#include "widgets/DBGridBase.h"

#include "core/Exception.h"
#include "data/Fields.h"

#include <QHeaderView>

// Both languages start from the grid's fonts, except that the English title is bold. The second
// title is copied last so that it carries the same start values.
TxGridColumn::TxGridColumn(TxDBGridBase *grid) : m_grid(grid), m_font(grid->font())
{
    m_pairs.Font_a = m_pairs.Font_e = m_font;
    m_title.Font = grid->TitleFont();
    m_title.FontColor = grid->TitleFontColor();
    m_title.Font_a = m_title.Font;
    m_title.Font_e = m_title.Font;
    m_title.Font_e.setBold(true);
    m_title2 = m_title;
}

int TxGridColumn::Index() const
{
    return m_grid->ColumnOf(this);
}

void TxGridColumn::SetFieldName_a(const QString &name)
{
    m_pairs.FieldName_a = name;
    // The grid kind is told once the pair holds the new name but before the working field name is
    // chosen again.
    m_grid->FieldNameWritten(*this, true);
    ApplyColumnLanguage();
}

void TxGridColumn::SetFieldName_e(const QString &name)
{
    m_pairs.FieldName_e = name;
    m_grid->FieldNameWritten(*this, false);
    ApplyColumnLanguage();
}

void TxGridColumn::SetFont_a(const QFont &font)
{
    m_pairs.Font_a = font;
    ApplyColumnLanguage();
}

void TxGridColumn::SetFont_e(const QFont &font)
{
    m_pairs.Font_e = font;
    ApplyColumnLanguage();
}

void TxGridColumn::SetAlign_a(TxAlignment alignment)
{
    m_pairs.Align_a = alignment;
    // Writing either language's alignment sets this one flag, so it doesn't tell which of them was
    // given.
    m_alignAssigned = true;
    ApplyColumnLanguage();
}

void TxGridColumn::SetAlign_e(TxAlignment alignment)
{
    m_pairs.Align_e = alignment;
    m_alignAssigned = true;
    ApplyColumnLanguage();
}

TField *TxGridColumn::Field() const
{
    return m_grid->Model()->Field(Index());
}

void TxGridColumn::SetTitleCaption_a(const QString &caption)
{
    m_title.Caption_a = caption;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleCaption_e(const QString &caption)
{
    m_title.Caption_e = caption;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleFont_a(const QFont &font)
{
    m_title.Font_a = font;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleFont_e(const QFont &font)
{
    m_title.Font_e = font;
    ApplyTitleLanguage();
}

void TxGridColumn::SetTitleColor(const QColor &color)
{
    m_title.Color = color;
    Changed();
}

void TxGridColumn::SetTitleAlignment(TxAlignment alignment)
{
    m_title.Alignment = alignment;
    Changed();
}

void TxGridColumn::SetTitle2(const TxColumnTitle &title)
{
    m_title2 = title;
    // Only the caption passes to the shown title, whose fonts and colours stay. Any order other
    // than bdRightToLeft takes the English caption.
    m_title.Caption = m_grid->TitleLanguage() == bdRightToLeft ? title.Caption_a : title.Caption_e;
    Changed();
}

QColor TxGridColumn::Color() const
{
    // An invalid colour means none was given, so passing QColor() to SetColor brings the grid's
    // default back.
    return m_color.isValid() ? m_color : m_grid->DefaultColumnColor(Index());
}

void TxGridColumn::SetColor(const QColor &color)
{
    m_color = color;
    Changed();
}

int TxGridColumn::Width() const
{
    return m_width;
}

void TxGridColumn::SetWidth(int width)
{
    // With a minimum of 20, a request for 5 is stored as 20.
    m_width = std::max(width, m_minWidth);
    m_widthGiven = true;
    m_grid->SetColumnWidths();
}

void TxGridColumn::SetVisible(bool visible)
{
    m_visible = visible;
    m_grid->SetColumnWidths();
}

bool TxGridColumn::BoolAsCheckbox() const
{
    const TField *field = Field();
    // Without a field the flag alone decides; with one, its data type must also suit a check box.
    return m_boolAsCheckbox && (!field || IsCheckBoxCapable(field->DataType()));
}

void TxGridColumn::SetSortOrder(TColumnSortOrderMod order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    Changed();
}

bool TxGridColumn::HasMemoButton() const
{
    const TField *field = Field();
    return m_showMemoBtn && field && field->DataType() == ftMemo && m_grid->MemoButtons();
}

void TxGridColumn::SetTotalKind(TxTotalKind kind)
{
    m_totalKind = kind;
    Q_EMIT m_grid->ColumnsChanged();
}

void TxGridColumn::SetAutoSize(bool on)
{
    m_autoSize = on;
    m_grid->SetupColumnsWidths();
}

void TxGridColumn::SetTotalValue(bool on)
{
    if (on == m_totalValue)
        return;
    // Asked only when switching on, and before anything is stored: a refusal or an exception
    // leaves the flag as it was and emits no signal.
    if (on && !m_grid->AcceptTotal(*this))
        return;
    m_totalValue = on;
    Q_EMIT m_grid->ColumnsChanged();
}

void TxGridColumn::ApplyColumnLanguage()
{
    const TxColumnSet set = ChooseColumnSet(m_pairs, m_grid->FieldLanguage());
    // A null choice keeps the present field name, while font and alignment are replaced every
    // time.
    if (set.fieldName)
        m_fieldName = *set.fieldName;
    m_font = set.font;
    m_alignment = set.alignment;
    m_grid->ColumnsLayoutChanged();
}

void TxGridColumn::ApplyTitleLanguage()
{
    // The last two members stay empty because only the caption and font are read from the choice.
    // Each is copied only when one was chosen, so otherwise the title keeps what it shows.
    const TxBiPairs pairs{m_title.Caption_a, m_title.Caption_e, m_title.Font_a, m_title.Font_e, {}, {}};
    const TxPairChoice choice = ChoosePair(pairs, m_grid->TitleLanguage(), TxMixedOrder::Ignore, false);
    if (choice.caption)
        m_title.Caption = *choice.caption;
    if (choice.font)
        m_title.Font = *choice.font;
    Changed();
}

void TxGridColumn::Changed()
{
    // A title's font or caption may want a wider column.
    m_grid->SetColumnWidths();
    m_grid->horizontalHeader()->updateGeometry();
    m_grid->horizontalHeader()->viewport()->update();
    m_grid->viewport()->update();
}
