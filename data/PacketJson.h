#pragma once

// A data packet's JSON text (docs/data-packets.md) written as its rows come, without a packet
// or a JSON tree of it in between: a provider writes the rows of its query straight into the
// text it answers with. The text is the one TDataPacket::ToJson writes for the same fields and
// rows, to the byte: the same key order, escapes and number forms.
//
//   TPacketJsonWriter writer(fields);
//   while (query.next()) {
//       for (int i = 0; i < fields.Count(); ++i)
//           writer.Value(value of column i);
//       writer.EndRow();
//   }
//   const QByteArray json = writer.Finish();

#include "core/Money.h"
#include "data/FieldDefs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>

class IPacketSink;
class TJsonOut;

// While it lives, an answer written on this thread may take at most that many bytes (the wire's
// message limit, which the server's dispatcher sets around each call; 0: no limit, also outside
// any scope). A packet's text that would grow past it is not written on: the writer raises
// Exception with AnswerOverLimitText.
// The memory the answer's texts take may be charged too: the writer hands `charge` the bytes its
// text takes beyond what it charged before, some ahead (AnswerChargeStep) so that it is called
// once in a while, never as much as a step less than the text; what the function throws (its
// refusal) stops the writer.
using TAnswerCharge = std::function<void(qint64 moreBytes)>;
inline constexpr qint64 AnswerChargeStep = 64 * 1024;
class TAnswerLimitScope
{
public:
    explicit TAnswerLimitScope(qint64 bytes, TAnswerCharge charge = {});
    ~TAnswerLimitScope();
    TAnswerLimitScope(const TAnswerLimitScope &) = delete;
    TAnswerLimitScope &operator=(const TAnswerLimitScope &) = delete;

private:
    qint64 m_previous;
    const TAnswerCharge *m_previousCharge;
    TAnswerCharge m_charge;
};
// This thread's limit.
qint64 AnswerLimitBytes();
// The refusal of an answer past the limit, naming it.
QString AnswerOverLimitText(qint64 limitBytes);

// Reads a packet's JSON text in one pass and hands it to the sink as it goes: the rows' values
// straight from the text, no JSON tree and no packet of the whole. Raises Exception "Invalid
// data packet: ..." for a text that does not fit, possibly after the sink was given part of it.
void ReadPacketJson(QByteArrayView json, IPacketSink &sink);

class TPacketJsonWriter
{
public:
    // Writes the field descriptions and opens the rows.
    explicit TPacketJsonWriter(const TFieldDefs &fields);
    ~TPacketJsonWriter();
    TPacketJsonWriter(const TPacketJsonWriter &) = delete;
    TPacketJsonWriter &operator=(const TPacketJsonWriter &) = delete;

    // The next value of the current row, as its field holds it (the variant type of the field's
    // type; an invalid variant is null). Values beyond the last field are ignored.
    void Value(const QVariant &value);
    // The same for values read straight from the engine, written as Value writes them in a
    // column of the field's type: null; a whole number (an integer field); a fraction (a float
    // field); the bytes of a UTF-8 text (a text field), copied as they are but for the escapes
    // (bytes that are no UTF-8 are read as Qt reads them, each a replacement character).
    void Null();
    void Integer(qint64 value);
    void Float(double value);
    void Utf8Text(QByteArrayView text);
    // Ends the current row; fields the row gave no value are written as null.
    void EndRow();
    void AppendRow(const QVariantList &row);

    // Closes the rows and the packet and hands over the text; the writer is then spent.
    QByteArray Finish();

private:
    // Raises past the limit, and charges what the text took since the last charge.
    void requireWithinLimit();
    // Writes what goes before the current value; false for a value beyond the last field.
    bool beginValue();
    void endValue();

    const TFieldDefs &m_fields;
    qint64 m_limit = 0;
    const TAnswerCharge *m_charge = nullptr;
    qint64 m_charged = 0;
    QByteArray m_out;
    // Writes into m_out.
    std::unique_ptr<TJsonOut> m_text;
    int m_column = 0;
    bool m_firstRow = true;
};

// Appends the value as a JSON text of that type (the forms QJsonDocument's compact text uses).
void AppendJsonString(QByteArray &out, QStringView text);
void AppendJsonInteger(QByteArray &out, qint64 value);
void AppendJsonDouble(QByteArray &out, double value);
// An amount as the string Money::toString gives.
void AppendJsonMoney(QByteArray &out, const Money &amount);
// The value as a packet writes it in a column of the field's type.
void AppendPacketValue(QByteArray &out, const TFieldDef &def, const QVariant &value);
