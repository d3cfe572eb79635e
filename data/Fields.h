#pragma once

// The typed fields. Each holds its value as FieldTypeMetaType(DataType()) says and adds its
// own checks to the conversions of TField:
//  - TStringField: at most Size() characters when Size() > 0 (EFieldTooLong); TMemoField has no
//    limit.
//  - TSmallintField, TIntegerField, TAutoIncField, TLargeintField: their range ("N is not a
//    valid value for field 'X'. The allowed range is A to B"); a number with decimals is
//    rounded, a Boolean is 1 or 0.
//  - TBooleanField: "True"/"False" as text, 1/0 as a number.
//  - TFloatField: finite doubles. TCurrencyField: Money, exact.
//  - TDateTimeField: QDateTime; text as in FieldTextToDateTime.
//  - TBlobField: bytes (text as UTF-8).

#include "data/Field.h"

#include "core/Exception.h"

// A text longer than its field takes, in the user's language, naming the field by its label
// ("Text of N characters is too long for field 'X' (at most M)"). A window that shows the field
// under a caption of its own names it by that caption instead (WithCaption); the text the user
// typed is not stored.
class EFieldTooLong : public Exception
{
public:
    EFieldTooLong(const QString &caption, int length, int size);
    int Length() const { return m_length; }
    int Size() const { return m_size; }
    // The same refusal naming the field by the caption (the error itself when it is blank).
    EFieldTooLong WithCaption(const QString &caption) const;

private:
    int m_length;
    int m_size;
};

class TStringField : public TField
{
public:
    explicit TStringField(TDataSet *dataSet = nullptr) : TStringField(ftString, dataSet) {}

protected:
    TStringField(TFieldType type, TDataSet *dataSet) : TField(type, dataSet) {}
    QVariant Coerce(const QVariant &value) const override;
};

class TMemoField : public TStringField
{
public:
    explicit TMemoField(TDataSet *dataSet = nullptr) : TStringField(ftMemo, dataSet) {}
};

class TIntegerField : public TField
{
public:
    explicit TIntegerField(TDataSet *dataSet = nullptr) : TIntegerField(ftInteger, dataSet) {}

protected:
    TIntegerField(TFieldType type, TDataSet *dataSet) : TField(type, dataSet) {}
    QVariant Coerce(const QVariant &value) const override;
};

class TSmallintField : public TIntegerField
{
public:
    explicit TSmallintField(TDataSet *dataSet = nullptr) : TIntegerField(ftSmallint, dataSet) {}
};

// The server assigns the value of a new row when it is applied; until then it may be null,
// which Post accepts even when the field is required.
class TAutoIncField : public TIntegerField
{
public:
    explicit TAutoIncField(TDataSet *dataSet = nullptr) : TIntegerField(ftAutoInc, dataSet) {}
};

class TLargeintField : public TField
{
public:
    explicit TLargeintField(TDataSet *dataSet = nullptr) : TField(ftLargeint, dataSet) {}
};

class TBooleanField : public TField
{
public:
    explicit TBooleanField(TDataSet *dataSet = nullptr) : TField(ftBoolean, dataSet) {}
};

class TFloatField : public TField
{
public:
    explicit TFloatField(TDataSet *dataSet = nullptr) : TField(ftFloat, dataSet) {}
};

class TCurrencyField : public TField
{
public:
    explicit TCurrencyField(TDataSet *dataSet = nullptr) : TField(ftCurrency, dataSet) {}
};

class TDateTimeField : public TField
{
public:
    explicit TDateTimeField(TDataSet *dataSet = nullptr) : TField(ftDateTime, dataSet) {}
};

class TBlobField : public TField
{
public:
    explicit TBlobField(TDataSet *dataSet = nullptr) : TField(ftBlob, dataSet) {}

protected:
    QVariant Coerce(const QVariant &value) const override;
};

// A new field of the class for the type (nullptr for ftUnknown), added to the data set when one
// is given.
TField *CreateField(TFieldType type, TDataSet *dataSet = nullptr);
