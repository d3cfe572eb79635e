#pragma once

// The data-aware edits (see widgets/Pellix11_dbControls.h): an entry edit and an edit with a "..."
// button, bound to a field.

#include "data/DataSource.h"
#include "widgets/Pellix11_Edits.h"

#include <QString>

// ---------------------------------------------------------------------------------------------
// Tx11dbEdit, Tx11dbEditButton
// ---------------------------------------------------------------------------------------------

// The caption a user reads for the control, as shown now: the label whose focus control or
// buddy it is, else the label before it in its row of a grid layout (or its form layout label),
// looked for around the control and around the cells that hold it; empty when there is none.
QString FieldCaptionOf(const QWidget *control);

// An entry edit bound to a field (fixed widths, colours and Up, Down and Enter as Tx11Edit).
// Typing puts the data set into edit (through the source's AutoEdit); a field that cannot be
// modified keeps its text. Number fields take only the characters of a number. Leaving the edit
// writes its text into the field; a text the field refuses shows the field's message and gives
// the edit the focus back; a text too long for the field keeps its text in the edit and names
// it by its caption (FieldCaptionOf). Without a data source it keeps what is typed, as a plain edit.
class Tx11dbEdit : public Tx11CustomEdit
{
    Q_OBJECT

public:
    explicit Tx11dbEdit(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    // Typing not yet written into the field (the edit not left since).
    bool HoldsTyping() const { return m_link.IsModified(); }
    // Gives up that typing: the edit shows its field again.
    void DropTyping() { m_link.Reset(); }

protected:
    bool AcceptsChar(const QString &text, QChar c) const override;
    void DoExit() override;

private:
    void showField();
    void edited();

    TFieldDataLink m_link;
};

// Whether a bound edit of the control's form (ParentForm) holds typing not yet written into its
// field; and every such edit giving it up (Cancel: what was typed goes, valid or not, without
// being checked).
bool FormHoldsTyping(const QWidget *control);
void DropFormTyping(const QWidget *control);
// Marks a control that leaves its form (an editor's Exit): it takes the focus from no editor
// (TakeFocusFromFormEditor does nothing for it), so that what an edit holds, valid or not, is left
// for the form's close check to judge instead of being checked, and refused, on the way out; an
// edit left for it by a click skips its exit check (SetGivesUpEditing).
void SetLeavesEditorsAlone(QWidget *control);
// The property that marks it.
inline constexpr char LeavesEditorsAloneProperty[] = "vhLeavesEditorsAlone";

// A bound edit with the "..." button (TxEditButton).
class Tx11dbEditButton : public Tx11dbEdit, public TxEditButton
{
    Q_OBJECT

public:
    explicit Tx11dbEditButton(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};
