/*
 * Gives typed and textual access to a value that the data set holds, not the field. Setters
 * convert to the field's own type in Coerce and hand the result to the data set through Store.
 * Readers take the value in place where they can, and otherwise fetch a variant and convert it.
 * Text goes through ReadText, after which OnGetText may change it. Changes of name, order or
 * visibility are also made here, and the last two notify the data set of a new layout.
 */
#include "data/Field.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "data/DataSet.h"
#include "data/DisplayFormat.h"
#include "data/FieldValue.h"

#include <charconv>

namespace {

// The types ReadText passes to FormatNumberText. Any other type except a date-time ignores the
// display format.
bool IsNumberType(int metaType)
{
    return metaType == QMetaType::Int || metaType == QMetaType::LongLong || metaType == QMetaType::Double
        || metaType == qMetaTypeId<Money>();
}

// The block an unbound field reads: the state of its one slot (NoSlot, the last byte) and no
// values; nothing in place, so every read is converted.
alignas(16) constexpr quint8 kUnboundBlock[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TFieldStorage::Other};

} // namespace

// The pointer is to the end of the block, so the state byte lies directly before it.
const TFieldStorage TFieldStorage::Unbound = {
    reinterpret_cast<const char *>(kUnboundBlock + 16), TFieldStorage::Other, {}};

TField::TField(TFieldType type, TDataSet *dataSet) : m_dataType(type)
{
    if (dataSet)
        dataSet->AddField(this);
}

// Leaves the data set first, so that its list does not keep a pointer to a destroyed field.
TField::~TField()
{
    if (m_dataSet)
        m_dataSet->RemoveField(this);
}

void TField::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Both the data set being left and the one being joined must be closed. A null pointer only
    // detaches the field.
    if ((m_dataSet && m_dataSet->Active()) || (dataSet && dataSet->Active()))
        throw EProgramError(QStringLiteral("Cannot perform this operation on an open dataset"));
    TDataSet *old = m_dataSet;
    if (dataSet)
        dataSet->AddField(this); // raises on a duplicate name, before anything changed
    if (old)
        old->RemoveField(this);
    m_dataSet = dataSet;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (m_dataSet && m_dataSet->Active())
        throw EProgramError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_kind = kind;
}

void TField::SetFieldName(const QString &name)
{
    if (m_dataSet) {
        const TField *other = m_dataSet->FindField(name);
        // Finding the field itself is no duplicate, so setting the same name again is allowed.
        if (other && other != this)
            throw EProgramError(QStringLiteral("Duplicate field name '%1'").arg(name));
        m_dataSet->ForgetKeyFields();
    }
    m_fieldName = name;
}

QString TField::DisplayLabel() const
{
    return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel;
}

// The position is searched for in the data set's list on each call and not stored in the field.
// Without a data set it is -1.
int TField::Index() const
{
    return m_dataSet ? int(m_dataSet->m_fields.indexOf(const_cast<TField *>(this))) : -1;
}

void TField::SetIndex(int index)
{
    if (!m_dataSet)
        return;
    QList<TField *> &fields = m_dataSet->m_fields;
    // An index out of range goes to the nearest end: among five fields, 9 becomes 4 and -1 becomes
    // 0.
    const int to = std::clamp(index, 0, int(fields.size()) - 1);
    fields.move(Index(), to);
    m_dataSet->NotifyLayoutChanged();
}

void TField::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (m_dataSet)
        m_dataSet->NotifyLayoutChanged();
}

bool TField::CanModify() const
{
    // Only data and lookup fields qualify, and a field without a data set never does.
    return !m_readOnly && m_dataSet && m_dataSet->CanModify() && (m_kind == fkData || m_kind == fkLookup);
}

// ---- Value ------------------------------------------------------------------------------------

QVariant TField::NativeValue() const
{
    return m_dataSet ? m_dataSet->FieldValue(*this) : QVariant();
}

// An invalid variant, which stands for null, passes through unconverted. The typed readers then
// get their type's default from it, such as 0 or False.
QVariant TField::ConvertTo(const QVariant &value, int metaType) const
{
    if (!value.isValid() || value.userType() == metaType)
        return value; // nothing to convert: the common case of reading a field in its own type
    return ConvertFieldValue(value, metaType, m_fieldName, FieldValueTypeName(metaType));
}

void TField::RaiseAccessError(const QString &typeName) const
{
    throw EProgramError(QStringLiteral("Cannot access field '%1' as type %2").arg(m_fieldName, typeName));
}

// Setters convert before they store, so a value that cannot be converted raises before the data
// set is touched. The error names the type of the value given, whereas ConvertTo names the type
// asked for.
QVariant TField::Coerce(const QVariant &value) const
{
    const int metaType = FieldTypeMetaType(m_dataType);
    if (metaType == QMetaType::UnknownType)
        RaiseAccessError(FieldValueTypeName(value.userType()));
    QVariant result = ConvertFieldValue(value, metaType, m_fieldName, FieldValueTypeName(value.userType()));
    // An invalid date-time is stored as null, so a date field never holds a value that is neither
    // null nor a date.
    if (metaType == QMetaType::QDateTime && !result.toDateTime().isValid())
        return QVariant();
    return result;
}

// The common end of every setter and of Clear, which passes null straight on without Coerce. A
// field without a data set has nowhere to keep a value, so it raises.
void TField::Store(const QVariant &coerced)
{
    if (!m_dataSet)
        throw EProgramError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    m_dataSet->SetFieldValue(*this, coerced);
}

bool TField::IsNull() const
{
    return !m_dataSet || m_dataSet->FieldIsNull(*this);
}

void TField::Clear()
{
    Store(QVariant());
}

