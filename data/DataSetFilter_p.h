#pragma once

// The compiled form of a data set's filter expression (the grammar is in DataSet.h).

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TDataSet;
class TField;

class TFilterExpression
{
public:
    using ValueReader = std::function<QVariant(const TField *)>;

    virtual ~TFilterExpression() = default;
    // Whether the row whose field values `value` gives passes.
    virtual bool Matches(const ValueReader &value) const = 0;

    // Raises Exception "Invalid filter expression: ..." for text it cannot read or a field the
    // data set does not have.
    static std::unique_ptr<TFilterExpression> Parse(const QString &text, const TDataSet &dataSet);
};
