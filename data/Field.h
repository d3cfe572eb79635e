#pragma once

// A field: one column of a dataset, read and written through the dataset's active record (the
// current row, the row being edited, or the row whose calculated fields are being worked out).
//
// Values are QVariants of the type FieldTypeMetaType(DataType()) gives; a null value is an
// invalid QVariant. The As... getters and setters convert between that type and the one asked
// for; a conversion that cannot be made raises Exception with a message naming the field. Null
// reads as "", 0, false, an invalid QDateTime or empty bytes.
//
// Setting a value: the dataset must be in dsEdit or dsInsert (a calculated field is set in
// dsCalcFields, inside OnCalcFields); the field must not be read-only. The value is converted,
// checked (range, length), then OnValidate runs with the new value in place: raising there
// refuses the value and the field keeps its old one. After that the dataset stores it, works
// out the calculated and lookup fields again, tells its observers RecordChanged(field), then
// OnChange runs.
//
// Text assigned with AsString or Text: an empty text clears a text, memo or blob field (they
// never hold an empty value, only null), and a blank one (spaces only) clears any other field.

#include "core/Money.h"
#include "data/FieldDefs.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <type_traits>

class TDataSet;

enum TFieldKind { fkData, fkCalculated, fkLookup };

// Where the values of a data field lie while its data set is open: one block of the field's own
// type, addressed by the slot of the row the fields read now (kept by the data set's column, see
// data/DataColumn_p.h). The typed reads take a value from here without asking the data set.
struct TFieldStorage
{
    // The value of slot 0: the block holds its values one element apart from here upwards, and
    // below it one state byte per slot, downwards (StateOf): Null, Other (a value of another type,
    // kept aside) or Held (the value is in the block). Slot -1's state is there too: the state
    // the fields read when there is no row, Null, so that a read looks a state up without first
    // asking whether there is a row. One pointer finds both, so a read loads it once.
    const char *Base = nullptr;
    // The state of a slot whose value is in the block: the code of the block's value type
    // (HeldAs), so that one comparison of a slot's state tells both that its value is in place
    // and that the block holds the type a read asks for; Variants for a block of variants,
    // whose values are never handed out in place.
    quint8 Held = Other;
    static constexpr quint8 Null = 0;
    static constexpr quint8 Other = 1;
    static constexpr quint8 Variants = 2;
    // The types a block may hold in place (HeldAs).
    static constexpr int InPlaceTypes = 8;
    // By the type a typed read asks for (InPlaceIndex): how many slots from slot 0 it may take as
    // they lie in the block without testing their states, because each holds its value there
    // as that type or is null and holds T(), what a typed read of null gives. Zero but for the
    // type the block holds, and then zero while the column keeps a value aside; never more than
    // the column knows to be so (it lowers the count before a slot below it changes so, and may
    // raise it late).
    std::array<quint32, InPlaceTypes> HeldSlots = {};

    // The state of the slot (from -1) of the block whose values begin at base.
    static const quint8 *StateOf(const char *base, int slot)
    {
        return reinterpret_cast<const quint8 *>(base) - 2 - slot;
    }

    template <typename T>
    static constexpr quint8 HeldAs()
    {
        return Variants + 1 + InPlaceIndex<T>();
    }
    template <typename T>
    static constexpr int InPlaceIndex()
    {
        return IndexOf<T, int, qint64, bool, double, Money, QDateTime, QString, QByteArray>();
    }

private:
    template <typename T, typename First, typename... Rest>
    static constexpr quint8 IndexOf()
    {
        if constexpr (std::is_same_v<T, First>) {
            return 0;
        } else {
            static_assert(sizeof...(Rest) > 0, "no column holds this type in place");
            if constexpr (sizeof...(Rest) > 0)
                return 1 + IndexOf<T, Rest...>();
        }
    }

public:
    // What a field that is not bound to a column reads: slot -1, whose state is Other, so every
    // read is converted.
    static const TFieldStorage Unbound;
    static constexpr int NoSlot = -1;
};

class TField
{
public:
    // With a data set, the field is added to it and the data set owns it (as with a Qt parent);
    // without one the caller owns it until SetDataSet.
    TField(TFieldType type, TDataSet *dataSet);
    virtual ~TField();
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    // ---- Identity and layout ----------------------------------------------------------------

