/*
 * Adds the checks that typed fields make on top of the base conversion, and builds a field object
 * for a given type. Each Coerce here calls TField::Coerce first, so its own check runs on the
 * converted value; it then returns that value, null for an empty text or blob, or raises an
 * exception.
 */
#include "data/Fields.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <limits>

namespace {

QString TooLongText(const QString &caption, int length, int size)
{
    return SvrText(TSvrText::TextOfCharactersIsTooLong, length, caption, size);
}

} // namespace

EFieldTooLong::EFieldTooLong(const QString &caption, int length, int size)
    : Exception(TooLongText(caption, length, size)),
      m_length(length),
      m_size(size)
{}

EFieldTooLong EFieldTooLong::WithCaption(const QString &caption) const
{
    // The length and size are kept in the error so that the message can be built again with
    // another caption; a blank caption gives a plain copy.
    const QString shown = caption.trimmed();
    return shown.isEmpty() ? *this : EFieldTooLong(shown, m_length, m_size);
}

QVariant TStringField::Coerce(const QVariant &value) const
{
    const QVariant text = TField::Coerce(value);
    const QString s = text.toString();
    if (s.isEmpty())
        return QVariant();
    // Memo fields inherit this method, so the type is tested as well as the size. The length
    // counts UTF-16 units: a character written as a surrogate pair takes two.
    if (DataType() == ftString && Size() > 0 && s.size() > Size()) {
        throw EFieldTooLong(DisplayLabel(), int(s.size()), Size());
    }
    return text;
}

QVariant TIntegerField::Coerce(const QVariant &value) const
{
    const QVariant result = TField::Coerce(value);
    // The narrower range is tested on the converted value: 40000 fits an int but is over 32767, so
    // it is refused here. Null passes.
    if (DataType() == ftSmallint && result.isValid()) {
        const int n = result.toInt();
        if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) {
            throw Exception(SvrText(TSvrText::ValueOutOfRange, n, FieldName(), std::numeric_limits<qint16>::min(),
                                    std::numeric_limits<qint16>::max()));
        }
    }
    return result;
}

QVariant TBlobField::Coerce(const QVariant &value) const
{
    const QVariant bytes = TField::Coerce(value);
    return bytes.toByteArray().isEmpty() ? QVariant() : bytes;
}

TField *CreateField(TFieldType type, TDataSet *dataSet)
{
    switch (type) {
    case ftString:
        return new TStringField(dataSet);
    case ftSmallint:
        return new TSmallintField(dataSet);
    case ftInteger:
        return new TIntegerField(dataSet);
    case ftLargeint:
        return new TLargeintField(dataSet);
    case ftBoolean:
        return new TBooleanField(dataSet);
    case ftFloat:
        return new TFloatField(dataSet);
    case ftCurrency:
        return new TCurrencyField(dataSet);
    case ftDateTime:
        return new TDateTimeField(dataSet);
    case ftMemo:
        return new TMemoField(dataSet);
    case ftBlob:
        return new TBlobField(dataSet);
    case ftAutoInc:
        return new TAutoIncField(dataSet);
    case ftUnknown:
        break;
    }
    return nullptr;
}
