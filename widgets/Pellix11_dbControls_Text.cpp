/*
 * Shows one of two fields in a label, picked by reading order: the _a field when right to left,
 * otherwise the _e field. Both names are stored, but the link is bound only to the one in use, and
 * a change of reading order rebinds it.
 */
#include "widgets/Pellix11_dbControls_Text.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

// ---------------------------------------------------------------------------------------------
// Tx11dbText
// ---------------------------------------------------------------------------------------------

Tx11dbText::Tx11dbText(QWidget *parent) : Tx11CustomLabel(parent)
{
    SetAutoSize(false);
    SetShowAccelChar(false);
    m_link.OnDataChange = [this](TFieldDataLink &link) {
        ShowCaption(link.Field() ? link.Field()->DisplayText() : QString());
    };
}

void Tx11dbText::SetDataField_a(const QString &name)
{
    m_dataField_a = name;
    if (BiDiModeOf(this) == bdRightToLeft)
        m_link.SetFieldName(name);
}

void Tx11dbText::SetDataField_e(const QString &name)
{
    m_dataField_e = name;
    if (BiDiModeOf(this) != bdRightToLeft)
        m_link.SetFieldName(name);
}

void Tx11dbText::BiDiModeChanged(TBiDiMode mode)
{
    // The base class takes in the new mode first, because followReadingOrder reads it back through
    // BiDiModeOf.
    Tx11CustomLabel::BiDiModeChanged(mode);
    followReadingOrder();
}

void Tx11dbText::followReadingOrder()
{
    const QString &name = BiDiModeOf(this) == bdRightToLeft ? m_dataField_a : m_dataField_e;
    // With a blank name the link stays on the field it already has.
    if (!IsBlank(name))
        m_link.SetFieldName(name);
}
