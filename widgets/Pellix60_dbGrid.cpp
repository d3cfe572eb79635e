/*
 * Gives the grid its start look and options once, at construction, and sets both languages'
 * alignments on a column through the creation hook overridden from the base.
 */
#include "widgets/Pellix60_dbGrid.h"

#include "widgets/Pellix11_IniForm.h"

Tx60DBGrid::Tx60DBGrid(QWidget *parent) : TxDBGridBase(parent)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, TxColorToQColor(14739692));
    setPalette(colours);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    QFont title(QStringLiteral("MS Sans Serif"));
    title.setPointSize(8);
    SetTitleFont(title);
    SetTitleFontColor(TxColorToQColor(clPurple));
    // The defaults pass through their integer form together with this grid's own option count.
    SetOptions(GridOptionsFromInt(int(DefaultGridOptions), Tx60OptionCount));
}

void Tx60DBGrid::ColumnCreated(TxGridColumn &column)
{
    column.SetAlign_a(taRightJustify);
    column.SetAlign_e(taLeftJustify);
}
