#pragma once

// What every voucher dialog shares, lease vouchers and cash-box vouchers alike: the amount edit
// and the reading of its text, the amount rule of a save, the balance text, the amount in words,
// the texts every voucher shows, the clause that loads one voucher, the criteria of its number,
// and the printing of a voucher.

#include "core/Amount_Text.h"
#include "core/Money.h"
#include "widgets/Pellix11_dbControls.h"

#include <QLocale>
#include <QString>

#include <optional>

class QTimeEdit;
class QWidget;
class TDataSet;
class TField;

// ---------------------------------------------------------------------------------------------
// Amounts typed by the user
// ---------------------------------------------------------------------------------------------

// Why a typed amount is refused.
enum class TVoucherAmountError {
    None,
    NotANumber, // anything but digits and one decimal separator
    Negative, // a minus sign anywhere
    TooManyDecimals, // more than four decimals
    TooLarge, // 10^12 or more (no voucher can spell it in words)
};

struct TVoucherAmountText
{
    Money Value;
    bool Blank = false; // nothing but blanks: the amount is left empty
    TVoucherAmountError Error = TVoucherAmountError::None;
};

// Reads an amount typed into a voucher's amount edit: blanks around it, digits (the Arabic-Indic
// ones too), and at most one decimal separator, which may be "." or the locale's own (","
// or "٫"), followed by at most four decimals. "12.5" is twelve and a half in every locale; no
// separator is ever dropped so as to glue the digits together. A sign, a thousands separator or
// an exponent is refused.
TVoucherAmountText ParseVoucherAmount(const QString &text, const QLocale &locale);

// The refusal's message in the user's language; empty for None.
QString VoucherAmountErrorText(TVoucherAmountError error);

// The locale a voucher's clock is shown in: Latin digits in both languages, the half of the day
// named in the user's language ("م" / "PM").
QLocale VoucherClockLocale(bool arabic);

// A voucher's or a transfer's time edit: "hh:mm" and the half of the day, read left to right in
// both languages, in VoucherClockLocale of the user's language.
void SetUpVoucherClock(QTimeEdit *edit);

// Whether the character may be typed into an amount edit holding the text: control characters
// (editing keys), digits, and "." or the locale's decimal separator while the text holds no
// separator yet. A minus sign is never typed in.
bool VoucherAmountCharAllowed(const QString &text, QChar c, const QLocale &locale);

// Makes the field read typed texts with ParseVoucherAmount in the user's locale (QLocale()): a
// blank text empties it, a refused one raises the refusal's message and leaves the field as it
// was, so the edit shows the message and keeps the text for the user to correct.
void SetVoucherAmountField(TField &field);

// The amount edit of every voucher dialog: a bound edit that lets through only what
// VoucherAmountCharAllowed allows in the user's locale. Pair it with SetVoucherAmountField on
// its field.
class TVoucherAmountEdit : public Tx11dbEdit
{
    Q_OBJECT

public:
    explicit TVoucherAmountEdit(QWidget *parent = nullptr);

protected:
    bool AcceptsChar(const QString &text, QChar c) const override;
};

// The amount rule of a save: never below 0; 0 only where the voucher allows it (deposits and
// collections into a box may be 0, draws and payments may not).
bool VoucherAmountAccepted(Money amount, bool zeroAllowed);

// ---------------------------------------------------------------------------------------------
// Balances
// ---------------------------------------------------------------------------------------------

// The balance as a voucher shows it: the one amount form (AmountText), thousands grouped and two
// decimals, so that the figures beside it add up ("1,234.50", "-300.00", "0.00").
QString VoucherBalanceText(Money balance);

// The display format the voucher dialogs give their balance fields (AmountFormat).
inline const QString &VoucherBalanceFormat = AmountFormat;

// ---------------------------------------------------------------------------------------------
// Amounts in words
// ---------------------------------------------------------------------------------------------

// The amount a voucher spells: none when Credits and Debits are equal (a new voucher with both
// 0 among them), else Credits when it is not 0, else Debits.
std::optional<Money> VoucherWordsAmount(Money credits, Money debits);

// The amount in words with its hundredths (AmountInWords): in Arabic words with the riyal and the
// halala when reading right to left, else in English words.
QString VoucherAmountWords(Money amount, bool rightToLeft);

// VoucherAmountWords of VoucherWordsAmount; empty when there is nothing to spell.
QString VoucherAmountInWords(Money credits, Money debits, bool rightToLeft);

// ---------------------------------------------------------------------------------------------
// Texts, loading and numbering
// ---------------------------------------------------------------------------------------------

// The status line of a cancelled voucher, in the user's language.
QString VoucherDeletedText();
// The date refusal every voucher shares, in the user's language.
QString VoucherInvalidDateText();

// " Where (Voucher_type = <type>) And (Voucher_id = <number>); ": the clause that loads one
// voucher into the "Vouchers" provider template.
QString VoucherWhereClause(int voucherType, int voucherNo);

// ---------------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------------

// Prints the voucher row with the report of that name: the report in the user's language
// (LoadReportFile picks "e<name>" in English), the row bound as "frxDBDataset1" and as "FrDB",
// the firm's texts and the collection (CRFooter1-5) and outlay (DebFooter1-5) footers as report
// variables, then handed to the preview, or to the output SetMasterReportOutput set (tests
// write PDF files there). The data set's controls are disabled meanwhile. A report that does
// not load or prepare is shown and nothing is printed; true when the report reached its output.
bool PrintVoucher(TDataSet &voucher, const QString &reportName, QWidget *parent = nullptr);
