#pragma once

// The data-aware check box (see widgets/Pellix11_dbControls.h), bound to a Boolean or a text field.

#include "data/DataSource.h"
#include "widgets/Pellix11_CheckButtons.h"

#include <QString>
#include <QVariant>

// ---------------------------------------------------------------------------------------------
// Check box values
// ---------------------------------------------------------------------------------------------

// The state a data-aware check box shows for the field: unchecked without a field; a Boolean
// field's value; otherwise checked when the field's text equals (ignoring case) one of the
// ";"-separated entries of valueChecked, and unchecked in every other case.
bool DbCheckBoxChecked(const TField *field, const QString &valueChecked, const QString &valueUnchecked);

// The value a data-aware check box writes: the checked state into a Boolean field, else the
// first ";"-separated entry of valueChecked or valueUnchecked as text.
QVariant DbCheckBoxValue(bool booleanField, bool checked, const QString &valueChecked, const QString &valueUnchecked);

// ---------------------------------------------------------------------------------------------
// Tx11dbCheckBox
// ---------------------------------------------------------------------------------------------

// A check box bound to a field (DbCheckBoxChecked, DbCheckBoxValue). A click toggles it only
// when the data set can be put into edit. Leaving it writes the record's value; when that fails
// the message is shown and the box keeps the focus.
class Tx11dbCheckBox : public Tx11CheckBox
{
    Q_OBJECT

public:
    explicit Tx11dbCheckBox(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    bool Readonly() const { return m_link.ReadOnly(); }
    void SetReadonly(bool on) { m_link.SetReadOnly(on); }
    // Both show the field again when set.
    const QString &ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString &values);
    const QString &ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString &values);

protected:
    void nextCheckState() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();

    TFieldDataLink m_link;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
};
