#pragma once

// The data-aware label (see widgets/Pellix11_dbControls.h), showing the Arabic or the English
// column by its reading order.

#include "data/DataSource.h"
#include "widgets/Pellix11_Label.h"

#include <QString>

// ---------------------------------------------------------------------------------------------
// Tx11dbText
// ---------------------------------------------------------------------------------------------

// A label showing the display text of a field: DataField_a while it reads right-to-left,
// DataField_e otherwise (a blank name keeps the column shown). Without a field it shows nothing.
class Tx11dbText : public Tx11CustomLabel
{
    Q_OBJECT

public:
    explicit Tx11dbText(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    const QString &DataField_a() const { return m_dataField_a; }
    void SetDataField_a(const QString &name);
    const QString &DataField_e() const { return m_dataField_e; }
    void SetDataField_e(const QString &name);
    TField *Field() const { return m_link.Field(); }

    void BiDiModeChanged(TBiDiMode mode) override;

private:
    void followReadingOrder();

    TFieldDataLink m_link;
    QString m_dataField_a;
    QString m_dataField_e;
};