QVariant TField::AsVariant() const
{
    return NativeValue();
}

void TField::SetAsVariant(const QVariant &value)
{
    Store(Coerce(value));
}

QVariant TField::OldValue() const
{
    return m_dataSet ? m_dataSet->OldFieldValue(*this) : QVariant();
}

// The reference is to the field's own buffer, which the next call on the same field overwrites.
// Copy the text to keep it longer.
const QString &TField::ConvertedString() const
{
    // A null text reads as null, as ReadText gives it, without a call.
    if (IsNullInPlace<QString>()) {
        static const QString null;
        return null;
    }
    ReadText(false, m_text);
    return m_text;
}

void TField::SetAsString(const QString &text)
{
    Store(Coerce(text));
}

int TField::ConvertedInteger() const
{
    return ConvertTo(NativeValue(), QMetaType::Int).toInt();
}

void TField::SetAsInteger(int value)
{
    Store(Coerce(value));
}

qint64 TField::ConvertedLargeInt() const
{
    return ConvertTo(NativeValue(), QMetaType::LongLong).toLongLong();
}

void TField::SetAsLargeInt(qint64 value)
{
    Store(Coerce(QVariant::fromValue(value)));
}

double TField::ConvertedFloat() const
{
    return ConvertTo(NativeValue(), QMetaType::Double).toDouble();
}

void TField::SetAsFloat(double value)
{
    Store(Coerce(value));
}

bool TField::ConvertedBoolean() const
{
    return ConvertTo(NativeValue(), QMetaType::Bool).toBool();
}

void TField::SetAsBoolean(bool value)
{
    Store(Coerce(value));
}

Money TField::ConvertedCurrency() const
{
    return ConvertTo(NativeValue(), qMetaTypeId<Money>()).value<Money>();
}

void TField::SetAsCurrency(Money value)
{
    Store(Coerce(QVariant::fromValue(value)));
}

QDateTime TField::AsDateTime() const
{
    if (const QDateTime *stored = Stored<QDateTime>())
        return *stored;
    return ConvertTo(NativeValue(), QMetaType::QDateTime).toDateTime();
}

void TField::SetAsDateTime(const QDateTime &value)
{
    // An invalid date-time is turned into null before the conversion sees it.
    Store(Coerce(value.isValid() ? QVariant(value) : QVariant()));
}

QByteArray TField::ConvertedBytes() const
{
    return ConvertTo(NativeValue(), QMetaType::QByteArray).toByteArray();
}

void TField::SetAsBytes(const QByteArray &bytes)
{
    Store(Coerce(bytes));
}

// ---- Text ---------------------------------------------------------------------------------------

namespace {

// The decimal text of an integer written into `text`, keeping its buffer (see ReadText).
void WriteIntegerText(qint64 value, QString &text)
{
    // The longest 64-bit integer, with its minus, takes 20 characters, so to_chars cannot run out
    // of room.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.resize(end - digits);
    QChar *out = text.data();
    for (const char *digit = digits; digit != end; ++digit)
        *out++ = QLatin1Char(*digit);
}

} // namespace

// Tries the value in place first, type by type, and falls back to a variant when none matches.
// Null, formatted numbers and formatted dates take that second path. The handlers are not run
// here, so callers that want OnGetText must run it themselves.
void TField::ReadText(bool displayText, QString &text) const
{
    if (const QString *stored = Stored<QString>()) {
        text = *stored; // a text shows as it is, with or without a display format
        return;
    }
    const bool formatted = displayText && !m_displayFormat.isEmpty();
    if (!formatted) {
        // A number held in place, as the conversion to text writes it (FieldValue.h), without
        // making a variant of it.
        if (const int *stored = Stored<int>())
            return WriteIntegerText(*stored, text);
        if (const qint64 *stored = Stored<qint64>())
            return WriteIntegerText(*stored, text);
        if (const Money *stored = Stored<Money>())
            return stored->writeText(text);
        if (const double *stored = Stored<double>()) {
            text = QString::number(*stored, 'g', 15);
            return;
        }
        if (const bool *stored = Stored<bool>()) {
            text = *stored ? QStringLiteral("True") : QStringLiteral("False");
            return;
        }
    }
    // A null value gives a null text whatever the display format is.
    const QVariant value = NativeValue();
    if (!value.isValid())
        text = QString();
    else if (formatted && value.userType() == QMetaType::QDateTime)
        text = FormatDateTimeText(m_displayFormat, value.toDateTime());
    else if (formatted && IsNumberType(value.userType()))
        text = FormatNumberText(m_displayFormat, value);
    else
        text = ConvertTo(value, QMetaType::QString).toString();
}

// Does not run OnSetText, so such a handler can call it for the default behaviour without calling
// itself again.
void TField::WriteText(const QString &text)
{
    SetAsString(text);
}

// The text for editing, without the display format: 1234.5 under "#,##0.00" reads "1234.5" here
// and "1,234.50" in DisplayText. The handler's last argument tells it which of the two is wanted.
QString TField::Text() const
{
    QString text;
    ReadText(false, text);
    if (OnGetText)
        OnGetText(const_cast<TField &>(*this), text, false);
    return text;
}

void TField::SetText(const QString &text)
{
    // The handler replaces the default completely, so it must store the value itself, as the one
    // set by ShowDateIntField does.
    if (OnSetText)
        OnSetText(*this, text);
    else
        WriteText(text);
}

QString TField::DisplayText() const
{
    QString text;
    ReadText(true, text);
    // The handler receives the text already formatted and may keep, change or replace it.
    if (OnGetText)
        OnGetText(const_cast<TField &>(*this), text, true);
    return text;
}