    TDataSet *DataSet() const { return m_dataSet; }
    // Moves the field to another data set (which then owns it), or detaches it (the caller then
    // owns it). Not while either data set is open.
    void SetDataSet(TDataSet *dataSet);

    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_kind; }
    void SetFieldKind(TFieldKind kind);
    const QString &FieldName() const { return m_fieldName; }
    // Names are unique in a data set without regard to letter case.
    void SetFieldName(const QString &name);
    // The label, or the field name when no label is set.
    QString DisplayLabel() const;
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    // The position in the data set's Fields(); setting it moves the field (the others shift).
    int Index() const;
    void SetIndex(int index);

    // Text fields: the most characters a value may have (0: no limit).
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // See DisplayFormat.h for the format subset numbers, money and dates understand.
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format) { m_displayFormat = format; }

    // True when the field can take a value now: not read-only, the data set open and
    // modifiable, and the field a data or lookup field.
    bool CanModify() const;

    // ---- Lookup fields ------------------------------------------------------------------------
    // The value is LookupDataSet->Lookup(LookupKeyFields, values of KeyFields, LookupResultField);
    // null when the lookup data set is closed or has no match. Setting a lookup field finds the
    // row whose LookupResultField holds the value and copies its LookupKeyFields into KeyFields.

    TDataSet *LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet *dataSet) { m_lookupDataSet = dataSet; }
    const QString &LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &names) { m_lookupKeyFields = names; }
    const QString &LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &name) { m_lookupResultField = name; }
    const QString &KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &names) { m_keyFields = names; }

    // ---- Value --------------------------------------------------------------------------------

    bool IsNull() const;
    void Clear();

    QVariant Value() const { return AsVariant(); }
    void SetValue(const QVariant &value) { SetAsVariant(value); }
    // The value in the field's own type; a variant of any convertible type can be assigned.
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant &value);

    // The value the row had when it was fetched or last applied: for a modified or deleted row
    // the original, for an inserted row null, otherwise the stored value (not the pending edit).
    QVariant OldValue() const;

    // The text of the value for editing (ReadText(false), so a field that shows its value
    // another way gives that text); OnGetText is not applied. A text held in place is handed
    // out as it is stored, without a copy or a call: the reference reads the row's text until
    // the row or the value changes, or the data set adds, removes or reloads rows, so a caller
    // that keeps the text past that takes a copy (QString text = field->AsString()). Any other
    // value is turned into text and kept in the field until its next AsString.
    const QString &AsString() const
    {
        const int slot = *m_activeSlot;
        if (ReadsInPlace<QString>(slot)) [[likely]]
            return InPlace<QString>(slot); // a null text reads as the null text there
        return ConvertedString();
    }
    void SetAsString(const QString &text);
    // AsString's text as a view, valid as long as AsString's reference.
    QStringView AsStringView() const { return AsString(); }
    int AsInteger() const { return Typed<int>(&TField::ConvertedInteger); }
    void SetAsInteger(int value);
    qint64 AsLargeInt() const { return Typed<qint64>(&TField::ConvertedLargeInt); }
    void SetAsLargeInt(qint64 value);
    double AsFloat() const { return Typed<double>(&TField::ConvertedFloat); }
    void SetAsFloat(double value);
    bool AsBoolean() const { return Typed<bool>(&TField::ConvertedBoolean); }
    void SetAsBoolean(bool value);
    Money AsCurrency() const { return Typed<Money>(&TField::ConvertedCurrency); }
    void SetAsCurrency(Money value);
    // A field that holds a date another way (an integer) overrides the getter; the setter goes
    // through Coerce.
    virtual QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value);
    QByteArray AsBytes() const { return Typed<QByteArray>(&TField::ConvertedBytes); }
    void SetAsBytes(const QByteArray &bytes);

    // The text an editor shows and reads back: OnGetText / OnSetText when assigned, otherwise
    // ReadText(false) / WriteText.
    QString Text() const;
    void SetText(const QString &text);
    // The text a grid or label shows: OnGetText(displayText = true) or ReadText(true), which
    // applies DisplayFormat.
    QString DisplayText() const;

    // ---- Events ---------------------------------------------------------------------------------

    std::function<void(TField &)> OnChange;
    // Runs with the new value in place; raise (Exception, EAbort) to refuse it.
    std::function<void(TField &)> OnValidate;
    // Gets the text ReadText would give and may replace it.
    std::function<void(TField &, QString &text, bool displayText)> OnGetText;
    // Replaces WriteText: the handler assigns the value itself.
    std::function<void(TField &, const QString &text)> OnSetText;

