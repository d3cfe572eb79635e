// The pieces every voucher dialog shares: the amount edit and the texts it takes or refuses in
// each locale, the amount rule of a save, the balance text, the amount in words.

#include "client/voucher/Voucher_Common.h"

#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Fields.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A text that fromString cannot read comes back as zero without failing the test, so the table
// amounts below must be plain machine text with a point as decimal separator.
Money M(const char *text)
{
    return Money::fromString(QString::fromUtf8(text));
}

// The case tables hold the addresses of these locales, so they live for the whole run. They differ
// in the decimal separator: a point in English, U+066B in Arabic, a comma in German.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale Arabic(QLocale::Arabic, QLocale::SaudiArabia);
const QLocale German(QLocale::German, QLocale::Germany);

// Restores the reading order a test changed.
struct ReadingOrder
{
    // This initializer runs before the constructor body, so it captures the order in force before
    // SetRightToLeft replaces it. Moving the call ahead of it would make the destructor restore
    // the test's own value.
    bool saved = IsRightToLeft();
    explicit ReadingOrder(bool rightToLeft) { SetRightToLeft(rightToLeft); }
    ~ReadingOrder() { SetRightToLeft(saved); }
};

} // namespace

// Each text is parsed under one locale. The point is a decimal separator in all three, so "12.75"
// is 12.75 in German and not 1275, while the comma counts only where the locale uses it: "12,5" is
// refused in English and "12,75" is taken in German.
TEST(VoucherAmountText, AcceptedAndRefusedTextsInEachLocale)
{
    using E = TVoucherAmountError;
    struct Case
    {
        const char *name;
        const QLocale *locale;
        const char *text;
        E error;
        const char *value;
        // Tells an edit left empty from a typed zero. Both give no error and the value 0, so the
        // flag is the only difference between the rows "blank" and "zero".
        bool blank;
    };
    // The largest accepted amount has twelve whole digits. Leading zeros are not counted, so
    // sixteen characters that spell 12 pass, while 1000000000000 with its thirteen digits is too
    // large. A minus is reported as Negative whether it stands before or after the digits.
    const Case cases[] = {
        {"whole amount", &English, "1500", E::None, "1500", false},
        {"point is never swallowed", &English, "12.5", E::None, "12.5", false},
        {"point in the Arabic locale", &Arabic, "12.5", E::None, "12.5", false},
        {"Arabic decimal separator", &Arabic, "12\u066B5", E::None, "12.5", false},
        {"Arabic-Indic digits", &Arabic, "\u0661\u0662\u066B\u0665", E::None, "12.5", false},
        {"comma of a comma locale", &German, "12,75", E::None, "12.75", false},
        {"point in a comma locale", &German, "12.75", E::None, "12.75", false},
        {"four decimals", &English, "0.0001", E::None, "0.0001", false},
        {"leading point", &English, ".5", E::None, "0.5", false},
        {"trailing point", &English, "7.", E::None, "7", false},
        {"blanks around", &English, "  300 ", E::None, "300", false},
        {"zero", &English, "0", E::None, "0", false},
        {"blank", &English, "   ", E::None, "0", true},
        {"five decimals", &English, "1.00001", E::TooManyDecimals, "0", false},
        {"negative", &English, "-5", E::Negative, "0", false},
        {"minus behind", &English, "5-", E::Negative, "0", false},
        {"negative in Arabic", &Arabic, "-\u0665", E::Negative, "0", false},
        {"two points", &English, "1.2.3", E::NotANumber, "0", false},
        {"thousands separator", &English, "1,000", E::NotANumber, "0", false},
        {"comma outside a comma locale", &English, "12,5", E::NotANumber, "0", false},
        {"letters", &English, "12a", E::NotANumber, "0", false},
        {"exponent", &English, "1e3", E::NotANumber, "0", false},
        {"plus sign", &English, "+5", E::NotANumber, "0", false},
        {"point alone", &English, ".", E::NotANumber, "0", false},
        {"largest amount spelled", &English, "999999999999.9999", E::None, "999999999999.9999", false},
        {"too large to spell", &English, "1000000000000", E::TooLarge, "0", false},
        {"leading zeros do not count", &English, "0000000000000012", E::None, "12", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TVoucherAmountText parsed = ParseVoucherAmount(QString::fromUtf8(c.text), *c.locale);
        EXPECT_EQ(parsed.Error, c.error);
        EXPECT_EQ(parsed.Blank, c.blank);
        // The value is compared only for accepted texts. The "0" in the refused rows fills the
        // column and is not checked.
        if (c.error == E::None) {
            EXPECT_EQ(parsed.Value, M(c.value)) << parsed.Value.toString().toStdString();
        }
    }
}

TEST(VoucherAmountText, TypedCharacters)
{
    struct Case
    {
        const char *name;
        const QLocale *locale;
        const char *text;
        // The character about to be typed; it is not yet part of the text beside it. Backspace
        // comes as the control character 0x08 and has to pass although it is neither a digit nor a
        // separator.
        QChar c;
        bool allowed;
    };
    const Case cases[] = {
        {"digit", &English, "12", QLatin1Char('3'), true},
        {"first point", &English, "12", QLatin1Char('.'), true},
        {"second point", &English, "1.2", QLatin1Char('.'), false},
        {"Arabic separator after none", &Arabic, "12", QChar(0x066B), true},
        {"point after the Arabic separator", &Arabic, "1\u066B2", QLatin1Char('.'), false},
        {"Arabic-Indic digit", &Arabic, "", QChar(0x0663), true},
        {"comma of a comma locale", &German, "12", QLatin1Char(','), true},
        {"comma outside a comma locale", &English, "12", QLatin1Char(','), false},
        {"minus", &English, "", QLatin1Char('-'), false},
        {"letter", &English, "1", QLatin1Char('e'), false},
        {"backspace", &English, "1", QChar(0x08), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoucherAmountCharAllowed(QString::fromUtf8(c.text), c.c, *c.locale), c.allowed);
    }
}

// The language is recognised by the direction of the letters, which leaves the exact wording free
// to change. An Arabic sentence reads right to left and an English one does not.
TEST(VoucherAmountText, RefusalsAreWordedInTheUsersLanguage)
{
    for (const bool rtl : {false, true}) {
        ReadingOrder order(rtl);
        for (const TVoucherAmountError error : {TVoucherAmountError::NotANumber, TVoucherAmountError::Negative,
                                                TVoucherAmountError::TooManyDecimals, TVoucherAmountError::TooLarge}) {
            const QString text = VoucherAmountErrorText(error);
            // An empty text is not right to left, so without this line a missing English wording
            // would pass the direction check below.
            ASSERT_FALSE(text.isEmpty());
            EXPECT_EQ(text.isRightToLeft(), rtl) << text.toStdString();
        }
    }
    EXPECT_TRUE(VoucherAmountErrorText(TVoucherAmountError::None).isEmpty());
}

// The flag only decides about zero itself. Amounts below zero are refused even where zero is
// allowed, down to the smallest step of -0.0001, and the smallest step above zero is enough for a
// draw.
TEST(VoucherAmountRule, NegativeNeverZeroOnlyWhereAllowed)
{
    struct Case
    {
        const char *name;
        const char *amount;
        bool zeroAllowed;
        bool accepted;
    };
    const Case cases[] = {
        {"draw of 0", "0", false, false},
        {"deposit of 0", "0", true, true},
        {"draw above 0", "0.0001", false, true},
        {"negative draw", "-1", false, false},
        {"negative deposit", "-0.0001", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoucherAmountAccepted(M(c.amount), c.zeroAllowed), c.accepted);
    }
}

// A balance shows its halalas: "#,#" rounded them away, and the figures beside it stopped adding
// up (1,000.50 + 500.25 showed 1,501).
TEST(VoucherBalance, ThousandsGroupedWithTwoDecimals)
{
    struct Case
    {
        const char *name;
        const char *balance;
        const char *text;
    };
    // 1234.515 lies exactly between 1,234.51 and 1,234.52, and the even last digit wins. Whole
    // amounts still show both decimals, so -300 becomes -300.00.
    const Case cases[] = {
        {"zero", "0", "0.00"},
        {"a half of a halala to the even digit", "1234.515", "1,234.52"},
        {"halalas kept", "1000.5", "1,000.50"},
        {"small fraction", "0.4", "0.40"},
        {"negative", "-300", "-300.00"},
        {"millions", "1234567", "1,234,567.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoucherBalanceText(M(c.balance)), QString::fromUtf8(c.text));
    }
}

// A voucher carries a credit and a debit amount, and only one is spelled. Equal amounts, two zeros
// included, spell nothing; otherwise credits are taken when they are not zero, and debits when
// credits are. With 20 and 30 the words are those of 20, not of the larger amount.
TEST(VoucherWords, WhichAmountIsSpelledAndInWhichLanguage)
{
    struct Case
    {
        const char *name;
        const char *credits;
        const char *debits;
        const char *spelled; // nullptr: nothing
    };
    const Case cases[] = {
        {"new voucher, both 0", "0", "0", nullptr},
        {"equal amounts", "50", "50", nullptr},
        {"credits", "250", "0", "250"},
        {"debits", "0", "75", "75"},
        {"credits win when both set", "20", "30", "20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Money> amount = VoucherWordsAmount(M(c.credits), M(c.debits));
        // This has to be an ASSERT: it ends the test before the optional is dereferenced below
        // when a row expects an amount and none came back.
        ASSERT_EQ(amount.has_value(), c.spelled != nullptr);
        if (c.spelled) {
            EXPECT_EQ(*amount, M(c.spelled));
        }
    }
    // The blank after "Five" belongs to the result when there are no hundredths; with hundredths,
    // as in the next check, the text ends without one.
    EXPECT_EQ(VoucherAmountInWords(M("5"), Money(), false), QStringLiteral("Five "));
    // The hundredths are part of the amount in words (an adjustment of 497.50).
    EXPECT_EQ(VoucherAmountInWords(M("497.5"), Money(), false),
              QStringLiteral("Four Hundreds And Ninety Seven And 50/100"));
    EXPECT_EQ(VoucherAmountWords(M("497.5"), true), QStringLiteral("أربعمائة وسبعة وتسعون ريالاً وخمسون هللةً"));
    // Equal credits and debits select no amount, so the words are empty in Arabic too and not the
    // words for zero.
    EXPECT_TRUE(VoucherAmountInWords(M("5"), M("5"), true).isEmpty());
    // Credits are zero here, so the 3 of the debits is spelled. Three takes the plural form of the
    // riyal, which is the word looked for.
    const QString arabic = VoucherAmountInWords(Money(), M("3"), true);
    EXPECT_TRUE(arabic.contains(QStringLiteral("ريالات"))) << arabic.toStdString();
}

TEST(VoucherTexts, LoadingClause)
{
    // The clause is compared with its leading blank, closing semicolon and trailing blank. The
    // type comes first and the id second; both are plain numbers, so swapped arguments would still
    // compile.
    EXPECT_EQ(VoucherWhereClause(5, 41), QStringLiteral(" Where (Voucher_type = 5) And (Voucher_id = 41); "));
    ReadingOrder arabic(true);
    EXPECT_EQ(VoucherDeletedText(), QStringLiteral("هذا السجل ملغي"));
    EXPECT_EQ(VoucherInvalidDateText(), QStringLiteral("تاريخ السند غير صحيح."));
}

// Before, the amount edits dropped the "." key, so "12.5" was stored as 125.
TEST(VoucherAmountEdit, TypedDecimalReachesTheField)
{
    struct Case
    {
        const char *name;
        const char *typed;
        const char *shown;
        const char *stored;
    };
    const Case cases[] = {
        {"decimal amount", "12.5", "12.5", "12.5"},
        {"second point not typed", "1.2.3", "1.23", "1.23"},
        {"minus not typed", "-7", "7", "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet data;
        data.FieldDefs().Add(QStringLiteral("Credits"), ftCurrency);
        data.CreateDataSet();
        // Gives the field the amount rules before the edit is bound to it and the first record is
        // opened.
        SetVoucherAmountField(*data.FieldByName(QStringLiteral("Credits")));
        TDataSource source(&data);
        TVoucherAmountEdit edit;
        edit.SetDataSource(&source);
        edit.SetDataField(QStringLiteral("Credits"));
        // Opens a new record, so that there is a row for the typed amount to go into.
        data.Append();
        // Sends one key event for each character, so every key meets the edit's filter. Setting
        // the text in one call would not go through the key presses this test is about.
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown));
        // Nothing moves the focus or commits the edit between typing and this call, so by the end
        // of Post the typed text must have reached the field.
        data.Post();
        EXPECT_EQ(data.FieldByName(QStringLiteral("Credits"))->AsCurrency(), M(c.stored));
    }
}

// Works on the field without an edit, since text can also be set directly. A refusal must throw
// before the field changes; otherwise the record would hold a value the user was told is not
// allowed.
TEST(VoucherAmountEdit, RefusedTextKeepsTheFieldAndSaysWhy)
{
    TClientDataSet data;
    data.FieldDefs().Add(QStringLiteral("Credits"), ftCurrency);
    data.CreateDataSet();
    TField &field = *data.FieldByName(QStringLiteral("Credits"));
    SetVoucherAmountField(field);
    data.Append();
    // Puts in a known good value first, so that the check after the refusal can tell an untouched
    // field from one that was cleared or set to zero.
    field.SetText(QStringLiteral("40"));
    // The message is worded by the reading order and is compared in English below, so the order is
    // fixed before the refusal.
    ReadingOrder english(false);
    try {
        field.SetText(QStringLiteral("-40"));
        FAIL() << "a negative amount was taken";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The amount cannot be negative."));
    }
    EXPECT_EQ(field.AsCurrency(), M("40"));
    // Empty text is no refusal: it clears the field to null, which is not the same as an amount of
    // 0.
    field.SetText(QString());
    EXPECT_TRUE(field.IsNull());
}
