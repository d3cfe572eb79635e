/*
 * Translates between a field's value and a check state, and ties both directions to a check box
 * through its field link. A data change runs showField, which sets the box from the field; a click
 * asks the link for edit mode first, then toggles and marks the link modified. Leaving the box
 * calls UpdateRecord, and the OnUpdateData callback stores the state in the field.
 */
#include "widgets/Pellix11_dbControls_CheckBox.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFocusEvent>
#include <QStringList>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Check box values
// ---------------------------------------------------------------------------------------------

namespace {

QStringList valueEntries(const QString &values)
{
    // Empty parts are kept, so even an empty string yields one entry and the first() in
    // DbCheckBoxValue always has something to return.
    return values.split(QLatin1Char(';'));
}

bool matchesEntry(const QString &text, const QString &values)
{
    // An empty entry (a list ending in ";", or ";;") stands for no value: an empty field matches
    // none.
    const QStringList entries = values.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
}

} // namespace

bool DbCheckBoxChecked(const TField *field, const QString &valueChecked, const QString &)
{
    if (!field)
        return false;
    if (field->DataType() == ftBoolean)
        return !field->IsNull() && field->AsBoolean();
    // A text in neither list, and one in the unchecked list, both show unchecked.
    return matchesEntry(field->Text(), valueChecked);
}

QVariant DbCheckBoxValue(bool booleanField, bool checked, const QString &valueChecked, const QString &valueUnchecked)
{
    if (booleanField)
        return checked;
    // With "Y;Yes" as the checked list, a field holding either text shows checked, but checking
    // the box writes "Y".
    return valueEntries(checked ? valueChecked : valueUnchecked).first();
}

// ---------------------------------------------------------------------------------------------
// Tx11dbCheckBox
// ---------------------------------------------------------------------------------------------

Tx11dbCheckBox::Tx11dbCheckBox(QWidget *parent) : Tx11CheckBox(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink &) { showField(); };
    m_link.OnUpdateData = [this](TFieldDataLink &link) {
        TField *field = link.Field();
        field->SetAsVariant(
            DbCheckBoxValue(field->DataType() == ftBoolean, isChecked(), m_valueChecked, m_valueUnchecked));
    };
}

void Tx11dbCheckBox::SetValueChecked(const QString &values)
{
    m_valueChecked = values;
    showField();
}

void Tx11dbCheckBox::SetValueUnchecked(const QString &values)
{
    m_valueUnchecked = values;
    showField();
}

void Tx11dbCheckBox::showField()
{
    SetChecked(DbCheckBoxChecked(m_link.Field(), m_valueChecked, m_valueUnchecked));
}

void Tx11dbCheckBox::nextCheckState()
{
    // Stays false unless Edit reports success, so a refused edit leaves the box as it was and the
    // link unmodified.
    bool editing = false;
    RunGuarded([&] { editing = m_link.Edit(); });
    if (!editing)
        return;
    Tx11CheckBox::nextCheckState();
    m_link.Modified();
}

void Tx11dbCheckBox::focusOutEvent(QFocusEvent *event)
{
    Tx11CheckBox::focusOutEvent(event);
    // Switching windows or opening a popup does not count as leaving the box, so nothing is
    // written yet.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        m_link.UpdateRecord();
    } catch (const Exception &error) {
        setFocus(Qt::OtherFocusReason);
        ShowError(error.message(), this);
    }
}