protected:
    // The value converted to the field's own type and checked; raises Exception naming the
    // field. Subclasses add their checks (range, length) after the base conversion.
    virtual QVariant Coerce(const QVariant &value) const;
    // The text of the value: for display (DisplayFormat applied) or for editing, written into
    // `text`. A number's text is written into the buffer `text` has where it is not shared, so a
    // text read again and again in one place allocates once. Subclasses that show their value
    // another way (a date held as an integer) override both text hooks.
    virtual void ReadText(bool displayText, QString &text) const;
    // Assigns the value an editor's text stands for; blank text clears the field.
    virtual void WriteText(const QString &text);

    // The stored value of the active record, without conversion.
    QVariant NativeValue() const;
    // Converts any variant to the meta type, raising Exception that names this field.
    QVariant ConvertTo(const QVariant &value, int metaType) const;
    [[noreturn]] void RaiseAccessError(const QString &typeName) const;

private:
    friend class TDataSet;

    void Store(const QVariant &coerced);
    // The stored value of the row the fields read, in place when the column holds it as T (valid
    // until the row or the value changes); nullptr for null, for a value that must be converted
    // and for a field that is not bound to a column or has no row to read.
    template <typename T>
    const T *Stored() const
    {
        const int slot = *m_activeSlot;
        return HeldInPlace<T>(slot) ? &InPlace<T>(slot) : nullptr;
    }
    // Whether the column holds the value of the slot in place as T (its state alone tells, see
    // TFieldStorage::Held), and that value: a block of T holds its values one T apart. A read
    // that tests the first and takes the second makes no pointer to test again.
    template <typename T>
    bool HeldInPlace(int slot) const
    {
        return *TFieldStorage::StateOf(m_storage.Base, slot) == TFieldStorage::HeldAs<T>();
    }
    // Whether a typed read of the slot as T gives what lies in place: the value held there, or
    // T() for a null one (TFieldStorage::HeldSlots tells at once for most slots, without the
    // state). Slot -1, read as unsigned, is past every count.
    template <typename T>
    bool ReadsInPlace(int slot) const
    {
        if (quint32(slot) < m_storage.HeldSlots[TFieldStorage::InPlaceIndex<T>()]) [[likely]]
            return true;
        return HeldInPlace<T>(slot);
    }
    template <typename T>
    const T &InPlace(int slot) const
    {
        return reinterpret_cast<const T *>(m_storage.Base)[slot];
    }
    // A data field's null value, as its column marks it (a text column's only, for Stored<QString>'s
    // callers: a null number has its own text).
    template <typename T>
    bool IsNullInPlace() const
    {
        return *TFieldStorage::StateOf(m_storage.Base, *m_activeSlot) == TFieldStorage::Null
            && m_storage.Held == TFieldStorage::HeldAs<T>();
    }
    // A typed read: the value in place, T() for a null data field or none without a row (what
    // converting null gives), else converted from the stored value. The row's slot is read once.
    template <typename T>
    T Typed(T (TField::*converted)() const) const
    {
        const int slot = *m_activeSlot;
        if (ReadsInPlace<T>(slot)) [[likely]]
            return InPlace<T>(slot);
        return NotInPlace(converted);
    }
    // The rest of a typed read, out of the reads in place (which then test the state where it
    // lies, keeping no register for it).
    template <typename T>
    [[gnu::noinline]] T NotInPlace(T (TField::*converted)() const) const
    {
        if (*TFieldStorage::StateOf(m_storage.Base, *m_activeSlot) == TFieldStorage::Null)
            return T();
        return (this->*converted)();
    }
    // The typed reads of a value not held in place: converted from the stored value.
    int ConvertedInteger() const;
    qint64 ConvertedLargeInt() const;
    double ConvertedFloat() const;
    bool ConvertedBoolean() const;
    Money ConvertedCurrency() const;
    const QString &ConvertedString() const;
    QByteArray ConvertedBytes() const;

    TDataSet *m_dataSet = nullptr;
    TFieldType m_dataType;
    TFieldKind m_kind = fkData;
    QString m_fieldName;
    QString m_displayLabel;
    QString m_displayFormat;
    int m_size = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    TDataSet *m_lookupDataSet = nullptr;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    QString m_keyFields;
    mutable QString m_text; // the text AsString last made of a value not held as text

    // Set by the data set while it is open: the column of the row values (data fields) or of
    // the calculated values (calculated and lookup fields); whether Open created the field.
    int m_slot = -1;
    bool m_defaultField = false;
    // Where a data field's column holds its values, a copy the column writes again whenever its
    // block moves (TDataColumn::BindReader), and the data set's slot of the row the fields read
    // (see Stored); TFieldStorage::Unbound and NoSlot while the field is not bound to a column.
    TFieldStorage m_storage = TFieldStorage::Unbound;
    const int *m_activeSlot = &TFieldStorage::NoSlot;
};
