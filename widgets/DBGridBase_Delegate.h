#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class TxDBGridBase;

// Edits a cell by its field: a list of the lookup data set's values for a lookup field, a date and
// time editor for a date field, no editor for a check-box column, a line edit otherwise. Paints
// the column's colour, font and alignment and check boxes.
class TxGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TxGridDelegate(TxDBGridBase *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The editor whose text the field refused last; it stays open with that text.
    QWidget *RefusedEditor() const { return m_refusedEditor; }
    void ForgetRefusal() { m_refusedEditor = nullptr; }
    // While the grid takes the refused editor back to its cell, what the move writes again is
    // the same refusal, not shown a second time.
    void HoldRefusal(bool hold) { m_holding = hold; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    TxDBGridBase *m_grid;
    // The field refused the last value written.
    mutable bool m_refused = false;
    mutable QPointer<QWidget> m_refusedEditor;
    bool m_holding = false;
};
