/*
 * Puts values one after another into the fields of a single appended row and compares the integer,
 * text and money each reader returns with a table of expectations. The cases share that row, so a
 * value stays in its field until a later case sets the field again. At the end the row is
 * cancelled, the data set closed, and a field created in code read once more.
 */
#include "data/Common_Types_Fields.h"

#include "data/ClientDataSet.h"
#include "data/Pellix11_DbFields.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

using datatest::M;

namespace {

struct ReaderCase
{
    const char *name;
    const char *field; // nullptr: no field at all
    QVariant value;
    // Also gives the expected FieldIntToText result, so a value with no integer reading must show
    // as "0".
    int asInt;
    const char *asText;
    const char *asMoney; // also the money text
};

// Every reader on one field: each gives its default where the value does not fit.
TEST(FieldReaders, GiveTheValueOrTheirDefaultAndNeverRaise)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("Count"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Label"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("Amount"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("Flag"), ftBoolean);
    ds.FieldDefs().Add(QStringLiteral("Moment"), ftDateTime);
    // Defined as a plain integer: the field object made for it below turns 20220605 into
    // 05/06/2022, while the integer and money readers still see the number.
    ds.FieldDefs().Add(QStringLiteral("Day"), ftInteger);
    (new Tx11DateField(&ds))->SetFieldName(QStringLiteral("Day"));
    ds.CreateDataSet();
    ds.Append();

    // Money 2.75 rounds to the integer 3, but the text "12.5" is no integer and gives 0.
    const ReaderCase cases[] = {
        {"no field", nullptr, QVariant(), 0, "", "0"},
        {"null", "Count", QVariant(), 0, "", "0"},
        {"integer", "Count", 42, 42, "42", "42"},
        {"negative integer", "Count", -7, -7, "-7", "-7"},
        {"text of a number", "Label", QStringLiteral("17"), 17, "17", "17"},
        {"text with decimals", "Label", QStringLiteral("12.5"), 0, "12.5", "12.5"},
        {"text of letters", "Label", QStringLiteral("abc"), 0, "abc", "0"},
        {"money", "Amount", QVariant::fromValue(M("2.75")), 3, "2.75", "2.75"},
        {"whole money", "Amount", QVariant::fromValue(M("3")), 3, "3", "3"},
        {"null money", "Amount", QVariant(), 0, "", "0"},
        {"Boolean", "Flag", true, 1, "True", "0"},
        {"date and time", "Moment", QDateTime(QDate(2022, 6, 19), QTime(13, 5)), 0, "19-6-2022 13:05", "0"},
        {"date integer", "Day", 20220605, 20220605, "05/06/2022", "20220605"},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        TField *field = c.field ? ds.FieldByName(QString::fromLatin1(c.field)) : nullptr;
        if (field)
            field->SetValue(c.value);
        EXPECT_EQ(FieldAsIntDef(field), c.asInt);
        EXPECT_EQ(FieldIntToText(field), QString::number(c.asInt));
        EXPECT_EQ(FieldAsTextDef(field), QString::fromUtf8(c.asText));
        EXPECT_EQ(FieldAsCurrDef(field), M(c.asMoney));
        EXPECT_EQ(FieldCurrToText(field), QString::fromLatin1(c.asMoney));
    }

    // A field made in code outlives the close, and then reads as null.
    TField *day = ds.FieldByName(QStringLiteral("Day"));
    ds.Cancel();
    ds.Close();
    EXPECT_EQ(FieldAsIntDef(day), 0);
    EXPECT_EQ(FieldAsTextDef(day), QString());
    EXPECT_EQ(FieldCurrToText(day), QStringLiteral("0"));
}

} // namespace
